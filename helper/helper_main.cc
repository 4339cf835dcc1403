// Velmora_Helper, also installed as Velmora_Helper_gpu and Velmora_Helper_plugin.
#include "helper/run_main.h"

int main(int argc, char* argv[]) {
  return client::RunMain(argc, argv);
}
