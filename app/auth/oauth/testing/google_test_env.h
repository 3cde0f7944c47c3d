// What a test of Google sign-in needs: the web-view double as the browser, the fake OAuth
// server behind every Google sign-in address, an in-memory secure store and a client id the
// fake knows.
#pragma once

#include <cstdlib>
#include <memory>

#include "app/auth/oauth/google_sign_in.h"
#include "app/auth/oauth/testing/browsing_web_view.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/config/app_config.h"
#include "engine/channels/message_hub.h"
#include "platform/http/testing/fake_google_oauth.h"

namespace app::testing {

class GoogleTestEnv {
 public:
  GoogleTestEnv() {
    ui::setAppEndpoint(&hub.app());
    setenv("BALTRUNE_GOOGLE_ACCOUNTS_URL", oauth.url().c_str(), 1);
    setenv("BALTRUNE_GOOGLE_OAUTH2_URL", oauth.url().c_str(), 1);
    setenv("BALTRUNE_GOOGLE_OPENID_URL", oauth.url().c_str(), 1);
    AppConfig::overrideGoogleWebClientId(oauth.clientId);
    GoogleSignIn::setStorage(store);
  }
  ~GoogleTestEnv() {
    GoogleSignIn::setStorage(nullptr);
    AppConfig::overrideGoogleWebClientId(std::nullopt);
    for (const char* name : {"BALTRUNE_GOOGLE_ACCOUNTS_URL", "BALTRUNE_GOOGLE_OAUTH2_URL",
                             "BALTRUNE_GOOGLE_OPENID_URL"}) {
      unsetenv(name);
    }
    ui::setAppEndpoint(nullptr);
  }
  GoogleTestEnv(const GoogleTestEnv&) = delete;
  GoogleTestEnv& operator=(const GoogleTestEnv&) = delete;

  ui::MessageHub hub;
  BrowsingWebView webView{hub};
  http::testing::FakeGoogleOAuth oauth;
  std::shared_ptr<InMemorySecureStorage> store = std::make_shared<InMemorySecureStorage>();
};

}  // namespace app::testing
