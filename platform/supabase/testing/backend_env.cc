/*
 * Gives backend tests their settings, direct database access, one-time codes, slowed writes and a
 * record of auth events. The set-up helpers all go through sql(), which opens and closes a
 * connection per call, so no transaction or session setting carries over from one call to the
 * next. Test processes share the database, hence the unique names and the retry after a deadlock.
 */
#include "platform/supabase/testing/backend_env.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <utility>
#include <stdexcept>

namespace supabase::testing {

std::optional<BackendEnv> BackendEnv::fromEnvironment() {
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  BackendEnv env{get("BALTRUNE_BACKEND_URL"), get("BALTRUNE_ANON_KEY"), get("BALTRUNE_SERVICE_KEY"),
                 get("BALTRUNE_DATABASE_URL")};
  // Only the URL decides whether there is a backend; the other settings may come back empty. An
  // unset variable reads as "", since a std::string must not be built from null.
  if (env.url.empty()) return std::nullopt;
  env.rowCapUrl = get("BALTRUNE_ROWCAP_BACKEND_URL");
  if (!env.rowCapUrl.empty()) env.rowCap = std::atoi(get("BALTRUNE_ROWCAP_ROWS").c_str());
  return env;
}

std::string uniqueEmail(const std::string& tag) {
  // Each test runs in a process of its own, many at once: the time and a counter of this process
  // alone can repeat in another, the process id cannot.
  static std::atomic<int> n{0};
  return "sc-" + tag + "-" + std::to_string(g_get_real_time()) + "-" + std::to_string(getpid()) +
         "-" + std::to_string(++n) + "@example.com";
}

// Values come back in text form, so a count of 3 is the JSON string "3" and SQL NULL is JSON null.
// A statement that returns no rows gives an empty array.
base::Json sql(const BackendEnv& env, const std::string& statement,
               const std::vector<std::string>& params) {
  PGconn* conn = PQconnectdb(env.databaseUrl.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it. PQfinish is
    // needed after a failed connect too.
    std::string error = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("test database: " + error);
  }
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  // Many test processes share the database and some change tables' policies as they run; the
  // server may pick one statement to break a deadlock, and that statement is simply run again.
  PGresult* res = nullptr;
  for (int attempt = 0;; ++attempt) {
    // No parameter types are given, so the server infers them; statements add casts such as
    // $3::boolean where the text must become another type.
    res = PQexecParams(conn, statement.c_str(), static_cast<int>(values.size()), nullptr,
                       values.data(), nullptr, nullptr, 0);
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    // At most five runs, attempts 0 to 4. On success state is null and the loop ends; the last
    // result stays uncleared for the check below.
    if (attempt >= 4 || !state || std::string(state) != "40P01") break;
    PQclear(res);
  }
  const auto status = PQresultStatus(res);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    std::string error = PQresultErrorMessage(res);
    PQclear(res);
    PQfinish(conn);
    throw std::runtime_error("test SQL failed: " + error);
  }
  base::Json rows = base::Json::array();
  for (int r = 0; r < PQntuples(res); ++r) {
    base::Json row = base::Json::object();
    for (int c = 0; c < PQnfields(res); ++c)
      row[PQfname(res, c)] =
          PQgetisnull(res, r, c) ? base::Json() : base::Json(std::string(PQgetvalue(res, r, c)));
    rows.push_back(row);
  }
  PQclear(res);
  PQfinish(conn);
  return rows;
}

std::string organizationOwnedBy(const BackendEnv& env, const std::string& email,
                                const std::string& name, bool onboarded) {
  // One statement makes both rows, so they appear together or not at all. PostgreSQL runs the
  // insert in m although the final select never reads it. With no user of that e-mail, m inserts
  // nothing and the organization's id is still returned.
  return sql(env,
             "with o as (insert into public.organizations (name, onboarding_completed_at) "
             "values ($2, case when $3::boolean then now() end) returning id), "
             "m as (insert into public.organization_members (organization_id, user_id, role) "
             "select o.id, u.id, 'owner' from o, auth.users u where u.email = $1) "
             "select id::text as id from o",
             {email, name, onboarded ? "true" : "false"})
      .at(0)
      .at("id")
      .get<std::string>();
}

