// Shared pieces of the tests that run against the local backend (label "backend").
#pragma once

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "platform/supabase/supabase_client.h"

namespace supabase::testing {

struct BackendEnv {
  std::string url, anonKey, serviceKey, databaseUrl;
  // nullopt when BALTRUNE_BACKEND_URL is not set (the backend tests then skip).
  static std::optional<BackendEnv> fromEnvironment();
};

// Runs the real main loop until f completes, whatever clock is installed: a test's fake clock
// must not be advanced by waiting for network I/O.
template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

// A unique address per call, so runs never collide on the same database.
std::string uniqueEmail(const std::string& tag);

// SQL run directly on the backend's database as its owner (test set-up only). Throws on error.
base::Json sql(const BackendEnv& env, const std::string& statement,
               const std::vector<std::string>& params = {});

// A new organization owned by the signed-up user of that e-mail (test set-up only); gives its id.
std::string organizationOwnedBy(const BackendEnv& env, const std::string& email,
                                const std::string& name, bool onboarded = false);

// RFC 6238 code (SHA-1, 30 s, 6 digits) for a Base32 secret at a moment.
std::string totpCode(const std::string& base32Secret, std::int64_t unixSeconds);

// Records every auth event of a client.
class EventLog {
 public:
  explicit EventLog(AuthClient& auth);
  std::vector<AuthChangeEvent> events() const;
  const std::vector<AuthState>& states() const { return states_; }

 private:
  std::vector<AuthState> states_;
  base::Subscription sub_;
};

}  // namespace supabase::testing
