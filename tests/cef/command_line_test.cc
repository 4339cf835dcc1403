/*
 * Checks how CefCommandLine takes a command apart and puts it back together: from an argv array,
 * from single appends and from one quoted string. Each test starts from a fresh object, so none
 * depends on another. Argv turns a command line into plain strings, so a whole result compares in
 * one EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include "include/cef_command_line.h"

namespace {

std::vector<std::string> Argv(CefRefPtr<CefCommandLine> cl) {
  std::vector<CefString> argv;
  cl->GetArgv(argv);
  std::vector<std::string> out;
  for (auto& a : argv)
    out.push_back(a.ToString());
  return out;
}

TEST(CommandLine, ParsesSwitchesValuesAndArguments) {
  const char* argv[] = {"/bin/prog", "--type=renderer", "-single", "--empty=", "file",
                        "--", "--not-a-switch"};
  auto cl = CefCommandLine::CreateCommandLine();
  // The count is passed by hand and must match the entries in argv, seven here.
  cl->InitFromArgv(7, argv);
  EXPECT_EQ(cl->GetProgram().ToString(), "/bin/prog");
  EXPECT_EQ(cl->GetSwitchValue("type").ToString(), "renderer");
  EXPECT_TRUE(cl->HasSwitch("single"));
  // A switch ending in "=" is present with an empty value, so presence is asked of HasSwitch and
  // not read from the value.
  EXPECT_TRUE(cl->HasSwitch("empty"));
  EXPECT_EQ(cl->GetSwitchValue("empty").ToString(), "");
  EXPECT_FALSE(cl->HasSwitch("Type"));  // names are case-sensitive
  CefCommandLine::ArgumentList args;
  cl->GetArguments(args);
  // "--" ends the switches and is dropped itself, which leaves "file" and "--not-a-switch".
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].ToString(), "file");
  EXPECT_EQ(args[1].ToString(), "--not-a-switch");
}

TEST(CommandLine, AppendedSwitchesKeepTheirOrderAndPrefix) {
  auto cl = CefCommandLine::CreateCommandLine();
  cl->SetProgram("p");
  cl->AppendSwitch("use-mock-keychain");
  cl->AppendSwitch("--enable-npapi");
  cl->AppendSwitchWithValue("proxy-bypass-list", "localhost,127.0.0.1");
  cl->AppendArgument("-x");
  EXPECT_TRUE(cl->HasSwitch("enable-npapi"));
  // "--enable-npapi" came with its prefix and does not get a second one. The "--" before "-x"
  // keeps that argument from being read back as a switch.
  EXPECT_EQ(Argv(cl), (std::vector<std::string>{"p", "--use-mock-keychain", "--enable-npapi",
                                                "--proxy-bypass-list=localhost,127.0.0.1", "--",
                                                "-x"}));
  auto copy = cl->Copy();
  EXPECT_EQ(Argv(copy), Argv(cl));
  EXPECT_EQ(cl->GetCommandLineString().ToString(),
            "p --use-mock-keychain --enable-npapi --proxy-bypass-list=localhost,127.0.0.1 -- -x");
}

TEST(CommandLine, InitFromStringHonoursQuotes) {
  auto cl = CefCommandLine::CreateCommandLine();
  cl->InitFromString("prog --a=\"b c\" \"d e\"");
  EXPECT_EQ(cl->GetSwitchValue("a").ToString(), "b c");
  CefCommandLine::ArgumentList args;
  cl->GetArguments(args);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].ToString(), "d e");
}

}  // namespace
