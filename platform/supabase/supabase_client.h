// The client of the backend's HTTP API: REST tables and procedures, auth, storage and server
// functions, all over one HTTP session. Every request carries "apikey", the bearer token (the
// session's, else the anonymous key) and the global headers ("X-Client-Info: baltrune").
#pragma once

#include <memory>
#include <string>

#include "base/json.h"
#include "platform/http/http_client.h"
#include "platform/supabase/auth.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/functions.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/realtime.h"
#include "platform/supabase/storage.h"

namespace supabase {

struct SupabaseClientOptions {
  http::Headers headers = {{"X-Client-Info", "baltrune"}};
  AuthOptions auth;
  base::Duration timeLimit = std::chrono::seconds(20);
};

class SupabaseClient {
 public:
  static std::shared_ptr<SupabaseClient> create(std::string url, std::string anonKey,
                                                SupabaseClientOptions options = {});
  ~SupabaseClient();
  SupabaseClient(const SupabaseClient&) = delete;
  SupabaseClient& operator=(const SupabaseClient&) = delete;

  PostgrestQuery from(const std::string& table) const { return PostgrestQuery(core_, table); }
  // A remote procedure whose result may be filtered like a table read.
  PostgrestQuery rpcQuery(const std::string& function,
                          base::Json params = base::Json::object()) const {
    return PostgrestQuery::rpc(core_, function, std::move(params));
  }
  // Whatever JSON the procedure answers (a number, text, an object, rows...).
  base::Future<base::Json> rpc(const std::string& function,
                               base::Json params = base::Json::object()) const {
    return rpcQuery(function, std::move(params)).execute();
  }

  AuthClient& auth() const { return *auth_; }
  // The realtime channels of this client, made on first use (no socket before); the token
  // follows this client's session.
  RealtimeClient& realtime();
  std::shared_ptr<AuthClient> authPtr() const { return auth_; }
  StorageClient storage() const { return StorageClient(core_); }
  FunctionsClient functions() const { return FunctionsClient(core_); }

  const std::string& url() const;
  const std::string& anonKey() const;

  // Stops the refresh timer and the auth stream, aborts requests in flight (they fail) and closes
  // the realtime channels.
  void dispose();

 private:
  SupabaseClient() = default;
  std::shared_ptr<ClientCore> core_;
  std::shared_ptr<AuthClient> auth_;
  std::shared_ptr<RealtimeClient> realtime_;
};

}  // namespace supabase
