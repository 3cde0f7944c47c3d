// Font files reach fontconfig through a folder of their own per set of files, whose scan
// fontconfig caches; what that folder fails to give is added file by file.
#include "engine/layout/icon_fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace ui {
namespace {

namespace fs = std::filesystem;

std::set<fs::path> applicationFontFiles() {
  std::set<fs::path> files;
  FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
      files.insert(reinterpret_cast<const char*>(file));
  }
  return files;
}

class FontSetFolder : public ::testing::Test {
 protected:
  // Copies of the shipped TrueType files in a folder of the test's own: their paths name a set
  // no other program uses.
  void SetUp() override {
    fonts_ = fs::path(g_get_tmp_dir()) /
             ("font-set-test-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(fonts_);
    for (const std::string& folder : fontFolders()) {
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".ttf" && !fs::exists(fonts_ / it->path().filename()))
          fs::copy_file(it->path(), fonts_ / it->path().filename());
    }
    for (const auto& entry : fs::directory_iterator(fonts_)) names_.insert(entry.path().filename());
    if (names_.size() < 2) GTEST_SKIP() << "no TrueType font files installed (scripts/assets)";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(fonts_, ec);
    if (!set_.empty()) fs::remove_all(set_, ec);
  }

  // The folder the application fonts of this test's files come from, after an added set.
  fs::path setFolder() {
    for (const fs::path& file : applicationFontFiles())
      if (names_.count(file.filename()) &&
          file.parent_path().filename().string().rfind("set-", 0) == 0)
        set_ = file.parent_path();
    return set_;
  }

  fs::path fonts_;
  fs::path set_;
  std::set<fs::path> names_;
};

TEST_F(FontSetFolder, HoldsTheFilesOfASetAndIsMadeOncePerSet) {
  addFontFolders({fonts_.string()});
  const fs::path set = setFolder();
  ASSERT_FALSE(set.empty());
  std::set<fs::path> held;
  for (const auto& entry : fs::directory_iterator(set)) held.insert(entry.path().filename());
  EXPECT_EQ(held, names_);
  // No font comes from the test's folder itself: the set gave them all.
  for (const fs::path& file : applicationFontFiles()) EXPECT_NE(file.parent_path(), fonts_);

  auto siblings = [&] {
    std::set<fs::path> out;
    for (const auto& entry : fs::directory_iterator(set.parent_path())) out.insert(entry.path());
    return out;
  };
  const auto before = siblings();
  addFontFolders({fonts_.string()});
  EXPECT_EQ(siblings(), before);
}

TEST_F(FontSetFolder, AFileGoneFromTheSetIsAddedFromWhereItIs) {
  addFontFolders({fonts_.string()});
  const fs::path set = setFolder();
  ASSERT_FALSE(set.empty());
  const fs::path gone = *names_.begin();
  fs::remove(set / gone);

  addFontFolders({fonts_.string()});
  EXPECT_TRUE(applicationFontFiles().count(fonts_ / gone));
}

}  // namespace
}  // namespace ui
