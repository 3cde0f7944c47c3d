/*
 * Stores preferences as JSON values by key and turns them into typed reads and future-returning
 * writes. Typed getters go through find() to values(), while setters and remove() go through
 * writeFuture() to write(); subclasses supply both ends. The file-backed store keeps a cached map
 * and reloads it when the file's stamp changes. Its writes take a lock, re-read the file, change
 * one key and rename a complete new file into place, so changes to other keys by other processes
 * using this code survive.
 */
#include "platform/prefs/preferences.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "base/debug_log.h"

namespace prefs {
namespace {

std::shared_ptr<Preferences>& instanceSlot() {
  static std::shared_ptr<Preferences> slot;
  return slot;
}

std::string errnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Creates the part before the last slash: "a/b/c.json" needs "a/b". A bare file name or a file
// directly under the root needs nothing. Directories that already exist count as success.
void makeParentDirs(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string dir = path.substr(0, slash);
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    throw PreferenceIoError(errnoText("cannot create " + dir));
}

// Holds an exclusive lock on "<path>.lock" for the life of the object.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    std::string lockPath = path + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw PreferenceIoError(errnoText("cannot open " + lockPath));
    // Blocks until the current holder lets go. A signal can interrupt the wait with EINTR, which
    // is no failure, so the call is repeated.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // close() may overwrite errno, and errnoText() reads it afterwards, so the flock error is
      // kept across the call.
      int saved = errno;
      ::close(fd_);
      errno = saved;
      throw PreferenceIoError(errnoText("cannot lock " + lockPath));
    }
  }
  ~FileLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  // A copy would own the same descriptor and unlock and close it a second time.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

base::Future<std::shared_ptr<Preferences>> Preferences::getInstance() {
  auto& slot = instanceSlot();
  // The slot is filled on first use. If construction throws, it stays empty and the next call
  // tries again.
  if (!slot) {
    try {
      slot = std::make_shared<FilePreferences>(FilePreferences::defaultPath());
    } catch (...) {
      return base::Future<std::shared_ptr<Preferences>>::failed(std::current_exception());
    }
  }
  return base::Future<std::shared_ptr<Preferences>>::ready(slot);
}

void Preferences::setInstanceForTesting(std::shared_ptr<Preferences> store) {
  instanceSlot() = std::move(store);
}

// The pointer refers into the map behind values(), so a later reload or write can invalidate it.
// Use it before calling the store again.
const base::Json* Preferences::find(const std::string& key) {
  const auto& all = values();
  auto it = all.find(key);
  return it == all.end() ? nullptr : &it->second;
}

namespace {
template <typename T>
std::optional<T> typed(const base::Json* v, const std::string& key, const char* typeName) {
  // A missing key gives an empty optional; a key holding the wrong type throws, so callers can
  // tell the two apart.
  if (!v) return std::nullopt;
  auto out = base::json::as<T>(*v);
  if (!out) throw PreferenceTypeError("preference \"" + key + "\" is not " + typeName);
  return out;
}
}  // namespace

std::optional<bool> Preferences::getBool(const std::string& key) {
  return typed<bool>(find(key), key, "a bool");
}

std::optional<std::int64_t> Preferences::getInt(const std::string& key) {
  return typed<std::int64_t>(find(key), key, "an integer");
}

std::optional<double> Preferences::getDouble(const std::string& key) {
  const base::Json* v = find(key);
  // Stricter than the other number getter: a stored integer 3 throws here instead of being widened
  // to 3.0.
  if (v && !v->is_number_float())
    throw PreferenceTypeError("preference \"" + key + "\" is not a double");
  return typed<double>(v, key, "a double");
}

std::optional<std::string> Preferences::getString(const std::string& key) {
  return typed<std::string>(find(key), key, "text");
}

std::optional<std::vector<std::string>> Preferences::getStringList(const std::string& key) {
  const base::Json* v = find(key);
  if (!v) return std::nullopt;
  std::vector<std::string> out;
  // One item that is not text rejects the whole list, so no partial list is returned. An empty
  // array is valid and gives an empty list.
  bool ok = v->is_array();
  if (ok) {
    for (const auto& item : *v) {
      if (!item.is_string()) {
        ok = false;
        break;
      }
      out.push_back(item.get<std::string>());
    }
  }
  if (!ok) throw PreferenceTypeError("preference \"" + key + "\" is not a list of text");
  return out;
}

bool Preferences::containsKey(const std::string& key) {
  return find(key) != nullptr;
}

std::vector<std::string> Preferences::getKeys() {
  std::vector<std::string> keys;
  for (const auto& [k, v] : values()) keys.push_back(k);
  return keys;
}

