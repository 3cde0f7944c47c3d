// Storage buckets: upload, download, public and signed URLs, removal and listing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace supabase {

struct ClientCore;

struct FileOptions {
  std::string contentType = "application/octet-stream";
  std::string cacheControl = "3600";  // seconds
  bool upsert = false;                // replace an object already at that path
};

struct SearchOptions {
  int limit = 100;
  int offset = 0;
  std::string sortColumn = "name";
  std::string sortOrder = "asc";
  std::string search;
};

class StorageBucket {
 public:
  StorageBucket(std::shared_ptr<ClientCore> core, std::string bucket)
      : core_(std::move(core)), bucket_(std::move(bucket)) {}

  // Answers the object's key ("<bucket>/<path>").
  base::Future<std::string> upload(std::string path, std::string bytes, FileOptions options = {});
  base::Future<std::string> download(std::string path);
  std::string getPublicUrl(const std::string& path) const;
  base::Future<std::string> createSignedUrl(std::string path, int expiresInSeconds);
  // The removed objects, as the server lists them.
  base::Future<base::Json> remove(std::vector<std::string> paths);
  base::Future<base::Json> list(std::string prefix = "", SearchOptions options = {});

 private:
  std::string objectPath(const std::string& path) const;
  std::shared_ptr<ClientCore> core_;
  std::string bucket_;
};

class StorageClient {
 public:
  explicit StorageClient(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}
  StorageBucket from(std::string bucket) const { return StorageBucket(core_, std::move(bucket)); }

 private:
  std::shared_ptr<ClientCore> core_;
};

}  // namespace supabase
