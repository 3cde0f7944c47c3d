// The private temporary folder and file replacement, on the real file system.
#include "platform/files/private_temp.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace files {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// lstat looks at a link itself rather than its target, and the mask drops the file type bits,
// leaving values such as 0600.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

const Bytes kPdf = {'%', 'P', 'D', 'F'};

class PrivateTempDirTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture object and so its own empty folder; mkdtemp fills in the Xs in
  // t itself.
  fs::path parent_ = [] {
    std::string t = fs::temp_directory_path() / "private-temp-test-XXXXXX";
    return fs::path(::mkdtemp(t.data()));
  }();
  void TearDown() override { fs::remove_all(parent_); }
};

TEST_F(PrivateTempDirTest, FilesAreNewAndPrivateAndNeverWrittenThroughALink) {
  PrivateTempDir dir(parent_);
  const std::string folder = dir.path();
  EXPECT_EQ(fs::path(folder).parent_path(), parent_);
  EXPECT_EQ(modeOf(folder), 0700u);

  const std::string first = dir.createFile("Quote 7_100", ".pdf", kPdf);
  EXPECT_EQ(first, folder + "/Quote 7_100.pdf");
  EXPECT_EQ(modeOf(first), 0600u);
  EXPECT_EQ(readAll(first), "%PDF");

  // A name already taken, by a file or by a planted link, is never opened.
  const std::string outside = (parent_ / "target").string();
  std::ofstream(outside) << "keep";
  // The link sits on the second name to be tried, so the next file must end up as -3 and the
  // link's target must keep its text.
  fs::create_symlink(outside, folder + "/Quote 7_100-2.pdf");
  EXPECT_EQ(dir.createFile("Quote 7_100", ".pdf", kPdf), folder + "/Quote 7_100-3.pdf");
  EXPECT_EQ(readAll(outside), "keep");
  EXPECT_EQ(readAll(first), "%PDF");
}

TEST_F(PrivateTempDirTest, TheFolderGoesWithItsOwnerButNotWithAForkedChild) {
  std::string folder;
  {
    PrivateTempDir dir(parent_);
    folder = dir.path();
    dir.createFile("a", ".pdf", kPdf);
    fs::create_symlink(parent_, folder + "/link");
    const pid_t child = ::fork();
    // The child's copy of dir still holds the parent's pid as owner_, so removeAll must do nothing
    // there. _exit ends the child without running exit handlers.
    if (child == 0) {
      dir.removeAll();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(fs::exists(folder + "/a.pdf"));
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(parent_));  // the link was removed, not followed

  // The process-wide folder is removed when the process exits.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("TMPDIR", parent_.c_str(), 1);
    // The folder is made here, after TMPDIR is set, so it lands in parent_ with the child as
    // owner. std::exit then destroys the static object, which _exit would not do.
    PrivateTempDir::instance().createFile("b", ".pdf", kPdf);
    std::exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(fs::is_empty(parent_)) << fs::directory_iterator(parent_)->path();
}

TEST_F(PrivateTempDirTest, ReplacingAFileLeavesOnlyTheNewContent) {
  const std::string target = (parent_ / "Invoice.pdf").string();
  // Being longer, the old text would leave a tail after %PDF if it were overwritten in place
  // without truncation.
  std::ofstream(target) << "old content, longer than the new";
  replaceFile(target, kPdf);
  EXPECT_EQ(readAll(target), "%PDF");
  // A single entry shows that no .part- file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(parent_), fs::directory_iterator()), 1);
  EXPECT_THROW(replaceFile((parent_ / "missing" / "x.pdf").string(), kPdf), std::system_error);
}

}  // namespace
}  // namespace files
