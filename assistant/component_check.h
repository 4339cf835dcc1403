// Whether the security components and USB-key drivers that the bank's configuration lists
// are installed intact, and the page commands that report it.
//
// A component is the set of `file` entries of the configuration's `item` elements whose
// `type` equals the component's type; it is intact when every listed file exists at its
// path and has the listed MD5 digest. Status codes: "0" intact (or nothing listed), "1" a
// listed file is missing, "2" a listed file differs; the first problem found decides.
//
// Listed paths are absolute paths of installed files. A path that is not absolute or that
// has a ".." segment counts as missing, and only regular files are opened and read, so a
// configuration cannot make the assistant open a device, a pipe or a path relative to
// wherever it runs. A listed file that exists but whose bytes cannot be read has no digest
// and counts as differing ("2") whatever digest is listed, an empty or absent one included.
#pragma once

#include <string>

#include "assistant/script_sink.h"

struct ComponentStatus {
  std::string status = "0";
  bool has_items = false;  // the configuration lists at least one item, of any type
};

// Checks the component `type` against the stored configuration, read afresh.
ComponentStatus CheckComponent(const std::string& type);

// The digest a listed file is compared with: the file's MD5 as 32 lower-case hexadecimal
// digits, read in a stream; "" when the path is not allowed, not a regular file or cannot
// be read.
std::string ListedFileDigest(const std::string& path);

// Whether a listed path names an existing file or folder (see above for the paths allowed).
bool ListedFileExists(const std::string& path);

// "check_sys": the component `params`, or the attached key's family when `params` is "0",
// "1" or "2" and a key answers; sends set_sys("type","status") when the configuration lists
// any item.
void CheckSys(const std::string& params, ScriptSink& page);

// "check_Software_Page": "safe", "sign", then the attached key's family (`params` when no
// key answers); after each, set_Software_Page("type","status") when the configuration lists
// any item.
void CheckSoftwarePage(const std::string& params, ScriptSink& page);

// "check_keyandsys" for an attached key of type `key_type`: set_keyandsys("status").
void CheckKeyAndSys(int key_type, ScriptSink& page);
