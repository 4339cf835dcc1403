// myexec: a shell command line's output lines, long lines in pieces of 1023 bytes, and the
// commands that cannot be started.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "assistant/shell_exec.h"
#include "devices_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ShellExecTest : public DevicesFixture {
 protected:
  // A file holding exactly `bytes`, for "cat" to print.
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string path = dir() + "/" + name;
    WriteFile(path, bytes);
    return path;
  }
};

TEST_F(ShellExecTest, CollectsEachLineWithoutItsLineFeed) {
  const std::string a1022(1022, 'a'), a1023(1023, 'b'), a1024(1024, 'c');
  const std::string a2046(2046, 'd'), a2047(2047, 'e');
  struct Case {
    std::string output;  // what the command prints
    Lines lines;
  };
  const Case cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"no line feed", {"no line feed"}},
      {"\n\nx\n", {"", "", "x"}},
      {"", {}},
      {"tab\tand \xE4\xB8\xAD\r\n", {"tab\tand \xE4\xB8\xAD\r"}},
      {a1022 + "\n", {a1022}},
      // A line that fills a read exactly: its line feed is not a line of its own.
      {a1023 + "\nnext\n", {a1023, "next"}},
      {a1023, {a1023}},
      {a1024 + "\n", {std::string(1023, 'c'), "c"}},
      {a2046 + "\n", {std::string(1023, 'd'), std::string(1023, 'd')}},
      {a2047 + "\n\n", {std::string(1023, 'e'), std::string(1023, 'e'), "e", ""}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string path = File("out" + std::to_string(n++), c.output);
    Lines lines;
    EXPECT_EQ(myexec("cat " + path, lines), static_cast<int>(c.lines.size()));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(ShellExecTest, RunsTheLineAsTheShellReadsIt) {
  Lines lines = {"kept"};
  // Pipes, quoting and redirections are the shell's; standard error is not collected.
  EXPECT_EQ(myexec("echo 'a  b' | tr a-z A-Z; echo gone >&2; printf '%s\\n' \"$0\"", lines), 2);
  EXPECT_EQ(lines, (Lines{"kept", "A  B", "/bin/sh"}));
  // A command that ran and failed was started: its lines count.
  lines.clear();
  EXPECT_EQ(myexec("echo partial; exit 3", lines), 1);
  EXPECT_EQ(lines, Lines{"partial"});
}

TEST_F(ShellExecTest, CommandsThatCannotStartAnswerMinusOne) {
  const std::string not_executable = File("script.sh", "#!/bin/sh\necho ran\n");
  ASSERT_EQ(chmod(not_executable.c_str(), 0644), 0);
  for (const std::string& command :
       {dir() + "/missing-program", not_executable, std::string("velmora-no-such-command-x")}) {
    SCOPED_TRACE(command);
    Lines lines;
    EXPECT_EQ(myexec(command, lines), -1);
    EXPECT_TRUE(lines.empty());
  }
  // Made executable, the same file starts.
  ASSERT_EQ(chmod(not_executable.c_str(), 0755), 0);
  Lines lines;
  EXPECT_EQ(myexec(not_executable, lines), 1);
  EXPECT_EQ(lines, Lines{"ran"});
}

}  // namespace
