// An engine module built for another API version: it answers a different hash.
extern "C" __attribute__((visibility("default"))) void* velmora_engine_entry(const char** hash) {
  static int not_an_engine = 0;
  *hash = "0000000000000000000000000000000000000000";
  return &not_an_engine;
}
