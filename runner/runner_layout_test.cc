// The runner as it is shipped: the program with a "lib" folder beside it that holds the engine,
// base and the app library, one engine for the program and the app library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/testing/build_paths.h"
#include "tests/runner_harness.h"

namespace runner_test {
namespace {

namespace fs = std::filesystem;

// The runner and its libraries copied into a folder of the test's own, leaving one file out.
class CopiedRunner {
 public:
  explicit CopiedRunner(const std::string& leftOut) {
    dir_ = fs::temp_directory_path() / ("runner-layout-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "lib");
    using base::testing::buildPath;
    fs::copy_file(buildPath(RUNNER_PROGRAM), program());
    const std::pair<std::string, const char*> files[] = {
        {buildPath(ENGINE_LIBRARY), "libui_engine.so"},
        {buildPath(BASE_LIBRARY), "libbase.so"},
        {buildPath(EXAMPLE_APP_LIBRARY), "liboskendel_app.so"},
    };
    for (const auto& [from, name] : files)
      if (leftOut != name) fs::copy_file(from, dir_ / "lib" / name);
  }
  ~CopiedRunner() { fs::remove_all(dir_); }
  std::string program() const { return (dir_ / "oskendel_runner").string(); }
  std::string lib(const std::string& name) const { return (dir_ / "lib" / name).string(); }

 private:
  fs::path dir_;
};

class RunnerLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedDisplay().empty()) << "run the gui tests through scripts/test";
  }
};

TEST_F(RunnerLayoutTest, AppLibrarySharesTheRunnersEngine) {
  Runner runner({}, sharedDisplay(),
                {"OSKENDEL_APP_LIBRARY=" + base::testing::buildPath(EXAMPLE_APP_LIBRARY)});
  auto started = runner.event("started");
  ASSERT_TRUE(started) << runner.process().stderrText();
  EXPECT_EQ((*started)["engineShared"], true);
  EXPECT_TRUE(runner.event("first-frame"));
}

TEST_F(RunnerLayoutTest, RunsFromItsOwnFolderAndNamesWhatIsMissing) {
  struct Case {
    std::string leftOut;  // empty: nothing
    int status;
    std::string message;  // what standard error says, after the copy's folder is known
  };
  const Case cases[] = {
      {"", 0, ""},
      {"libui_engine.so", 127, "libui_engine.so: cannot open shared object file"},
      {"liboskendel_app.so", 1, "Baltrune: cannot load the application library: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leftOut.empty() ? "complete" : "without " + c.leftOut);
    CopiedRunner copy(c.leftOut);
    Process process({copy.program()}, {"DISPLAY=" + sharedDisplay(), "OSKENDEL_APP_LIBRARY",
                                       "OSKENDEL_WINDOW_ARGUMENTS"});
    if (c.leftOut.empty()) {
      auto started = eventOf(process, "started");
      ASSERT_TRUE(started) << process.stderrText();
      EXPECT_EQ((*started)["engineShared"], true);
      process.terminate();
      continue;
    }
    EXPECT_EQ(process.wait(30s), c.status) << process.stderrText();
    std::string message = c.message;
    if (c.leftOut == "liboskendel_app.so") message += copy.lib(c.leftOut);
    EXPECT_NE(process.stderrText().find(message), std::string::npos) << process.stderrText();
  }
}

}  // namespace
}  // namespace runner_test
