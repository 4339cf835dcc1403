// The privileged command runner: starts the installer tool with administrator (root)
// rights and reports its progress to the assistant's page.
//
// On Linux the right is obtained through polkit: fetchRight starts the project's
// privileged helper (velmora-privileged-helper, beside the bundle's programs in libexec/)
// once through pkexec, which asks the user once; the helper stays alive for the run and
// starts only the configured installer tool with checked arguments, handing back the
// tool's standard output. A program that already runs as root starts the tool itself.
//
// The one runner is the global `auther`, which lives as long as the program.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assistant/script_sink.h"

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

  // Starts tool as root with at most the first 19 of args (null or empty: no arguments),
  // then reads its output in 1,024-byte blocks (each read ends when a block is full or the
  // output has ended) and, after every block, has the main thread evaluate js in the stored
  // page while this thread waits (in line when called on the main thread). The output is
  // discarded. true when the tool was started; a refused start logs
  // "Error %d in AuthorizationExecuteWithPrivileges" and makes no callback. The finished
  // tool is reaped without this call waiting for it.
  bool executeCommandSynced(const std::string& tool,
                            const std::vector<std::string>* args,
                            const std::string& js);

  // Tests: start the helper with this command instead of pkexec, also when running as root.
  void UseHelperCommand(std::vector<std::string> argv);

  // The privileged helper of this bundle.
  static std::string HelperProgramPath();

 private:
  enum class Right { kNotAsked, kGranted, kRefused };

  // Starts the tool; on success sets out (the output's read end) and, for a tool this
  // process started, pid. Returns 0 or an error status.
  int Start(const std::string& tool, const std::vector<std::string>& args, int& out, pid_t& pid);
  int StartThroughHelper(const std::string& tool, const std::vector<std::string>& args, int& out);
  bool StartHelperLocked();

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
