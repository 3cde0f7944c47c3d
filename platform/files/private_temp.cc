/*
 * Creates files under names that did not exist before, either in a private folder or beside a file
 * to be replaced. Both ways go through writeNew, which syncs the bytes and unlinks the file again
 * when writing fails. Failures surface as std::system_error built from errno, so errno must hold
 * the reason when fail is called.
 */
#include "platform/files/private_temp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/secure_random.h"

namespace files {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void writeAllAndSync(int fd, const Bytes& bytes, const std::string& path) {
  std::size_t done = 0;
  // One write may take fewer bytes than asked: if 6 of 10 go out, the next turn starts at offset 6
  // with 4 left.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("cannot sync " + path);
}

// Creates path exclusively and writes bytes; false when the name is taken.
bool writeNew(const std::string& path, const Bytes& bytes, mode_t mode) {
  // O_EXCL with O_CREAT refuses a name that exists even as a dangling link. The umask can still
  // narrow mode.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    fail("cannot create " + path);
  }
  try {
    writeAllAndSync(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    ::unlink(path.c_str());
    fail("cannot write " + path);
  }
  return true;
}

}  // namespace

PrivateTempDir& PrivateTempDir::instance() {
  static PrivateTempDir dir;
  return dir;
}

PrivateTempDir::PrivateTempDir(std::string parent) : parent_(std::move(parent)) {}

PrivateTempDir::~PrivateTempDir() {
  removeAll();
}

const std::string& PrivateTempDir::path() {
  if (!path_.empty()) return path_;
  std::string parent = parent_;
  if (parent.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    parent = tmp && *tmp ? tmp : "/tmp";
  }
  std::string pattern = parent + "/baltrune-XXXXXX";
  if (!::mkdtemp(pattern.data())) fail("cannot make a temporary folder in " + parent);
  path_ = pattern;
  // The maker's pid is kept so that removeAll can tell a forked copy from the owner.
  owner_ = ::getpid();
  return path_;
}

std::string PrivateTempDir::createFile(std::string_view stem, std::string_view extension,
                                       const Bytes& bytes) {
  const std::string dir = path();
  for (int n = 1; n <= 100; ++n) {
    std::string name(stem);
    if (n > 1) name += "-" + std::to_string(n);
    name += extension;
    const std::string file = dir + "/" + name;
    if (writeNew(file, bytes, 0600)) return file;
  }
  // fail reads errno, so the reason is set by hand once all 100 names are taken.
  errno = EEXIST;
  fail("no free name for " + std::string(stem) + std::string(extension) + " in " + dir);
}

void PrivateTempDir::removeAll() {
  if (path_.empty() || owner_ != ::getpid()) return;
  std::error_code ignored;
  // remove_all takes links away without following them.
  std::filesystem::remove_all(path_, ignored);
  // Cleared even when the removal failed, so the next path() makes another folder.
  path_.clear();
}

void replaceFile(const std::string& path, const Bytes& bytes) {
  // Room for ".part-" (6), 16 hex digits and the closing NUL: 23 of the 24 bytes.
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".part-%016llx",
                static_cast<unsigned long long>(base::secureRandom64()));
  const std::string temp = path + suffix;
  if (!writeNew(temp, bytes, 0666)) {
    errno = EEXIST;
    fail("cannot create " + temp);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // unlink may overwrite errno, and fail must report the rename's error.
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    fail("cannot write " + path);
  }
}

}  // namespace files
