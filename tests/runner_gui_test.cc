// The runner as a user starts it: its window, the title rule, arguments, processes and plugins.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "base/testing/build_paths.h"
#include "tests/runner_harness.h"

namespace runner_test {
namespace {

// Shared by the tests below. A failed assertion in SetUp keeps the test body from running, so
// without a display none of them starts a runner.
class RunnerGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedDisplay().empty()) << "run the gui tests through scripts/test";
  }
};

TEST_F(RunnerGuiTest, OneWindowOfTheDefaultSizeAndTheAppGetsTheArgumentsUnchanged) {
  // The three lists cover an argument with a space, no arguments at all, and text a toolkit or an
  // encoding step could swallow or alter, including an empty string.
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b c"},
      {},
      {"--display=:999", "ünï cödé", "", "-"},  // nothing is taken as an option of GTK's
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    Runner runner(arguments, sharedDisplay());
    auto started = runner.event("started");
    // Fatal, because the next lines dereference the event. The runner's error output is printed
    // with the failure.
    ASSERT_TRUE(started) << runner.process().stderrText();
    EXPECT_EQ((*started)["arguments"], base::Json(arguments));
    EXPECT_EQ((*started)["plugins"], base::Json(pluginOrder()));
    EXPECT_EQ((*started)["window"]["arguments"], "");  // the main window has no launch config

    auto windows = windowsOf(runner.process().pid(), sharedDisplay());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].width, 1280);
    EXPECT_EQ(windows[0].height, 720);
    EXPECT_EQ(windows[0].wmName, "Baltrune");
    // Asked for after "started", and lines passed over on the way to an event are dropped, so the
    // first frame has to be reported later in the output.
    EXPECT_TRUE(runner.event("first-frame"));
  }
}

TEST_F(RunnerGuiTest, HeaderBarOnlyUnderGnomeShell) {
  struct Case {
    const char* windowManager;  // null: none runs
    bool headerBar;
  };
  // "GNOME Shell 2" shows that the name has to match in full, since a name that merely begins the
  // same way gets no header bar.
  const Case cases[] = {
      {"GNOME Shell", true}, {"Openbox", false}, {"GNOME Shell 2", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowManager ? c.windowManager : "no window manager");
    // Each case gets its own X server, so no window manager carries over to the next. The
    // declaration order matters: the runner is destroyed first, then the window manager, then the
    // display both are using.
    PrivateDisplay display;
    std::optional<Process> wm;
    if (c.windowManager) {
      wm.emplace(
          std::vector<std::string>{base::testing::buildPath(FAKE_WM_PROGRAM), c.windowManager},
          std::vector<std::string>{"DISPLAY=" + display.name()});
      // The runner must not start before the window manager has reported itself ready, or it could
      // come up on a display that seems to have none.
      ASSERT_EQ(wm->readLine(10s), "ready");
    }
    Runner runner({}, display.name());
    ASSERT_TRUE(runner.event("started")) << runner.process().stderrText();
    auto windows = windowsOf(runner.process().pid(), display.name());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].clientDecorated, c.headerBar);
    EXPECT_EQ(windows[0].wmName, "Baltrune");
    if (!c.headerBar) {
      EXPECT_EQ(windows[0].width, 1280);
      EXPECT_EQ(windows[0].height, 720);
      continue;
    }
    // The window draws its own frame (an even border) and the header bar around 1280 x 720.
    int frame = windows[0].width - 1280;
    EXPECT_TRUE(frame >= 0 && frame % 2 == 0 && frame <= 40) << windows[0].width;
    // Subtracting the frame once removes its top and bottom halves together. With a window of 1300
    // x 787, the frame is 20 in all, 10 on each side, and the header bar is 787 - 720 - 20 = 47
    // high.
    int headerBar = windows[0].height - 720 - frame;
    EXPECT_TRUE(headerBar > 20 && headerBar < 100) << windows[0].height;
    ASSERT_TRUE(runner.event("first-frame"));
    // The header bar's close button sits at its right end; pressing it ends the program.
    std::string x = std::to_string(windows[0].width - frame / 2 - 24);
    std::string y = std::to_string(frame / 2 + headerBar / 2);
    // The point is relative to the window. For 1300 x 787, x is 1300 - 10 - 24 = 1266 and y is 10
    // + 23 = 33, halfway down the header bar.
    capture({"xdotool", "mousemove", "--window", windows[0].id, x, y, "click", "1"},
            display.name());
    EXPECT_EQ(runner.process().wait(20s), 0) << runner.process().stderrText();
  }
}

