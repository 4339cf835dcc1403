// The bank's configuration document as the assistant stores and reads it.
//
// The document arrives enciphered from the assistant server and is kept as "getXML4.txt"
// in the Resources folder. Every reader parses that file afresh; a missing or unparsable
// file reads as a document without elements. Elements read here and by the component,
// install and update code:
//   <data name="bank_url|open_per_web|corp_url|load_url">address</data>
//   <item type="..." name="..."> <installer local="url" md5="..">file</installer>
//                                <file local="/path" md5=".."/> </item>
//   <appinfo> <detect remote="url" md5=".." type="0|1"/> </appinfo>
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/xml_document.h"

// Path of the stored configuration: GetResPath() + "getXML4.txt".
std::string get_xml_path();

// The stored configuration, parsed afresh.
XmlDocument ReadStoredConfig();

// The four addresses the configuration's data entries carry, by the index the pages use to
// open them; each unset until a document names it.
struct load_url {
  enum Index { kBankUrl = 0, kOpenPerWeb = 1, kCorpUrl = 2, kLoadUrl = 3, kCount = 4 };
  static constexpr std::array<std::string_view, kCount> kNames = {"bank_url", "open_per_web",
                                                                  "corp_url", "load_url"};
  std::array<std::optional<std::string>, kCount> fields;
};

// The process-wide addresses, refreshed by GetXml (main thread only).
extern load_url m_url;

// Reads the stored configuration's data entries into m_url (a later entry of the same name
// wins; entries of other names change nothing). true when the document has at least one
// data entry, whatever its name.
bool GetXml();

// For every detect entry of every appinfo entry: stores its type in type and compares the
// MD5 of the installed executable (deployment setting "installed_executable") with its md5.
// true when the last compared entry differs; false without any appinfo entry.
bool check_updata(std::string& type);

// Stores a deciphered configuration under the last path component of suggested_name in the
// Resources folder, atomically and readable by the user alone. Nothing is written, and
// false is returned, for a name that is empty, "." or "..", and for a document that is
// empty or not well-formed XML, so a download that did not decipher never replaces the
// stored document.
bool SaveConfigDocument(std::string_view document, std::string_view suggested_name);
