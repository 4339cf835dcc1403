// Misuses GObject the way a fault of ours would, under the program name it is given:
// "warning" connects to a signal the object does not have, "critical" sets data on a null
// object. GLib prints the message and the program goes on to exit 0.
#include <glib-object.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  g_set_prgname(argv[1]);
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  if (std::strcmp(argv[2], "warning") == 0)
    g_signal_connect(object, "no-such-signal", G_CALLBACK(+[] {}), nullptr);
  else if (std::strcmp(argv[2], "critical") == 0)
    g_object_set_data(nullptr, "key", nullptr);
  g_object_unref(object);
  return 0;
}
