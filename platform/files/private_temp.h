// Temporary files that no other user can read or swap: one folder of this process's own, made
// with mkdtemp, whose files are each created afresh, and which is removed when the process ends.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace files {

using Bytes = std::vector<std::uint8_t>;

class PrivateTempDir {
 public:
  // The process's folder, under TMPDIR (else /tmp), removed at exit.
  static PrivateTempDir& instance();

  // parent: where the folder is made; empty means TMPDIR, else /tmp.
  explicit PrivateTempDir(std::string parent = {});
  ~PrivateTempDir();
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;

  // The folder (mode 0700), made on first use; throws std::system_error when it cannot be.
  const std::string& path();

  // Writes bytes to a new file named stem + extension, or stem + "-2" + extension and so on when
  // that name is taken, created exclusively and never through a link (mode 0600), synced to disk.
  // Gives its path; throws std::system_error when it cannot be written.
  std::string createFile(std::string_view stem, std::string_view extension, const Bytes& bytes);

  // Removes the folder and what it holds; a later use makes a new folder. A forked child never
  // removes its parent's folder.
  void removeAll();

 private:
  std::string parent_;
  std::string path_;
  pid_t owner_ = 0;
};

// Replaces the file at path with bytes: written to a new file beside it, synced, then renamed
// over it, so a failed write leaves the old file whole. Throws std::system_error.
void replaceFile(const std::string& path, const Bytes& bytes);

}  // namespace files
