#pragma once

// An outside sign-in provider for tests: the authorization-code flow on 127.0.0.1, served on the
// test's main loop (so the requests that reach it must be sent asynchronously).
#include <map>
#include <string>

#include "platform/http/testing/local_server.h"

namespace backend::testing {

class FakeProvider {
 public:
  FakeProvider();

  // The server settings that make `provider` (one of auth-external-providers) this one.
  std::map<std::string, std::string> settingsFor(const std::string& provider) const;

  // Who signs in at the next visit of the sign-in page; an empty address: the person declines.
  void signInAs(std::string email, bool verified = true) {
    email_ = std::move(email);
    verified_ = verified;
  }

  std::string url(const std::string& path = "") const { return server_.url(path); }
  // The query of the latest visit of the sign-in page.
  const std::map<std::string, std::string>& lastAuthorize() const { return lastAuthorize_; }

  static constexpr const char* kClientId = "baltrune-test-client";
  static constexpr const char* kClientSecret = "baltrune-test-secret";

 private:
  void handle(SoupServerMessage* msg, const std::string& path);

  std::string email_;
  bool verified_ = true;
  std::map<std::string, std::string> lastAuthorize_;
  std::map<std::string, std::string> codes_;   // code -> email, spent when traded
  std::map<std::string, std::string> tokens_;  // access token -> email
  int next_ = 0;
  std::map<std::string, bool> verifiedOf_;
  http::testing::LocalServer server_;
};

}  // namespace backend::testing