// The write runs to its end before this returns. Exceptions travel in the future, so callers must
// look there for failures.
base::Future<bool> Preferences::writeFuture(const std::string& key,
                                            std::optional<base::Json> value) {
  try {
    write(key, value);
  } catch (...) {
    return base::Future<bool>::failed(std::current_exception());
  }
  return base::Future<bool>::ready(true);
}

base::Future<bool> Preferences::setBool(const std::string& key, bool value) {
  return writeFuture(key, base::Json(value));
}
base::Future<bool> Preferences::setInt(const std::string& key, std::int64_t value) {
  return writeFuture(key, base::Json(value));
}
base::Future<bool> Preferences::setDouble(const std::string& key, double value) {
  return writeFuture(key, base::Json(value));
}
base::Future<bool> Preferences::setString(const std::string& key, const std::string& value) {
  return writeFuture(key, base::Json(value));
}
base::Future<bool> Preferences::setStringList(const std::string& key,
                                              const std::vector<std::string>& value) {
  return writeFuture(key, base::Json(value));
}
base::Future<bool> Preferences::remove(const std::string& key) {
  // An empty optional means erase, which differs from storing a JSON null under the key.
  return writeFuture(key, std::nullopt);
}

void InMemoryPreferences::write(const std::string& key, const std::optional<base::Json>& value) {
  if (value) {
    values_[key] = *value;
    writeLog_.push_back("set " + key);
  } else {
    values_.erase(key);
    writeLog_.push_back("remove " + key);
  }
}

FilePreferences::FilePreferences(std::string path) : path_(std::move(path)) {}

std::string FilePreferences::defaultPath() {
  return std::string(g_get_user_data_dir()) + "/baltrune/preferences.json";
}

FilePreferences::Stamp FilePreferences::stampNow() const {
  struct stat st {};
  Stamp s;
  // A failed stat leaves the stamp at its defaults, so a file that appears later is seen as a
  // change.
  if (::stat(path_.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<std::uint64_t>(st.st_size);
  // Seconds and nanoseconds join into one number: 2 s and 5 ns become 2'000'000'005.
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return s;
}

std::map<std::string, base::Json> FilePreferences::readFile() const {
  std::map<std::string, base::Json> out;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return out;
  std::stringstream buf;
  buf << in.rdbuf();
  auto parsed = base::json::tryParse(buf.str());
  // Unparsable text, or valid JSON such as an array, is logged and read as an empty store.
  if (!parsed || !parsed->is_object()) {
    base::debugConsole("FilePreferences.readFile: " + path_ + " is not a JSON object; ignoring it");
    return out;
  }
  for (auto it = parsed->begin(); it != parsed->end(); ++it) out.emplace(it.key(), it.value());
  return out;
}

void FilePreferences::refreshIfChanged() {
  // The stamp is taken before reading. If the file is replaced in between, the cache keeps the
  // older stamp and the next call reloads.
  Stamp now = stampNow();
  if (loaded_ && now == cacheStamp_) return;
  cache_ = readFile();
  cacheStamp_ = now;
  loaded_ = true;
}

const std::map<std::string, base::Json>& FilePreferences::values() {
  refreshIfChanged();
  return cache_;
}

void FilePreferences::write(const std::string& key, const std::optional<base::Json>& value) {
  makeParentDirs(path_);
  // The lock sits on a separate file because the rename below replaces the preferences file
  // itself, and a lock on that would stay with the old one.
  FileLock lock(path_);
  // Start from what is on disk now, not from this window's cache.
  std::map<std::string, base::Json> current = readFile();
  if (value) {
    current[key] = *value;
  } else {
    current.erase(key);
  }
  base::Json obj = base::Json::object();
  for (const auto& [k, v] : current) obj[k] = v;
  std::string text = obj.dump();

  // Being in the same directory keeps the rename within one file system, and the process id keeps
  // processes from sharing a temporary file.
  std::string tmp = path_ + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw PreferenceIoError(errnoText("cannot create " + tmp));
  std::size_t done = 0;
  // write() may accept only part: if 60 of 100 bytes go through, the next round sends 40 from
  // offset 60.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = saved;
      throw PreferenceIoError(errnoText("cannot write " + tmp));
    }
    done += static_cast<std::size_t>(n);
  }
  // Data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  int syncRc = ::fsync(fd);
  int closeRc = ::close(fd);
  if (syncRc != 0 || closeRc != 0) {
    ::unlink(tmp.c_str());
    throw PreferenceIoError(errnoText("cannot flush " + tmp));
  }
  // The rename swaps files in one step, so readers, who take no lock, see either the old content
  // or the new.
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    throw PreferenceIoError(errnoText("cannot replace " + path_));
  }
  // Reached only after the rename succeeded, so a failed write leaves the cache as it was. The
  // stamp is taken with the lock still held.
  cache_ = std::move(current);
  cacheStamp_ = stampNow();
  loaded_ = true;
}

}  // namespace prefs
