/*
 * Runs the preference stores through their public getters and setters and checks what a second
 * store, a second process or a failed write gets to see. The file tests share a fixture that gives
 * each test its own temporary folder, and they read saved values back mostly through another store
 * on the same path, so that the file is tested and not just the writer's cache. Writes return
 * futures, which base::runUntil drives to their end and whose failure it throws here.
 */
#include "platform/prefs/preferences.h"

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/run_loop.h"

namespace prefs {
namespace {

class FilePreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_mkdtemp fills in the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/baltrune_prefs_XXXXXX";
    dir_ = g_mkdtemp(tmpl);
    // The nested folder is not made here: a first write has to create it.
    path_ = dir_ + "/nested/preferences.json";
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
  std::string path_;
};

TEST_F(FilePreferencesTest, TwoWindowsKeepEachOthersKeys) {
  FilePreferences a(path_), b(path_);
  EXPECT_FALSE(a.containsKey("wx_isDarkMode"));
  EXPECT_TRUE(base::runUntil(a.setBool("wx_isDarkMode", true)));
  // b loaded before a's write; its own write must not drop a's key.
  EXPECT_EQ(b.getBool("wx_isDarkMode"), true);
  EXPECT_TRUE(base::runUntil(b.setString("__theme_mode__", "dark")));
  // a last wrote before b did, so this write has to pick up b's key from the file. The number does
  // not fit in 32 bits.
  EXPECT_TRUE(base::runUntil(a.setInt("baltrune_last_jobs_pull", 1700000000000)));

  FilePreferences fresh(path_);
  EXPECT_EQ(fresh.getBool("wx_isDarkMode"), true);
  EXPECT_EQ(fresh.getString("__theme_mode__"), "dark");
  EXPECT_EQ(fresh.getInt("baltrune_last_jobs_pull"), 1700000000000);
  EXPECT_EQ(b.getInt("baltrune_last_jobs_pull"), 1700000000000);

  EXPECT_TRUE(base::runUntil(b.remove("__theme_mode__")));
  EXPECT_FALSE(a.containsKey("__theme_mode__"));
  // Sorted order, not the order of writing: wx_isDarkMode was written first.
  EXPECT_EQ(a.getKeys(), (std::vector<std::string>{"baltrune_last_jobs_pull", "wx_isDarkMode"}));
}

TEST_F(FilePreferencesTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 40;
  // Forked before either side makes a store, so the two processes share only the file.
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    FilePreferences mine(path_);
    for (int i = 0; i < kEach; ++i) (void)mine.setInt("child_" + std::to_string(i), i);
    // Leaves without running exit handlers or the rest of the test program, which belong to the
    // parent.
    _exit(0);
  }
  FilePreferences mine(path_);
  for (int i = 0; i < kEach; ++i) base::runUntil(mine.setInt("parent_" + std::to_string(i), i));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  FilePreferences reader(path_);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(reader.getInt("child_" + std::to_string(i)), i);
    EXPECT_EQ(reader.getInt("parent_" + std::to_string(i)), i);
  }
}

TEST_F(FilePreferencesTest, ValuesKeepTheirTypes) {
  FilePreferences a(path_);
  // A whole number stored as a real must come back as a real: 2.0 is refused by getInt below, and
  // 2 by getDouble.
  base::runUntil(a.setDouble("ratio", 2.0));
  base::runUntil(a.setInt("count", 2));
  base::runUntil(a.setStringList("workspace_tabs_v1", {"/jobs", "/clients/7"}));
  FilePreferences b(path_);
  EXPECT_EQ(b.getDouble("ratio"), 2.0);
  EXPECT_EQ(b.getInt("count"), 2);
  EXPECT_EQ(b.getStringList("workspace_tabs_v1"),
            (std::vector<std::string>{"/jobs", "/clients/7"}));
  EXPECT_THROW(b.getInt("ratio"), PreferenceTypeError);
  EXPECT_THROW(b.getDouble("count"), PreferenceTypeError);
  EXPECT_THROW(b.getString("count"), PreferenceTypeError);
  EXPECT_THROW(b.getBool("workspace_tabs_v1"), PreferenceTypeError);
  EXPECT_THROW(b.getStringList("count"), PreferenceTypeError);
  EXPECT_EQ(b.getString("absent"), std::nullopt);
}

TEST_F(FilePreferencesTest, UnreadableFileCountsAsEmptyAndIsReplacedOnWrite) {
  g_mkdir_with_parents((dir_ + "/nested").c_str(), 0700);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // store reads.
  std::ofstream(path_) << "{ not json";
  FilePreferences a(path_);
  EXPECT_TRUE(a.getKeys().empty());
  base::runUntil(a.setBool("k", false));
  EXPECT_EQ(FilePreferences(path_).getBool("k"), false);
}

TEST_F(FilePreferencesTest, WriteFailureReachesTheCaller) {
  FilePreferences blocked(dir_ + "/file/preferences.json");
  std::ofstream(dir_ + "/file") << "a file where a folder should be";
  // The call itself has to return normally; the error may come out only when the future is waited
  // for.
  auto f = blocked.setBool("k", true);
  EXPECT_THROW(base::runUntil(f), PreferenceIoError);
}

TEST(InMemoryPreferencesTest, SameRulesAsTheFileStore) {
  InMemoryPreferences p(std::map<std::string, base::Json>{{"wx_isDarkMode", "yes"}});
  EXPECT_THROW(p.getBool("wx_isDarkMode"), PreferenceTypeError);
  base::runUntil(p.setBool("wx_isDarkMode", true));
  EXPECT_EQ(p.getBool("wx_isDarkMode"), true);
  base::runUntil(p.remove("wx_isDarkMode"));
  EXPECT_EQ(p.writeLog(), (std::vector<std::string>{"set wx_isDarkMode", "remove wx_isDarkMode"}));
}

TEST(PreferencesInstanceTest, TestsCanInstallTheirOwnStore) {
  auto mine = std::make_shared<InMemoryPreferences>();
  Preferences::setInstanceForTesting(mine);
  EXPECT_EQ(base::runUntil(Preferences::getInstance()), mine);
  // Takes this test's store out again so that later tests do not get it.
  Preferences::setInstanceForTesting(nullptr);
}

}  // namespace
}  // namespace prefs
