// Font files reach fontconfig through a folder of their own per set of files, whose scan
// fontconfig caches; what that folder fails to give is added file by file.
#include "engine/layout/icon_fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ui {
namespace {

namespace fs = std::filesystem;

// In the order they were added.
std::vector<fs::path> applicationFontFiles() {
  std::vector<fs::path> files;
  FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
      files.emplace_back(reinterpret_cast<const char*>(file));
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

  // Adds the test's folder; the application fonts that came of it.
  std::set<fs::path> add() {
    const std::size_t before = applicationFontFiles().size();
    addFontFolders({fonts_.string()});
    const std::vector<fs::path> after = applicationFontFiles();
    std::set<fs::path> added;
    for (std::size_t i = before; i < after.size(); ++i)
      if (names_.count(after[i].filename())) added.insert(after[i]);
    return added;
  }

  // The one folder files came from, which is a set's; empty when they came from several.
  fs::path setOf(const std::set<fs::path>& files) {
    std::set<fs::path> folders;
    for (const fs::path& file : files) folders.insert(file.parent_path());
    if (folders.size() != 1 || folders.begin()->filename().string().rfind("set-", 0) != 0)
      return {};
    return set_ = *folders.begin();
  }

  fs::path fonts_;
  fs::path set_;
  std::set<fs::path> names_;
};

TEST_F(FontSetFolder, HoldsTheFilesOfASetAndIsMadeOncePerSet) {
  const fs::path set = setOf(add());
  ASSERT_FALSE(set.empty());
  std::set<fs::path> held;
  for (const auto& entry : fs::directory_iterator(set)) held.insert(entry.path().filename());
  EXPECT_EQ(held, names_);
  // Added again, the files come from the same folder: no second one is made for the set.
  EXPECT_EQ(setOf(add()), set);
}

TEST_F(FontSetFolder, AFileGoneFromTheSetIsAddedFromWhereItIs) {
  const fs::path set = setOf(add());
  ASSERT_FALSE(set.empty());
  const fs::path gone = *names_.begin();
  fs::remove(set / gone);
  // As a later removal would: within the second the folder was made, fontconfig would take its
  // cached scan as still valid.
  fs::last_write_time(set, fs::file_time_type::clock::now() + std::chrono::seconds(5));

  EXPECT_TRUE(add().count(fonts_ / gone));
}

}  // namespace
}  // namespace ui
