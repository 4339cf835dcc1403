/*
 * Parses, edits and writes out command lines, and holds the one global to the process. Input from
 * argv or from a single string is cut into words, the first becoming the program and the others
 * going through ParseArg, which files them as switches or plain arguments. Switches are kept
 * twice, in a map for lookup and in a list for writing argv back in order, and AddSwitch fills
 * both. The global pointer is guarded by a lock, while the command line objects have none of their
 * own.
 */
#include "include/cef_command_line.h"

#include <mutex>
#include <string_view>

namespace {

// Length of a leading "--" or "-" that marks a switch; 0 when there is none.
size_t SwitchPrefixLength(std::u16string_view arg) {
  // The longer prefix has to be tested first: "--x" also starts with "-", and a length of 1 would
  // leave "-x" as the name.
  if (arg.starts_with(u"--"))
    return 2;
  if (arg.starts_with(u"-"))
    return 1;
  return 0;
}

class CommandLineImpl : public CefCommandLine {
 public:
  CommandLineImpl() = default;

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  // The containers are copied, so later changes to either object do not show in the other.
  CefRefPtr<CefCommandLine> Copy() override {
    CefRefPtr<CommandLineImpl> copy = new CommandLineImpl();
    copy->program_ = program_;
    copy->switches_ = switches_;
    copy->switch_argv_ = switch_argv_;
    copy->arguments_ = arguments_;
    copy->wrappers_ = wrappers_;
    return copy;
  }

  void InitFromArgv(int argc, const char* const* argv) override {
    // Comes before the check of argc, so an empty argv still clears what the object held.
    Reset();
    if (argc <= 0 || !argv)
      return;
    program_ = CefString(argv[0]);
    // Shared by all the ParseArg calls of this loop; a bare "--" turns it off for the words that
    // follow.
    bool parse_switches = true;
    for (int i = 1; i < argc; ++i) {
      if (!argv[i])
        continue;
      ParseArg(CefString(argv[i]).ToString16(), parse_switches);
    }
  }

  void InitFromString(const CefString& command_line) override {
    // Splits on white space; double quotes group words. No escapes.
    std::vector<std::u16string> words;
    std::u16string cur;
    // have marks that a word has begun even if it has no characters yet, so a "" b gives three
    // words, the second one empty.
    bool in_quotes = false, have = false;
    for (char16_t c : command_line.ToString16()) {
      if (c == u'"') {
        in_quotes = !in_quotes;
        have = true;
      } else if (!in_quotes && (c == u' ' || c == u'\t' || c == u'\n')) {
        if (have)
          words.push_back(std::move(cur));
        // A moved-from string has an unspecified value, so it must be cleared before the next word
        // is gathered.
        cur.clear();
        have = false;
      } else {
        cur.push_back(c);
        have = true;
      }
    }
    // The last word has no white space after it to end it; an unclosed quote also ends here, with
    // the rest of the text in one word.
    if (have)
      words.push_back(std::move(cur));
    Reset();
    if (words.empty())
      return;
    program_ = CefString(words[0]);
    bool parse_switches = true;
    for (size_t i = 1; i < words.size(); ++i)
      ParseArg(words[i], parse_switches);
  }

  void Reset() override {
    program_.clear();
    switches_.clear();
    switch_argv_.clear();
    arguments_.clear();
    wrappers_.clear();
  }

  // Appends to argv without clearing it, in the order wrappers, program, switches, arguments.
  void GetArgv(std::vector<CefString>& argv) override {
    for (const auto& w : wrappers_)
      argv.push_back(w);
    argv.push_back(program_);
    for (const auto& s : switch_argv_)
      argv.push_back(s);
    // An argument such as "-x" would be read back as a switch, so one that starts with a dash
    // makes "--" go in front of all the arguments.
    bool need_separator = false;
    for (const auto& a : arguments_)
      need_separator |= SwitchPrefixLength(a.ToString16()) != 0;
    if (need_separator)
      argv.push_back(CefString("--"));
    for (const auto& a : arguments_)
      argv.push_back(a);
  }

  CefString GetCommandLineString() override {
    std::vector<CefString> argv;
    GetArgv(argv);
    std::u16string out;
    for (size_t i = 0; i < argv.size(); ++i) {
      if (i)
        out.push_back(u' ');
      const auto& a = argv[i].ToString16();
      // Quotes keep a word such as my app together when InitFromString reads the string again.
      if (a.find(u' ') != std::u16string::npos)
        out += u"\"" + a + u"\"";
      else
        out += a;
    }
    return CefString(out);
  }

