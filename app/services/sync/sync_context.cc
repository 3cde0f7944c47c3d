/*
 * Builds the context a sync pass works with, keeps the writes of one row in line, and turns values
 * between SQLite, JSON and the backend's answers. current() initializes the database before
 * fetching it and makes the push hook last, from a context that already holds the other fields.
 * RowQueue makes each run for a key wait for the one before it. The converters share no state; an
 * id or time that cannot be read comes back as nothing, not as a default.
 */
#include "app/services/sync/sync_context.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "base/time.h"

namespace app {

base::Future<SyncContext> SyncContext::current() {
  co_await SQLiteManager::instance().initialize();
  SyncContext ctx;
  ctx.db = SQLiteManager::database();
  ctx.client = SupaLoom::client();
  ctx.prefs = co_await prefs::Preferences::getInstance();
  const auto& org = AuthService::instance().organizationContext();
  if (org && !trimmed(org->organizationId).empty())
    ctx.organizationId = trimmed(org->organizationId);
  ctx.afterJobPushed = TechnicianRosterService::afterPushHook(ctx);
  co_return ctx;
}

RowQueue& RowQueue::instance() {
  static RowQueue queue;
  return queue;
}

// Runs A, B and C of one key form a chain: B waits for A's future and C for B's. Nothing is
// awaited between reading the tail and replacing it, so callers on one thread cannot take the same
// predecessor.
base::Future<void> RowQueue::run(const std::string& key, std::function<base::Future<void>()> work) {
  base::Future<void> previous = tails_[key];
  auto done = std::make_shared<base::Completer<void>>();
  base::Future<void> mine = done->future();
  tails_[key] = mine;
  if (previous.valid()) {
    try {
      co_await previous;
    } catch (...) {
      // The previous write's failure is its caller's; this one runs regardless.
    }
  }
  std::exception_ptr failure;
  try {
    co_await work();
  } catch (...) {
    failure = std::current_exception();
  }
  // Completed after a failure too, else later writes of this key would wait forever. The failure
  // goes to this run's own caller below.
  done->complete();
  auto it = tails_.find(key);
  // Only the last run clears the entry; erasing a later run's future would let the next caller
  // start beside it.
  if (it != tails_.end() && it->second.sameAs(mine)) tails_.erase(it);
  if (failure) std::rethrow_exception(failure);
}

base::Json jsonOf(const sqlite::Value& v) {
  if (v.isInteger()) return v.asInteger();
  if (v.isReal()) return v.asReal();
  if (v.isText()) return v.asText();
  return nullptr;
}

// SQLite has no boolean, so true becomes 1; arrays and objects are kept as their JSON text.
sqlite::Value valueOf(const base::Json& j) {
  if (j.is_boolean()) return sqlite::Value(j.get<bool>() ? 1 : 0);
  if (j.is_number_integer() || j.is_number_unsigned()) return sqlite::Value(j.get<std::int64_t>());
  if (j.is_number_float()) return sqlite::Value(j.get<double>());
  if (j.is_string()) return sqlite::Value(j.get<std::string>());
  if (j.is_null()) return sqlite::Value();
  return sqlite::Value(j.dump());
}

sqlite::Value valueOf(const supabase::JsonView& v) {
  using Kind = supabase::JsonView::Kind;
  switch (v.kind()) {
    case Kind::kNull:
      return {};
    case Kind::kBool:
      return v.boolean() ? 1 : 0;
    case Kind::kInteger:
      return static_cast<long long>(v.integer());
    case Kind::kUnsigned:
      return static_cast<long long>(v.unsignedInteger());
    case Kind::kReal:
      return v.real();
    case Kind::kString:
      return v.string();
    case Kind::kArray:
    case Kind::kObject:
      break;
  }
  return v.toJson().dump();
}

std::string textOf(const sqlite::Value& v) {
  if (v.isText()) return v.asText();
  if (v.isInteger()) return std::to_string(v.asInteger());
  if (v.isReal()) {
    double d = v.asReal();
    // An id stored as 7.0 reads "7", not "7.000000". Below 9e15 a double still holds whole numbers
    // exactly and the cast stays in range.
    if (std::floor(d) == d && std::fabs(d) < 9e15) return std::to_string(static_cast<long long>(d));
    return std::to_string(d);
  }
  return "";
}

std::string trimmed(const std::string& s) {
  // The cast keeps isspace defined for bytes above 127; blank text ends with b equal to e and
  // gives "".
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

namespace {

std::optional<std::int64_t> idOfNumber(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

std::optional<std::int64_t> idOfText(const std::string& text) {
  const std::string t = trimmed(text);
  // Eighteen characters always fit 64 bits, so stoll below cannot overflow.
  if (t.empty() || t.size() > 18) return std::nullopt;
  std::size_t i = (t[0] == '-') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  for (; i < t.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
  return std::stoll(t);
}

}  // namespace

std::optional<std::int64_t> usableId(const base::Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_float()) return idOfNumber(v.get<double>());
  if (v.is_string()) return idOfText(v.get<std::string>());
  return std::nullopt;
}

std::optional<std::int64_t> usableId(const supabase::JsonView& v) {
  using Kind = supabase::JsonView::Kind;
  switch (v.kind()) {
    case Kind::kInteger:
      return v.integer();
    case Kind::kUnsigned:
      return static_cast<std::int64_t>(v.unsignedInteger());
    case Kind::kReal:
      return idOfNumber(v.real());
    case Kind::kString:
      return idOfText(std::string(v.string()));
    default:
      return std::nullopt;
  }
}

std::string utcIsoOfMicros(std::int64_t us) {
  return base::DateTime::fromMicrosecondsSinceEpoch(us, true).toIso8601String();
}

std::string nowUtcIso() {
  return base::DateTime::now().toUtc().toIso8601String();
}

base::Json utcOfMillis(const sqlite::Value& v) {
  // Milliseconds to microseconds: 1500 becomes 1500000.
  if (v.isInteger()) return utcIsoOfMicros(v.asInteger() * 1000);
  return jsonOf(v);
}

std::optional<std::int64_t> parseMicros(const std::string& text) {
  auto d = base::DateTime::tryParse(trimmed(text));
  if (!d) return std::nullopt;
  return d->microsecondsSinceEpoch();
}

std::optional<std::int64_t> parseMicros(const supabase::JsonView& v) {
  if (!v.isString()) return std::nullopt;
  return parseMicros(std::string(v.string()));
}

}  // namespace app
