// Google Drive API v3 for tests, on a local server: files list with its `q` read by Drive's own
// quoting rules, folder create, multipart upload, metadata, `alt=media`, delete and permissions.
// Every request needs a bearer token of the fake OAuth server that holds the Drive scope.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/testing/fake_google_oauth.h"
#include "platform/http/testing/local_server.h"

namespace http::testing {

class FakeGoogleDrive {
 public:
  static constexpr char kFolderType[] = "application/vnd.google-apps.folder";
  explicit FakeGoogleDrive(const FakeGoogleOAuth& oauth);

  // The API host: "/drive/v3/..." and "/upload/drive/v3/files".
  std::string url(const std::string& path = "") const { return server_.url(path); }

  struct Permission {
    std::string type;
    std::string role;
    std::string emailAddress;
    bool notified = false;
  };
  struct File {
    std::string id;
    std::string name;
    std::string mimeType;
    std::vector<std::string> parents;  // "root" for My Drive
    std::string bytes;
    std::optional<std::string> thumbnailLink;
    std::optional<std::string> webContentLink;
    std::vector<Permission> permissions;
  };
  std::map<std::string, File> files;
  std::vector<std::string> queries;  // every `q` listed, as received
  struct Call {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
  };
  std::vector<Call> calls;

  bool omitUploadId = false;       // an upload answers without "id"
  std::optional<std::string> uploadAnswer;  // an upload answers this body (200) instead
  std::function<void(const std::string& fileId)> onDelete;  // before a file goes
  bool refusePermissions = false;  // permission create answers 403

  // Adds a file (or folder) as if made earlier; its id.
  std::string add(File file);
  // The files in `parent` with that name and type.
  std::vector<const File*> childrenNamed(const std::string& parent, const std::string& name,
                                         const std::string& mimeType = kFolderType) const;

 private:
  void handle(SoupServerMessage* msg, const std::string& path);
  void list(SoupServerMessage* msg, const std::map<std::string, std::string>& query);
  std::string nextId();

  const FakeGoogleOAuth& oauth_;
  int next_ = 0;
  LocalServer server_;
};

// Whether a file matches a Drive query; throws std::invalid_argument for text Drive would refuse.
// Fields: name, mimeType, trashed, parents; operators =, !=, contains, in; and, or, not, ().
struct DriveQueryFile {
  std::string name;
  std::string mimeType;
  std::vector<std::string> parents;
  bool trashed = false;
};
bool driveQueryMatches(const std::string& q, const DriveQueryFile& file);

}  // namespace http::testing
