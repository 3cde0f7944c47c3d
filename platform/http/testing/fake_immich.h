// A local stand-in of an Immich server's REST interface: the two pings, the signed-in user,
// multipart asset uploads, albums and their assets, and the thumbnail and original of an asset.
// Every request must carry the API key in "x-api-key".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/testing/local_server.h"

namespace http::testing {

class FakeImmich {
 public:
  explicit FakeImmich(std::string apiKey);

  std::string url() const { return server_.url(); }

  struct Asset {
    std::string id;
    std::string deviceAssetId, deviceId, fileCreatedAt, fileModifiedAt;
    std::string fileName, contentType, bytes;
  };
  struct Album {
    std::string id, albumName, description;
    std::vector<std::string> assetIds;
  };

  // Knobs: what the server answers. 0 keeps the normal answer.
  int newPingStatus = 0;  // "/api/server/ping"; an old server answers 404
  int oldPingStatus = 0;  // "/api/server-info/ping"
  int usersMeStatus = 0;
  std::optional<std::string> usersMeBody;  // replaces {"name":..., "email":...}
  int albumsStatus = 0;                    // list and create
  // Replaces the upload's answer (the asset is still stored).
  std::optional<std::pair<int, std::string>> uploadAnswer;
  std::function<void()> onUpload;  // runs as an upload arrives, before it is answered

  std::vector<Asset> assets;
  std::vector<Album> albums;
  std::vector<std::string> requests;  // "METHOD /path" in arrival order
  int refusedKeys = 0;                // requests answered 401 for a missing or wrong key

 private:
  void handle(SoupServerMessage* msg, const std::string& path);
  std::string apiKey_;
  LocalServer server_;
};

}  // namespace http::testing
