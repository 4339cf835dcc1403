// A stored configuration document as every reader sees it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "assistant/config_document.h"
#include "assistant/config_update.h"

namespace {
std::string g_folder;

// The run's own folder goes when the fuzzer ends (libFuzzer leaves through exit()).
void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "velmora-fuzz-document-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    std::abort();
  g_folder = pattern;
  std::atexit(RemoveFolder);
  setenv("VELMORA_RESOURCES", g_folder.c_str(), 1);
  setenv("VELMORA_INSTALLED_EXECUTABLE", "/proc/self/exe", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(get_xml_path(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  GetXml();
  ComponentList();
  std::string type;
  check_updata(type);
  const XmlElement root = XmlDocument::FromBytes(bytes).Root();
  for (const auto& item : root.Children("item")) {
    for (const auto& file : item.Children("file"))
      file.Attribute("local").size();
    for (const auto& installer : item.Children("installer"))
      installer.Value().size();
  }
  // Whatever parses can be stored; nothing else is.
  const bool parses = !XmlDocument::FromBytes(bytes).IsEmpty();
  if (SaveConfigDocument(bytes, "saved.txt") != parses)
    std::abort();
  return 0;
}
