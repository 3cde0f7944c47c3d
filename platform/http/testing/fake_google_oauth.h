// Google's OAuth 2.0 endpoints for tests, on a local server: authorize (answers at once as the
// person would), token (authorization code with its PKCE verifier, refresh), revoke and user
// info. The Drive and Photos fakes ask it whether a bearer token is good for a scope.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/http/testing/local_server.h"

namespace http::testing {

class FakeGoogleOAuth {
 public:
  FakeGoogleOAuth();

  // Base address: authorize is "/o/oauth2/v2/auth", then "/token", "/revoke", "/v1/userinfo".
  std::string url(const std::string& path = "") const { return server_.url(path); }

  // The only client id the fake knows.
  std::string clientId = "fake-client.apps.googleusercontent.com";
  std::string email = "tech@example.com";
  // The person's answers on the consent page.
  bool refuseConsent = false;           // "Cancel": error=access_denied
  std::set<std::string> uncheckScopes;  // boxes left unticked

  bool refuseRefresh = false;  // every refresh answers invalid_grant

  // True when `authorization` is "Bearer <token>" of a live access token that holds `scope`
  // (any live token when scope is empty).
  bool allows(const std::string& authorization, const std::string& scope = "") const;
  // Access tokens issued so far stop working (as an hour passing would); refresh tokens stay.
  void expireAccessTokens();

  struct Authorization {
    std::map<std::string, std::string> params;  // of the authorize request
  };
  std::vector<Authorization> authorizations;
  std::vector<std::map<std::string, std::string>> tokenRequests;  // form fields
  std::vector<std::string> revoked;                               // tokens sent to revoke
  // The refresh tokens that are still good.
  std::set<std::string> liveRefreshTokens() const;

 private:
  struct Grant {
    std::set<std::string> scopes;
    bool revoked = false;
  };
  struct Code {
    std::string challenge;
    std::string redirectUri;
    int grant = 0;
    bool used = false;
  };
  struct Access {
    int grant = 0;
    bool live = true;
  };
  void handle(SoupServerMessage* msg, const std::string& path);
  void authorize(SoupServerMessage* msg);
  void token(SoupServerMessage* msg);
  std::string issueAccess(int grant);

  std::map<int, Grant> grants_;
  std::map<std::string, Code> codes_;
  std::map<std::string, int> refresh_;  // token -> grant
  std::map<std::string, Access> access_;
  int next_ = 0;
  LocalServer server_;
};

// Form or query text ("a=1&b=2") decoded.
std::map<std::string, std::string> decodeForm(const std::string& text);
// The decoded query of a request.
std::map<std::string, std::string> queryOf(SoupServerMessage* msg);
void respondJson(SoupServerMessage* msg, int status, const std::string& json);

}  // namespace http::testing
