/*
 * Keeps the bank's configuration as an XML file in the user's data folder and answers questions
 * from it. SaveConfigDocument checks and writes a document, while GetXml and check_updata parse
 * the stored file again at every call and so see a new one at once. The addresses in m_url stay as
 * they were until GetXml runs again.
 */
#include "assistant/config_document.h"

#include "assistant/file_util.h"
#include "base/deployment_settings.h"
#include "base/res_path.h"
#include "base/user_data.h"

load_url m_url;

std::string get_xml_path() {
  return GetUserDataPath() + "getXML4.txt";
}

XmlDocument ReadStoredConfig() {
  return XmlDocument::FromFile(get_xml_path());
}

bool GetXml() {
  // Nothing is reset first, so an address that the document does not name keeps its earlier value.
  const auto entries = ReadStoredConfig().Root().Children("data");
  for (const auto& entry : entries) {
    if (!entry.HasAttribute("name"))
      continue;
    const std::string name = entry.Attribute("name");
    for (size_t i = 0; i < load_url::kCount; ++i) {
      if (name == load_url::kNames[i])
        m_url.fields[i] = entry.Value();
    }
  }
  return !entries.empty();
}

bool check_updata(std::string& type) {
  const auto apps = ReadStoredConfig().Root().Children("appinfo");
  if (apps.empty())
    return false;
  const std::string installed =
      velmora::ReadPathSetting(velmora::setting::kInstalledExecutable).value_or("");
  bool differs = false;
  for (const auto& app : apps) {
    for (const auto& detect : app.Children("detect")) {
      type = detect.Attribute("type");
      differs = getFileMD5WithPath(installed) != detect.Attribute("md5");
    }
  }
  return differs;
}

bool SaveConfigDocument(std::string_view document, std::string_view suggested_name) {
  // Only the name getXML4.txt reaches the file that ReadStoredConfig parses; a document under
  // another name is stored beside it.
  const std::string name = LastPathComponent(suggested_name);
  if (name.empty() || name == "." || name == "..")
    return false;
  if (document.empty() || XmlDocument::FromBytes(document).IsEmpty())
    return false;
  // The deciphered document is the user's alone, like the rest of the user's state.
  return WriteFileAtomically(GetUserDataPath() + name, document, 0600);
}