std::string regroupMember(const BackendEnv& env, const std::string& organizationId,
                          const std::string& userId, const std::string& role, const char* areas,
                          const char* capabilities) {
  std::string group;
  // Null areas leave group as "", which nullif turns into NULL in the update, so the member loses
  // any earlier group. The group is inserted first because the update refers to its id.
  if (areas)
    group = sql(env,
                "insert into public.permission_groups (organization_id, name, area_permissions, "
                "capabilities) values ($1::uuid, 'Group ' || gen_random_uuid(), $2::jsonb, "
                "nullif($3, '')::jsonb) returning id::text as id",
                {organizationId, areas, capabilities ? capabilities : ""})
                .at(0)
                .at("id")
                .get<std::string>();
  sql(env,
      "update public.organization_members set role = $3, permission_group_id = nullif($4, "
      "'')::uuid where organization_id = $1::uuid and user_id = $2::uuid",
      {organizationId, userId, role, group});
  return group;
}

std::string totpCode(const std::string& base32Secret, std::int64_t unixSeconds) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string key;
  int bits = 0, value = 0;
  for (char c : base32Secret) {
    auto pos = alphabet.find(static_cast<char>(g_ascii_toupper(c)));
    // Characters outside the alphabet, such as spaces and "=" padding, are skipped.
    if (pos == std::string::npos) continue;
    value = (value << 5) | static_cast<int>(pos);
    bits += 5;
    if (bits >= 8) {
      // The oldest eight unread bits form the next byte. For "MZ", 12 and 25 give value 409 with
      // 10 bits; 409 >> 2 is 102, the byte "f", and 2 bits remain. Fewer than 8 bits left at the
      // end are dropped.
      key += static_cast<char>((value >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  std::uint64_t counter = static_cast<std::uint64_t>(unixSeconds / 30);
  unsigned char msg[8];
  // The counter is written most significant byte first: second 59 gives counter 1, so seven zero
  // bytes and then 1.
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(counter & 0xff);
    counter >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, sizeof msg, mac, &len);
  const int offset = mac[len - 1] & 0x0f;
  // The offset is 0 to 15, so the four bytes end at index 18 at the latest, within the 20 of
  // SHA-1. Masking the top bit keeps the number within 31 bits.
  const std::uint32_t binary = ((mac[offset] & 0x7f) << 24) | (mac[offset + 1] << 16) |
                               (mac[offset + 2] << 8) | mac[offset + 3];
  std::string code = std::to_string(binary % 1000000);
  // The remainder has at most six digits, so the padding count cannot go below zero: 42 becomes
  // "000042".
  return std::string(6 - code.size(), '0') + code;
}

SlowedWrites::SlowedWrites(const BackendEnv& env, std::string table, const std::string& events,
                           const std::string& condition, double seconds)
    : env_(env), table_(std::move(table)) {
  static std::atomic<int> n{0};
  // The time too: a process that crashed may have left one behind under the same process id.
  name_ = "test_slow_" + std::to_string(getpid()) + "_" + std::to_string(g_get_real_time()) + "_" +
          std::to_string(++n);
  // A BEFORE row trigger must return new for the write to go on; returning null would skip the
  // row.
  sql(env_, "create function public." + name_ +
                "() returns trigger language plpgsql as $$ begin perform pg_sleep(" +
                std::to_string(seconds) + "); return new; end $$");
  try {
    sql(env_, "create trigger " + name_ + " before " + events + " on " + table_ +
                  " for each row when (" + condition + ") execute function public." + name_ + "()");
  } catch (...) {
    // A constructor that throws gets no destructor call, so the function already created is
    // dropped here.
    sql(env_, "drop function public." + name_ + "()");
    throw;
  }
}

SlowedWrites::~SlowedWrites() {
  try {
    // The trigger goes first, as PostgreSQL refuses to drop a function that a trigger still uses.
    // Errors become test failures because an exception leaving a destructor would end the process.
    // env_ is a reference, so the BackendEnv must outlive this object.
    sql(env_, "drop trigger if exists " + name_ + " on " + table_);
    sql(env_, "drop function if exists public." + name_ + "()");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "could not remove the slowed writes " << name_ << ": " << e.what();
  }
}

EventLog::EventLog(AuthClient& auth) {
  // The listener captures this, so the log must stay at the same address while it is subscribed.
  sub_ = auth.onAuthStateChange().listen([this](const AuthState& s) { states_.push_back(s); });
}

std::vector<AuthChangeEvent> EventLog::events() const {
  std::vector<AuthChangeEvent> out;
  for (const auto& s : states_) out.push_back(s.event);
  return out;
}

}  // namespace supabase::testing
