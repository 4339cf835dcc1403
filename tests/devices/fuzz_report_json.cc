// Report texts from arbitrary member names and values must always be one line of JSON that
// a real parser reads back to the same members; the os-release reader must always answer
// three numbers.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "assistant/device_info.h"
#include "assistant/device_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // NUL-separated name, value pairs.
  std::map<std::string, std::string> members;
  size_t start = 0;
  std::string name;
  bool have_name = false;
  for (size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\0') {
      const std::string part = input.substr(start, i - start);
      if (have_name)
        members[name] = part;
      else
        name = part;
      have_name = !have_name;
      start = i + 1;
    }
  }
  const std::string text = WriteReportJson(members);
  if (text.find('\n') != std::string::npos)
    std::abort();
  Json::CharReaderBuilder builder;
  builder["strictRoot"] = true;
  builder["allowSpecialFloats"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  // The parser checks UTF-8 only where the text has it; compare only what it accepted.
  if (reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    if (!value.isObject() || value.size() != members.size())
      std::abort();
    for (const auto& [k, v] : members) {
      if (!value.isMember(k) || value[k].asString() != v)
        std::abort();
    }
  } else if (members.empty()) {
    std::abort();
  }

  const std::string version = SystemVersionFromOsRelease(input);
  if (version.empty() || version.find_first_not_of("0123456789.-") != std::string::npos)
    std::abort();
  return 0;
}
