#include "helper/extension_arguments.h"

namespace client {

std::vector<std::string> ArgumentsFromInitializationData(const GVariant* data) {
  std::vector<std::string> arguments;
  auto* variant = const_cast<GVariant*>(data);
  if (!variant)
    return arguments;
  GVariant* list = nullptr;
  if (g_variant_is_of_type(variant, G_VARIANT_TYPE("(asa{sv})")))
    list = g_variant_get_child_value(variant, 0);
  else if (g_variant_is_of_type(variant, G_VARIANT_TYPE_STRING_ARRAY))
    list = g_variant_ref(variant);
  if (!list)
    return arguments;
  gsize count = 0;
  const gchar** strings = g_variant_get_strv(list, &count);
  for (gsize i = 0; i < count; ++i)
    arguments.emplace_back(strings[i]);
  g_free(strings);
  g_variant_unref(list);
  return arguments;
}

std::vector<char*> ArgvFor(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace client
