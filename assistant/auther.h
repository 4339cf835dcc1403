// The privileged command runner: starts the installer tool with administrator (root)
// rights and reports its progress to the assistant's page.
//
// On Linux the right is obtained through polkit: fetchRight starts the installed
// privileged helper (/usr/libexec/velmora/velmora-privileged-helper, or the deployment
// setting "privileged_helper") once through pkexec, which asks the user once; the helper
// stays alive for the run and starts only the installer tool of its own root-owned
// settings with checked arguments, handing back the tool's standard output. Packages are
// handed over as open descriptors, never by name; the tool runs on a private copy whose
// digest has been checked. A program that already runs as root starts the tool itself, in
// the same clean process state and from the same kind of private copy.
//
// The one runner is the global `auther`, which lives as long as the program.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assistant/script_sink.h"

// A package the caller has checked, handed to the tool open rather than by name: the
// argument equal to `path` stands for it. The tool is given a private copy of the bytes
// open on `fd` (read from the start; the descriptor stays the caller's) whose MD5 must be
// `md5`.
struct HandedPackage {
  int fd = -1;
  std::string md5;
  std::string path;
};

class Auther {
 public:
  Auther() = default;
  ~Auther();
  Auther(const Auther&) = delete;
  Auther& operator=(const Auther&) = delete;

  // Stores the page that receives the callbacks (replacing the previous one). Always true.
  bool Set_jsStr(std::weak_ptr<ScriptSink> view_controller);

  // Obtains the right: starts the privileged helper (one prompt). true when it runs, or
  // when the program runs as root. Asks at most once per run; a refused right is not asked
  // for again.
  bool fetchRight();

  // Runs one tool at a time: Debian's dpkg refuses a second run while one holds its lock,
  // so a caller waits for the run before it to end (on the main thread, serving the
  // default main context meanwhile, where that run's callbacks wait).
  //
  // Starts tool as root with at most the first 19 of args (null or empty: no arguments),
  // then reads its output in 1,024-byte blocks (each read ends when a block is full or the
  // output has ended) and, after every block, has the main thread evaluate js in the stored
  // page while this thread waits (in line when called on the main thread). The output is
  // discarded. true when the tool was started; a refused start logs
  // "Error %d in AuthorizationExecuteWithPrivileges" and makes no callback. Once the output
  // has ended the finished tool is collected, and `exit_code` (may be null) is set to its
  // exit status, or to kToolEndUnknown when it was killed by a signal or its end could not
  // be learnt (also when it was not started); an end other than 0 is logged. With a
  // package, the tool runs on a checked private copy of it (see HandedPackage); a copy
  // whose digest differs is refused.
  bool executeCommandSynced(const std::string& tool,
                            const std::vector<std::string>* args,
                            const std::string& js,
                            const HandedPackage* package = nullptr,
                            int* exit_code = nullptr);

  static constexpr int kToolEndUnknown = -1;

  // Tests: start the helper with this command instead of pkexec, also when running as root.
  void UseHelperCommand(std::vector<std::string> argv);

  // The installed privileged helper that pkexec starts.
  static std::string HelperProgramPath();

 private:
  enum class Right { kNotAsked, kGranted, kRefused };

  struct Started;

  // Starts the tool; on success fills `started` (the output's read end and the way to
  // learn how the tool ended). Returns 0 or an error status.
  int Start(const std::string& tool,
            const std::vector<std::string>& args,
            const HandedPackage* package,
            Started& started);
  int StartThroughHelper(const std::string& tool,
                         const std::vector<std::string>& args,
                         const HandedPackage* package,
                         Started& started);
  int StartDirectly(const std::string& tool,
                    std::vector<std::string> args,
                    const HandedPackage* package,
                    Started& started);
  bool StartHelperLocked();

  // Waits for the turn to run a tool; gives it back.
  void TakeTurn();
  void GiveTurn();

  std::mutex turn_lock_;  // held from a tool's start to its end
  std::mutex receiver_lock_;
  std::weak_ptr<ScriptSink> m_viewController;

  std::mutex helper_lock_;  // the helper's socket carries one request and answer at a time
  Right right_ = Right::kNotAsked;
  int helper_socket_ = -1;
  pid_t helper_pid_ = -1;
  std::vector<std::string> helper_command_;
};

// The program's one runner.
extern Auther* const auther;
