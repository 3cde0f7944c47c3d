// Outside programs run for real: small shell scripts stand in for them.
#include "platform/process/run_program.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"

namespace process {
namespace {

ProgramResult run(std::vector<std::string> argv) {
  return base::runUntil(runProgram(argv));
}

TEST(RunProgramTest, ExitCodeAndStandardErrorComeBack) {
  struct Case {
    std::string script;
    int exitCode;
    std::string standardError;
  } cases[] = {
      {"exit 0", 0, ""},
      {"echo out; echo 'no viewer' >&2; exit 3", 3, "no viewer\n"},
      {"kill -TERM $$", 128 + 15, ""},
      // A program it leaves running in the background keeps the pipe open but not the caller.
      {"(sleep 30 >/dev/null) & echo gone >&2", 0, "gone\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ProgramResult r = run({"sh", "-c", c.script});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.standardError, c.standardError);
  }
}

TEST(RunProgramTest, ArgumentsReachTheProgramUntouchedByAnyShell) {
  ProgramResult r = run({"sh", "-c", "printf '%s|' \"$@\" >&2", "sh", "a b", "$HOME", "x;y"});
  EXPECT_EQ(r.standardError, "a b|$HOME|x;y|");
}

TEST(RunProgramTest, AProgramThatIsNotThereFails) {
  auto f = runProgram({"baltrune-no-such-program"});
  EXPECT_THROW(base::runUntil(f), std::runtime_error);
}

}  // namespace
}  // namespace process
