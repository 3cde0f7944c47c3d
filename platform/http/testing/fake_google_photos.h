// Google Photos for tests, on two local servers: the Library API (raw uploads, batchCreate,
// albums, media items) and the Picker API (sessions, their poll, picked items, and the items'
// media at "<baseUrl>=d"). Every request needs a bearer token of the fake OAuth server.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/http/testing/fake_google_oauth.h"
#include "platform/http/testing/local_server.h"

namespace http::testing {

class FakeGooglePhotos {
 public:
  explicit FakeGooglePhotos(const FakeGoogleOAuth& oauth);

  // Hosts whose "/v1" paths are the two APIs.
  std::string libraryUrl() const { return library_.url(); }
  std::string pickerUrl() const { return picker_.url(); }

  struct Upload {
    std::string bytes, mimeType, fileName, protocol;
  };
  struct MediaItem {
    std::string id, description, filename, albumId;
  };
  struct Album {
    std::string id, title;
  };
  std::vector<Upload> uploads;
  std::map<std::string, MediaItem> mediaItems;
  std::vector<Album> albums;  // in the order the API lists them
  int albumCreates = 0;
  int albumLists = 0;

  bool refuseAlbumCreate = false;  // 403, as without the album scope
  bool omitBaseUrl = false;        // batchCreate answers with productUrl only

  // Picker: the poll that first answers mediaItemsSet (1 = the first); 0 never.
  int setAtPoll = 3;
  int polls = 0;
  int sessions = 0;
  struct Picked {
    std::string id, bytes;
    std::optional<std::string> filename, mimeType;
    bool forbidden = false;  // its download answers 403
  };
  std::vector<Picked> picked;

  // Adds an album made earlier by the app; its id.
  std::string addAlbum(const std::string& title);

 private:
  void library(SoupServerMessage* msg, const std::string& path);
  void pickerApi(SoupServerMessage* msg, const std::string& path);
  bool authorized(SoupServerMessage* msg, const std::string& scope);

  const FakeGoogleOAuth& oauth_;
  int next_ = 0;
  LocalServer library_;
  LocalServer picker_;
};

}  // namespace http::testing
