// Small file and text helpers that the configuration readers, the component checks and the
// installers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether a file or folder exists at path (symbolic links followed); false for "".
bool FindFile(const std::string& path);

// Decimal text of value, with a leading "-" when negative.
std::string intostring(int32_t value);

// Replaces every occurrence of search in text by replacement, scanning left to right and
// resuming after each inserted replacement, so inserted text is never searched again.
// An empty search text changes nothing. Returns text.
std::string& replace_all_distinct(std::string& text,
                                  std::string_view search,
                                  std::string_view replacement);

// Replaces the occurrences of old_value in text by new_value, in one left-to-right pass
// exactly as replace_all_distinct: searching the text again from its start after each
// replacement would never end when new_value contains old_value. Returns text.
std::string& replace_all(std::string& text, std::string_view old_value, std::string_view new_value);

// MD5 of the file's bytes as 32 lower-case hexadecimal digits, read chunk_size bytes at a
// time (0 means 8192). nullopt when the file cannot be opened or a read fails (a folder
// included).
std::optional<std::string> FileMD5HashCreateWithPath(const std::string& path, size_t chunk_size);

// FileMD5HashCreateWithPath with 8192-byte chunks; "" when the file cannot be read, which
// differs from every digest.
std::string getFileMD5WithPath(const std::string& path);

// The whole contents of a regular file, or nullopt when it cannot be read (missing, a
// folder, unreadable) or is larger than max_size bytes.
std::optional<std::string> ReadFileBytes(const std::string& path, size_t max_size);

// The text after the last "/" of name (all of name when it has none).
std::string LastPathComponent(std::string_view name);

// `size` bytes as lower-case hexadecimal digits, two a byte (how digests are written).
std::string LowerHex(const unsigned char* bytes, size_t size);

// Writes bytes to path through a temporary file in the same folder that is flushed to disk
// and then renamed over path, so readers see either the old or the new file, never a part.
// The file gets `mode` (0600 for what only the user may read). false (and path untouched)
// on any failure.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// The file name a server suggests, made safe to save under: its last path component with
// any leading dots taken off, so that a server never creates or replaces a hidden file (nor
// names "." or ".."). nullopt when nothing is left.
std::optional<std::string> ServerFileName(std::string_view suggested);
