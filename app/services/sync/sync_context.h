// What a sync pass works with: one device's local database, backend client, preference store
// and organization. The app passes its own (current()); tests pass several, one per simulated
// device, in one process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"
#include "platform/prefs/preferences.h"
#include "platform/sqlite/database.h"
#include "platform/supabase/supabase_client.h"

namespace app {

struct SyncContext {
  std::shared_ptr<sqlite::Database> db;
  std::shared_ptr<supabase::SupabaseClient> client;
  std::shared_ptr<prefs::Preferences> prefs;
  // The signed-in user's organization; pulls read only its rows and pushes skip others' rows.
  std::optional<std::string> organizationId;
  // Runs for a pushed job, given its backend id and the push (`landed`); may be empty. It is
  // started beside the push when the job's backend id is known before it, else once the push
  // landed; it acts only after `landed` completes, and not at all when that fails.
  std::function<base::Future<void>(std::int64_t, base::Future<void> landed)> afterJobPushed;

  // The app's own: the open local database, the backend client in force, the preference store
  // and the organization context of the signed-in user.
  static base::Future<SyncContext> current();
};

// Writes of one row run one after another in this process, so two pushes of a row (a screen's
// and the background pass's) never both find it missing and insert it twice.
class RowQueue {
 public:
  static RowQueue& instance();
  base::Future<void> run(const std::string& key, std::function<base::Future<void>()> work);

 private:
  std::map<std::string, base::Future<void>> tails_;
};

// Local values to JSON and back, as the backend's REST interface carries them.
base::Json jsonOf(const sqlite::Value& v);
sqlite::Value valueOf(const base::Json& j);
// The same for a value read in place from a page of rows.
sqlite::Value valueOf(const supabase::JsonView& v);

// Text of a value as ids are read: text as is, numbers in decimal, null as empty.
std::string textOf(const sqlite::Value& v);
std::string trimmed(const std::string& s);

// An id the backend answered: an integer, a number truncated, or decimal text. Anything else is
// no id at all.
std::optional<std::int64_t> usableId(const base::Json& v);
std::optional<std::int64_t> usableId(const supabase::JsonView& v);

// Now, UTC, ISO-8601 with "Z".
std::string nowUtcIso();
std::string utcIsoOfMicros(std::int64_t us);
// Local epoch milliseconds as the backend's time: UTC with "Z", never a local time without zone.
// Other values as they are.
base::Json utcOfMillis(const sqlite::Value& v);
// A backend time in microseconds since the epoch; nothing when it does not parse.
std::optional<std::int64_t> parseMicros(const std::string& text);
// The same for a value read in place: nothing unless it is text that parses.
std::optional<std::int64_t> parseMicros(const supabase::JsonView& v);

// Pulls re-read this much before their bookmark: a change committed a little after a later one
// was read carries the earlier server time.
inline constexpr std::chrono::seconds kBookmarkOverlap{120};

}  // namespace app
