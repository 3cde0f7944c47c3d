/*
 * Checks the located folders against files that must exist in them and against the running
 * program's own place.
 */
#include "base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace base::testing {
namespace {

namespace fs = std::filesystem;

TEST(BuildPathsTest, FindsTheBuildFolderAboveTheProgram) {
  EXPECT_TRUE(fs::exists(buildPath("CMakeCache.txt"))) << buildDir();
  EXPECT_EQ(buildPath(""), buildDir());
  const fs::path program = fs::read_symlink("/proc/self/exe");
  // The program has to lie under base/ in the build folder, so a cache file picked up at the wrong
  // level fails here.
  EXPECT_EQ(fs::relative(program, buildDir()).begin()->string(), "base") << program;
}

TEST(BuildPathsTest, FindsTheSourceRootTheBuildWasConfiguredFrom) {
  EXPECT_TRUE(fs::exists(sourcePath("CMakeLists.txt"))) << sourceDir();
  EXPECT_TRUE(fs::exists(sourcePath("base/testing/build_paths.h"))) << sourceDir();
  EXPECT_EQ(sourcePath(""), sourceDir());
}

}  // namespace
}  // namespace base::testing
