#include "assistant/auto_start.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "assistant/file_util.h"
#include "assistant/system_log.h"
#include "assistant/xdg_dirs.h"
#include "base/res_path.h"

namespace {

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct GFree {
  void operator()(void* p) const { g_free(p); }
};

std::string AutostartDir() {
  return UserConfigHome() + "/autostart";
}

std::string EntryName(const std::string& program) {
  std::unique_ptr<char, GFree> digest(
      g_compute_checksum_for_string(G_CHECKSUM_SHA256, program.c_str(), -1));
  return "velmora-" + std::string(digest.get()).substr(0, 16) + ".desktop";
}

// The program path as one quoted word of an Exec value.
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
  std::unique_ptr<GKeyFile, KeyFileFree> key_file(g_key_file_new());
  if (!g_key_file_load_from_file(key_file.get(), file.c_str(), G_KEY_FILE_NONE, nullptr))
    return false;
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
  std::string first = argc > 0 ? argv[0] : "";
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
  std::error_code error;
  std::filesystem::create_directories(AutostartDir(), error);
  std::unique_ptr<GKeyFile, KeyFileFree> key_file(g_key_file_new());
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  g_key_file_set_string(key_file.get(), group, "Type", "Application");
  g_key_file_set_string(key_file.get(), group, "Name", "Velmora");
  g_key_file_set_string(key_file.get(), group, "Exec", QuoteForExec(program).c_str());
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