  CefString GetProgram() override { return program_; }
  void SetProgram(const CefString& program) override { program_ = program; }
  bool HasSwitches() override { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) override { return switches_.count(Key(name)) != 0; }
  // Empty both for an absent switch and for one without a value; HasSwitch tells them apart.
  CefString GetSwitchValue(const CefString& name) override {
    auto it = switches_.find(Key(name));
    return it == switches_.end() ? CefString() : it->second;
  }
  void GetSwitches(SwitchMap& switches) override { switches = switches_; }

  void AppendSwitch(const CefString& name) override { AddSwitch(name.ToString16(), nullptr); }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    const std::u16string v = value.ToString16();
    AddSwitch(name.ToString16(), &v);
  }

  bool HasArguments() override { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) override { arguments = arguments_; }
  void AppendArgument(const CefString& argument) override { arguments_.push_back(argument); }
  // Splits on spaces alone, without regard to quotes. The newest wrapper goes to the front: "a b"
  // and then "c" gives c, a, b.
  void PrependWrapper(const CefString& wrapper) override {
    std::vector<CefString> words;
    std::u16string cur;
    for (char16_t c : wrapper.ToString16()) {
      if (c == u' ') {
        if (!cur.empty())
          words.emplace_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    if (!cur.empty())
      words.emplace_back(cur);
    wrappers_.insert(wrappers_.begin(), words.begin(), words.end());
  }

 private:
  // Strips the dashes, so "--x", "-x" and "x" all find the same entry.
  static CefString Key(const CefString& name) {
    std::u16string n = name.ToString16();
    return CefString(n.substr(SwitchPrefixLength(n)));
  }

  void ParseArg(const std::u16string& arg, bool& parse_switches) {
    if (parse_switches && arg == u"--") {
      parse_switches = false;
      return;
    }
    const size_t prefix = parse_switches ? SwitchPrefixLength(arg) : 0;
    // A lone "-" is all prefix and has no name, so it counts as an argument.
    if (prefix == 0 || prefix == arg.size()) {
      arguments_.emplace_back(arg);
      return;
    }
    // The first "=" divides name from value: "--a=b=c" gives the name "--a" and the value "b=c".
    const size_t eq = arg.find(u'=');
    if (eq == std::u16string::npos) {
      AddSwitch(arg, nullptr);
    } else {
      const std::u16string value = arg.substr(eq + 1);
      AddSwitch(arg.substr(0, eq), &value);
    }
  }

  // Adds the switch to the map (a later value replaces an earlier one) and to the
  // ordered switch part of argv.
  void AddSwitch(const std::u16string& name, const std::u16string* value) {
    const size_t prefix = SwitchPrefixLength(name);
    const std::u16string key = name.substr(prefix);
    // Dashes given by the caller are kept as written, and a bare name gets "--".
    std::u16string written = prefix ? name : u"--" + name;
    if (value)
      written += u"=" + *value;
    switches_[CefString(key)] = CefString(value ? *value : std::u16string());
    switch_argv_.emplace_back(written);
  }

  CefString program_;
  SwitchMap switches_;
  // Keeps repeats: after "--a=1 --a=2" this list holds both, while switches_ holds just 2.
  std::vector<CefString> switch_argv_;
  ArgumentList arguments_;
  std::vector<CefString> wrappers_;
  IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

// A static inside a function is built on first use, so it is ready even for calls made while other
// globals are being initialized.
std::mutex& GlobalLock() {
  static std::mutex lock;
  return lock;
}
CefRefPtr<CefCommandLine>& GlobalCommandLine() {
  static CefRefPtr<CefCommandLine> command_line;
  return command_line;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
  return new CommandLineImpl();
}

// Null until SetGlobalCommandLine has been called. The lock covers the pointer, not the object it
// refers to.
CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  std::lock_guard<std::mutex> hold(GlobalLock());
  return GlobalCommandLine();
}

namespace cef_internal {
void SetGlobalCommandLine(CefRefPtr<CefCommandLine> command_line) {
  std::lock_guard<std::mutex> hold(GlobalLock());
  GlobalCommandLine() = std::move(command_line);
}
}  // namespace cef_internal
