// Key-value preferences shared by every window of the app.
//
// The file store keeps one JSON object in the user's data folder. A write locks the file, reads it
// again, applies its one change and replaces the file through a temporary file and a rename, so
// that a window never overwrites keys another window wrote since it loaded. Reads come from a cache
// that is reloaded whenever the file on disk has changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace prefs {

// A stored value read as another type (an integer read as text, for example).
class PreferenceTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store could not be read or written.
class PreferenceIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Preferences {
 public:
  virtual ~Preferences() = default;

  // The store of this process, opened on first use (the file store in the user's data folder unless
  // a test installed another).
  static base::Future<std::shared_ptr<Preferences>> getInstance();
  static void setInstanceForTesting(std::shared_ptr<Preferences> store);

  // Absent keys give nullopt; a value of another type throws PreferenceTypeError.
  std::optional<bool> getBool(const std::string& key);
  std::optional<std::int64_t> getInt(const std::string& key);
  std::optional<double> getDouble(const std::string& key);
  std::optional<std::string> getString(const std::string& key);
  std::optional<std::vector<std::string>> getStringList(const std::string& key);
  bool containsKey(const std::string& key);
  // A snapshot of every key now stored.
  std::vector<std::string> getKeys();

  // Each write is persisted before its future completes; true on success. Failures raise.
  base::Future<bool> setBool(const std::string& key, bool value);
  base::Future<bool> setInt(const std::string& key, std::int64_t value);
  base::Future<bool> setDouble(const std::string& key, double value);
  base::Future<bool> setString(const std::string& key, const std::string& value);
  base::Future<bool> setStringList(const std::string& key, const std::vector<std::string>& value);
  base::Future<bool> remove(const std::string& key);

 protected:
  // The current value of every key.
  virtual const std::map<std::string, base::Json>& values() = 0;
  // Sets (value present) or removes (nullopt) one key, merging with what is stored now.
  virtual void write(const std::string& key, const std::optional<base::Json>& value) = 0;

 private:
  base::Future<bool> writeFuture(const std::string& key, std::optional<base::Json> value);
  const base::Json* find(const std::string& key);
};

// Keeps everything in memory; for tests.
class InMemoryPreferences : public Preferences {
 public:
  InMemoryPreferences() = default;
  explicit InMemoryPreferences(std::map<std::string, base::Json> initial)
      : values_(std::move(initial)) {}
  // What writes have happened, in order: "set key" or "remove key".
  const std::vector<std::string>& writeLog() const { return writeLog_; }

 protected:
  const std::map<std::string, base::Json>& values() override { return values_; }
  void write(const std::string& key, const std::optional<base::Json>& value) override;

 private:
  std::map<std::string, base::Json> values_;
  std::vector<std::string> writeLog_;
};

// Refuses every write as a full disk would; for tests of what a failed save does.
class FailingPreferences : public InMemoryPreferences {
 protected:
  void write(const std::string&, const std::optional<base::Json>&) override {
    throw PreferenceIoError("disk full");
  }
};

// The shared file store.
class FilePreferences : public Preferences {
 public:
  explicit FilePreferences(std::string path);
  // "<XDG data home>/baltrune/preferences.json".
  static std::string defaultPath();
  const std::string& path() const { return path_; }

 protected:
  const std::map<std::string, base::Json>& values() override;
  void write(const std::string& key, const std::optional<base::Json>& value) override;

 private:
  struct Stamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stampNow() const;
  std::map<std::string, base::Json> readFile() const;
  void refreshIfChanged();

  std::string path_;
  std::map<std::string, base::Json> cache_;
  Stamp cacheStamp_;
  bool loaded_ = false;
};

}  // namespace prefs
