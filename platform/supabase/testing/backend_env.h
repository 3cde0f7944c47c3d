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
  // A second server on the same database and keys whose row cap is rowCap rows (a few), so a
  // test shows a read going past the cap with a handful of rows; empty where none was started.
  std::string rowCapUrl;
  int rowCap = 0;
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

// Gives a member of the organization that role and a new group with these stored area levels and
// capabilities (JSON texts; no areas: no group, no capabilities: null); gives the group's id, or
// "" without one (test set-up only).
std::string regroupMember(const BackendEnv& env, const std::string& organizationId,
                          const std::string& userId, const std::string& role, const char* areas,
                          const char* capabilities = nullptr);

// RFC 6238 code (SHA-1, 30 s, 6 digits) for a Base32 secret at a moment.
std::string totpCode(const std::string& base32Secret, std::int64_t unixSeconds);

// While it lives, each write of `events` ("insert", "update", "insert or update") to `table` whose
// new row meets `condition` (a trigger's WHEN, on `new`) waits `seconds` first, so that a test sees
// its busy state however fast the backend answers. Tests share the database: the condition must
// pick only rows of the test's own organization. Removed when destroyed, also after a failure.
class SlowedWrites {
 public:
  SlowedWrites(const BackendEnv& env, std::string table, const std::string& events,
               const std::string& condition, double seconds = 0.5);
  ~SlowedWrites();
  SlowedWrites(const SlowedWrites&) = delete;
  SlowedWrites& operator=(const SlowedWrites&) = delete;

 private:
  const BackendEnv& env_;
  std::string table_, name_;
};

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
