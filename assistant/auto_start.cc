#include "assistant/auto_start.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

#include "assistant/file_util.h"
#include "assistant/system_log.h"
#include "base/xdg_dirs.h"
#include "base/res_path.h"

namespace {

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct GFree {
  void operator()(void* p) const { g_free(p); }
};

// No desktop entry is this large; a larger file is not one of ours.
constexpr size_t kMaxEntrySize = 1 << 20;

std::string AutostartDir() {
  return UserConfigHome() + "/autostart";
}

std::string EntryName(const std::string& program) {
  std::unique_ptr<char, GFree> digest(
      g_compute_checksum_for_string(G_CHECKSUM_SHA256, program.c_str(), -1));
  return "velmora-" + std::string(digest.get()).substr(0, 16) + ".desktop";
}

// GLib (2.74) checks that an entry's program exists before it expands the "%%" escape, so
// a program whose path holds "%" is started through env, whose own path needs no escape.
constexpr const char* kLauncher = "/usr/bin/env";

// The program path as one quoted word of an Exec value, as the Desktop Entry
// Specification has it: inside double quotes '"', '`', '$' and '\' take a backslash, and
// "%" is written "%%". (The key file's own escaping of '\' is added when it is stored.)
std::string QuoteForExec(const std::string& program) {
  std::string out = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      out += '\\';
    out += c;
    if (c == '%')
      out += '%';
  }
  return out + "\"";
}

// The .desktop files of the autostart folder, in file-name order.
std::set<std::string> EntryFiles() {
  std::set<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(AutostartDir(), error)) {
    if (entry.path().extension() == ".desktop")
      files.insert(entry.path().string());
  }
  return files;
}

bool StartsProgram(const std::string& file, const std::string& program) {
  // Only a regular file is read, opened without blocking: a named pipe or a device in the
  // folder never holds the caller up.
  const auto bytes = ReadFileBytes(file, kMaxEntrySize);
  std::unique_ptr<GKeyFile, KeyFileFree> key_file(g_key_file_new());
  if (!bytes || !g_key_file_load_from_data(key_file.get(), bytes->data(), bytes->size(),
                                           G_KEY_FILE_NONE, nullptr)) {
    return false;
  }
  std::unique_ptr<char, GFree> exec(
      g_key_file_get_string(key_file.get(), G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr));
  if (!exec)
    return false;
  const auto started = ExecProgram(exec.get());
  return started && *started == program;
}

}  // namespace

std::optional<std::string> ExecProgram(const std::string& exec) {
  std::string unescaped;
  for (size_t i = 0; i < exec.size(); ++i) {
    unescaped += exec[i];
    if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
      ++i;
  }
  int argc = 0;
  char** argv = nullptr;
  if (!g_shell_parse_argv(unescaped.c_str(), &argc, &argv, nullptr))
    return std::nullopt;
  // An entry started through the launcher starts the launcher's first argument.
  const int program = argc > 1 && std::string_view(argv[0]) == kLauncher ? 1 : 0;
  std::string first = argc > 0 ? argv[program] : "";
  g_strfreev(argv);
  return first;
}

std::string AutoStartProgram() {
  return GetBundlePath() + "bin/Velmora";
}

void AutoStart() {
  AutoStartFor(AutoStartProgram());
}

void AutoStartFor(const std::string& program) {
  std::string exec = QuoteForExec(program);
  if (program.find('%') != std::string::npos) {
    // env would take a word with "=" for a variable to set, not for the program.
    if (program.find('=') != std::string::npos) {
      AssistantLog("no autostart entry: the path %s cannot stand in one", program.c_str());
      return;
    }
    exec = std::string(kLauncher) + " " + exec;
  }
  std::error_code error;
  std::filesystem::create_directories(AutostartDir(), error);
  std::unique_ptr<GKeyFile, KeyFileFree> key_file(g_key_file_new());
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  g_key_file_set_string(key_file.get(), group, "Type", "Application");
  g_key_file_set_string(key_file.get(), group, "Name", "Velmora");
  g_key_file_set_string(key_file.get(), group, "Exec", exec.c_str());
  g_key_file_set_boolean(key_file.get(), group, "Terminal", FALSE);
  g_key_file_set_boolean(key_file.get(), group, "X-GNOME-Autostart-enabled", TRUE);
  gsize length = 0;
  std::unique_ptr<char, GFree> data(g_key_file_to_data(key_file.get(), &length, nullptr));
  if (data)
    WriteFileAtomically(AutostartDir() + "/" + EntryName(program),
                        std::string_view(data.get(), length));
}

bool innerdeleteautostart() {
  return innerdeleteautostartFor(AutoStartProgram());
}

bool innerdeleteautostartFor(const std::string& program) {
  bool removed = false;
  for (const std::string& file : EntryFiles()) {
    if (!StartsProgram(file, program))
      continue;
    const int status = ::unlink(file.c_str()) == 0 ? 0 : errno;
    AssistantLog("oss is %d", status);
    removed = removed || status == 0;
  }
  return removed;
}

std::optional<std::string> itemRefInLoginItems() {
  const std::string program = AutoStartProgram();
  for (const std::string& file : EntryFiles()) {
    if (StartsProgram(file, program))
      return file;
  }
  return std::nullopt;
}

bool isLaunchAtStartup() {
  return itemRefInLoginItems().has_value();
}

void opLaunchAtStartup(bool flag) {
  if (flag) {
    AutoStart();
    return;
  }
  if (const auto file = itemRefInLoginItems())
    AssistantLog("oss is %d", ::unlink(file->c_str()) == 0 ? 0 : errno);
}

void deleteAutoStart() {
  while (innerdeleteautostart()) {
  }
}
