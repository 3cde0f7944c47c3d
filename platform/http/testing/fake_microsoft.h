// A local stand-in of the Microsoft identity platform (v2.0 authorize and token endpoints of the
// "common" tenant, with PKCE) and of Microsoft Graph v1.0's OneDrive calls: me, drive, items by
// path, children (409 on a name taken), simple uploads (replacing a file of the name unless asked
// to rename), upload sessions (renaming), thumbnails, item reads
// and deletes. Graph calls need an access token this fake issued.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/http/testing/local_server.h"

namespace http::testing {

class FakeMicrosoft {
 public:
  explicit FakeMicrosoft(std::string clientId);

  std::string identityRoot() const { return server_.url(); }
  std::string graphRoot() const { return server_.url("/v1.0"); }

  struct Item {
    std::string id, name, parentId;
    bool folder = false;
    std::string bytes, contentType;
  };
  const Item* find(const std::string& path) const;  // "Baltrune/Client/Job" under the root
  std::vector<const Item*> childrenOf(const std::string& parentId) const;
  // Makes a folder at once, as another device would.
  std::string makeFolder(const std::string& parentId, const std::string& name);

  // Sign-in knobs.
  enum class StateReply { kEcho, kOmit, kWrong };
  StateReply stateReply = StateReply::kEcho;
  bool denySignIn = false;     // the user cancels: error=access_denied, no code
  bool refuseRefresh = false;  // refresh grants answer 400 invalid_grant
  int refreshStatus = 0;       // refresh grants answer this status instead
  bool rotateRefreshToken = true;
  int expiresIn = 3600;
  // Graph knobs.
  std::string mail = "ada@example.com";  // empty: only userPrincipalName
  std::set<std::string> raceOnCreate;    // folder names another device makes just before us
  bool thumbnails = true;
  // Rewrites the item JSON answered for an upload (drop "id" or "webUrl").
  std::function<void(base::Json&)> uploadAnswer;
  int driveStatus = 0;  // replaces the answer of GET /me/drive
  // New item ids start with this; "/" or "?" in it shows whether ids are encoded in paths.
  std::string idPrefix = "ITEM!";

  void revokeAccessTokens() { accessTokens_.clear(); }
  const std::string& lastAccessToken() const { return lastAccessToken_; }

  struct Exchange {
    std::string method, path, query;             // the path decoded
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
  };
  std::vector<Exchange> exchanges;  // every request, in order
  // The exchanges whose "METHOD path" starts with the text.
  std::vector<Exchange> requestsTo(const std::string& methodAndPathPrefix) const;
  std::vector<std::map<std::string, std::string>> tokenRequests;  // form fields

 private:
  void handle(SoupServerMessage* msg, const std::string& path);
  void authorize(SoupServerMessage* msg);
  void token(SoupServerMessage* msg);
  void graph(SoupServerMessage* msg, const std::string& method, const std::string& path);
  void uploadSession(SoupServerMessage* msg, const std::string& id);
  base::Json itemJson(const Item& item) const;
  std::string newId();
  // The name itself when free in the folder, else "stem 1.ext", "stem 2.ext", ... as Graph renames.
  std::string freeName(const std::string& parentId, const std::string& name) const;
  std::string issueTokens(base::Json& out);

  std::string clientId_;
  std::map<std::string, Item> items_;  // by id; "root" is the drive's root
  struct PendingCode {
    std::string challenge, redirectUri;
  };
  std::map<std::string, PendingCode> codes_;
  std::set<std::string> accessTokens_, refreshTokens_;
  std::string lastAccessToken_;
  struct Session {
    std::string parentId, name;
  };
  std::map<std::string, Session> sessions_;
  int counter_ = 0;
  LocalServer server_;
};

}  // namespace http::testing
