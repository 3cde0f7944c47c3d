/*
 * Checks that registering a font folder makes its families visible to fontconfig and that a
 * missing folder is refused, with fontconfig shut down after each test so that registrations don't
 * carry over.
 */
#include "app/wexloom_ui/theme/app_fonts.h"
#include "base/testing/build_paths.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace app {
namespace {

bool known(const std::string& family) {
  // Kept in a local because both iterators must come from the same returned vector.
  auto all = knownFontFamilies();
  return std::find(all.begin(), all.end(), family) != all.end();
}

class AppFontsTest : public ::testing::Test {
 protected:
  // The app keeps its font set for the whole run; a test gives it back.
  void TearDown() override { FcFini(); }
};

TEST_F(AppFontsTest, TheShippedFamiliesBecomeKnown) {
  std::string dir = appFontsDir(base::testing::sourceDir());
  if (!std::filesystem::exists(dir + "/.installed"))
    GTEST_SKIP() << "fonts not installed; run scripts/assets";
  ASSERT_TRUE(registerAppFonts(dir));
  EXPECT_TRUE(known("Urbanist"));
  EXPECT_TRUE(known("Plus Jakarta Sans"));
}

TEST_F(AppFontsTest, AMissingFolderIsRefused) {
  EXPECT_FALSE(registerAppFonts("/nonexistent/baltrune/fonts"));
}

}  // namespace
}  // namespace app
