#pragma once

#include <filesystem>
#include <string>

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/settings.h"

namespace backend::storage {

// The /storage/v1 routes: buckets, object upload, download, public and signed addresses, delete
// and list. Metadata lives in storage.buckets/storage.objects (row-level security applies to the
// caller); the bytes live in files named by a random version id under the storage folder
// (setting "storage-dir", default "<data-dir>/storage"), so no part of a request names a file.
// The folder holding the bytes of stored objects, and the file of one object version in it; server
// code that stores an object itself (a portal upload) writes there before its row commits.
std::filesystem::path storageRoot(const Settings& settings);
std::filesystem::path objectVersionFile(const std::filesystem::path& root, const std::string& version);

class StorageApi {
 public:
  explicit StorageApi(const Settings& settings);
  Response handle(const Request& request, Db& db) const;

  // Addresses a browser opens without the API key: public objects and signed links.
  static bool isOpenRoute(const Request& request);
  const std::filesystem::path& root() const { return root_; }

 private:
  Settings settings_;
  std::filesystem::path root_;
};

}  // namespace backend::storage
