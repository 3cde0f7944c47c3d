/*
 * Builds one ClientCore and hands it to the auth client and the other services, so they share its
 * HTTP session. The core asks the bearer callback for a token, which reads the current session at
 * each call and so follows sign-in and refresh.
 */
#include "platform/supabase/supabase_client.h"

#include "platform/supabase/client_core.h"

namespace supabase {

std::shared_ptr<SupabaseClient> SupabaseClient::create(std::string url, std::string anonKey,
                                                       SupabaseClientOptions options) {
  std::shared_ptr<SupabaseClient> client(new SupabaseClient());
  client->core_ = std::make_shared<ClientCore>(std::move(url), std::move(anonKey),
                                               std::move(options.headers), options.timeLimit);
  client->auth_ = std::make_shared<AuthClient>(client->core_, std::move(options.auth));
  // The callback is stored inside the core, so a strong pointer to the core here would keep it
  // alive forever.
  std::weak_ptr<AuthClient> weakAuth = client->auth_;
  std::weak_ptr<ClientCore> weakCore = client->core_;
  client->core_->bearer = [weakAuth, weakCore]() -> std::string {
    if (auto auth = weakAuth.lock()) {
      if (const auto& s = auth->currentSession(); s && !s->accessToken.empty())
        return s->accessToken;
    }
    auto core = weakCore.lock();
    return core ? core->anonKey : std::string();
  };
  return client;
}

SupabaseClient::~SupabaseClient() {
  dispose();
}

const std::string& SupabaseClient::url() const {
  return core_->url;
}
const std::string& SupabaseClient::anonKey() const {
  return core_->anonKey;
}

RealtimeClient& SupabaseClient::realtime() {
  if (!realtime_) realtime_ = RealtimeClient::create(core_->url, core_->anonKey, auth_);
  return *realtime_;
}

void SupabaseClient::dispose() {
  // The destructor comes here again after an explicit dispose(), so each step must bear repeating.
  if (realtime_) realtime_->disconnect();
  auth_->dispose();
  core_->http.abortAll();
}

}  // namespace supabase