TEST_F(RunnerGuiTest, TwoLaunchesAtOnceAreTwoProcessesWithAWindowEach) {
  // Both are started before either is waited for, so their start-ups overlap.
  Runner first({"first"}, sharedDisplay());
  Runner second({"second"}, sharedDisplay());
  auto a = first.event("started");
  auto b = second.event("started");
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)["arguments"], base::Json({"first"}));
  EXPECT_EQ((*b)["arguments"], base::Json({"second"}));
  EXPECT_NE((*a)["pid"], (*b)["pid"]);
  EXPECT_EQ(windowsOf(first.process().pid(), sharedDisplay()).size(), 1u);
  EXPECT_EQ(windowsOf(second.process().pid(), sharedDisplay()).size(), 1u);
}

TEST_F(RunnerGuiTest, SubWindowIsAProcessOfItsOwnWithThePluginsInTheSameOrder) {
  Runner runner({"--example-open-window"}, sharedDisplay());
  // Kept for comparison: the sub-window's plugin list has to equal this one.
  auto main = runner.event("started");
  ASSERT_TRUE(main) << runner.process().stderrText();
  auto opened = runner.event("window-opened");
  ASSERT_TRUE(opened);
  pid_t child = static_cast<pid_t>((*opened)["windowId"].get<std::int64_t>());
  // The runner object signals just the process it started itself, so the sub-window's process
  // needs its own guard. As a destructor it also runs when a later ASSERT leaves the test early.
  struct KillAtEnd {
    pid_t pid;
    ~KillAtEnd() { kill(pid, SIGTERM); }
  } killChild{child};

  auto sub = runner.event("started");  // the new process writes to the same output
  ASSERT_TRUE(sub);
  EXPECT_EQ((*sub)["pid"], child);
  EXPECT_NE(child, runner.process().pid());
  EXPECT_EQ((*sub)["plugins"], (*main)["plugins"]);
  EXPECT_EQ((*sub)["plugins"], base::Json(pluginOrder()));
  EXPECT_EQ((*sub)["arguments"], base::Json::array());
  EXPECT_EQ((*sub)["window"]["windowId"], child);
  // The launch configuration arrives as a string holding JSON. Parsing it first keeps spacing out
  // of the comparison.
  EXPECT_EQ(base::Json::parse((*sub)["window"]["arguments"].get<std::string>()),
            base::Json({{"route", "/finance"}, {"title", "Finance"}}));

  auto windows = windowsOf(child, sharedDisplay());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].wmName, "Baltrune");
  EXPECT_EQ(windowsOf(runner.process().pid(), sharedDisplay()).size(), 1u);
}

TEST_F(RunnerGuiTest, PluginCallWithWrongArgumentsIsAnsweredWithAnError) {
  Runner runner({"--example-bad-call"}, sharedDisplay());
  auto answer = runner.event("bad-call");
  ASSERT_TRUE(answer) << runner.process().stderrText();
  EXPECT_EQ((*answer)["code"], "bad_args");
  EXPECT_EQ((*answer)["message"], "write: argument \"key\" is invalid");
}

// The two cases fail at different stages: the first path cannot be loaded at all, while the second
// library loads but does not export the function the runner looks for.
TEST_F(RunnerGuiTest, BrokenAppLibraryEndsWithAClearMessageAndAFailureStatus) {
  struct Case {
    std::string library;
    std::string message;
  };
  const std::string noEntry = base::testing::buildPath(NO_ENTRY_LIBRARY);
  const Case cases[] = {
      {"/nonexistent/liboskendel_app.so",
       "Baltrune: cannot load the application library: /nonexistent/liboskendel_app.so"},
      {noEntry, "Baltrune: the application library " + noEntry + " has no entry point ui_app_main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    // The extra variable is applied after the one the Runner sets by default, so this library
    // replaces the example app.
    Runner runner({}, sharedDisplay(), {"OSKENDEL_APP_LIBRARY=" + c.library});
    // A runner killed by a signal would give nullopt here, so a crash does not pass as a failure
    // status.
    EXPECT_EQ(runner.process().wait(30s), 1);
    EXPECT_NE(runner.process().stderrText().find(c.message), std::string::npos)
        << runner.process().stderrText();
  }
}

}  // namespace
}  // namespace runner_test
