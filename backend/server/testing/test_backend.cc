/*
 * Gives backend tests their settings, a blocking HTTP client, signed tokens and seed rows. A test
 * reads BackendEnv, loads the fixture, creates users and organizations over a database connection,
 * and sends requests with the minted tokens, which are signed with the secret from the
 * environment. The seeding helpers work in whatever transaction the connection has open, so the
 * server sees their rows only once they are committed. applyRestFixture begins and commits by
 * itself and belongs outside a transaction.
 */
#include "backend/server/testing/test_backend.h"

#include <libsoup/soup.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "backend/server/core/jwt.h"
#include "backend/server/testing/row_factory.h"
#include "base/testing/build_paths.h"

namespace backend::testing {

// An unset variable counts as an empty one. The two API keys may be empty, but without the URL,
// the database or the secret there is no environment.
std::optional<BackendEnv> BackendEnv::fromEnvironment() {
  auto get = [](const char* n) -> std::string {
    const char* v = std::getenv(n);
    return v ? v : "";
  };
  BackendEnv e{get("BALTRUNE_BACKEND_URL"), get("BALTRUNE_ANON_KEY"), get("BALTRUNE_SERVICE_KEY"),
               get("BALTRUNE_DATABASE_URL"), get("BALTRUNE_JWT_SECRET")};
  if (e.url.empty() || e.databaseUrl.empty() || e.jwtSecret.empty()) return std::nullopt;
  return e;
}

// Parses without exceptions: a body that is not JSON, such as a transport error message, gives a
// null value.
base::Json HttpResult::json() const {
  auto j = base::Json::parse(body, nullptr, false);
  return j.is_discarded() ? base::Json() : j;
}

// The name must be in lower case, as send stores it. A missing header and an empty one both give
// "".
std::string HttpResult::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? "" : it->second;
}

// The timeout is in seconds and keeps a silent server from hanging a test.
HttpClient::HttpClient(std::string baseUrl)
    : base_(std::move(baseUrl)), session_(soup_session_new_with_options("timeout", 30, nullptr)) {}

HttpClient::~HttpClient() {
  g_object_unref(static_cast<SoupSession*>(session_));
}

// Blocks until the reply is complete. HTTP errors such as 409 are ordinary results; only a
// transport failure puts the error message in body and leaves status unset.
HttpResult HttpClient::send(const std::string& method, const std::string& path,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& body) {
  HttpResult result;
  SoupMessage* msg = soup_message_new(method.c_str(), (base_ + path).c_str());
  // libsoup returns null for a URL it cannot parse.
  if (!msg) return result;
  auto* h = soup_message_get_request_headers(msg);
  std::string contentType = "application/json";
  for (const auto& [k, v] : headers) {
    // Held back because setting the body also sets this header. A request without a body therefore
    // sends no content type.
    if (g_ascii_strcasecmp(k.c_str(), "content-type") == 0)
      contentType = v;
    else
      soup_message_headers_append(h, k.c_str(), v.c_str());
  }
  if (!body.empty()) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg, contentType.c_str(), bytes);
    // The message keeps its own reference to the bytes.
    g_bytes_unref(bytes);
  }
  GError* error = nullptr;
  GBytes* reply =
      soup_session_send_and_read(static_cast<SoupSession*>(session_), msg, nullptr, &error);
  if (error) {
    result.body = error->message;
    g_error_free(error);
  } else {
    result.status = static_cast<int>(soup_message_get_status(msg));
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(reply, &size));
    // GLib may give a null pointer for an empty reply, and body then stays empty.
    if (data) result.body.assign(data, size);
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, soup_message_get_response_headers(msg));
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      std::string key = name;
      for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
      // When a header is repeated, the last value wins.
      result.headers[key] = value;
    }
  }
  if (reply) g_bytes_unref(reply);
  g_object_unref(msg);
  return result;
}

// Escapes all but unreserved characters, so "a b&c" becomes "a%20b%26c" and can stand as one query
// value.
std::string encode(const std::string& value) {
  char* e = g_uri_escape_string(value.c_str(), nullptr, FALSE);
  std::string out = e;
  g_free(e);
  return out;
}

std::string mintToken(const BackendEnv& env, const std::string& role, const std::string& subject,
                      long long seconds, const base::Json& extra) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // The extra claims go in first, so role, iat and exp overwrite them, as does a subject that is
  // not empty. An aal given in extra is kept. A negative number of seconds makes a token that has
  // already expired.
  base::Json claims = extra.is_object() ? extra : base::Json::object();
  claims["role"] = role;
  claims["iat"] = now;
  claims["exp"] = now + seconds;
  if (!subject.empty()) claims["sub"] = subject;
  if (!claims.contains("aal")) claims["aal"] = "aal1";
  return jwt::sign(claims, env.jwtSecret);
}

std::string uniqueId(const std::string& prefix) {
  // One generator per thread, so no lock is needed.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream s;
  s << prefix << std::hex << rng();
  return s.str();
}

std::string randomUuid() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t a = rng(), b = rng();
  // Sets the version digit to 4 and the top two bits of b to 10, as a random UUID requires. A
  // third group of abcd becomes 4bcd, and a fourth of ffff becomes bfff.
  a = (a & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
  b = (b & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
  // The text takes 36 characters and a terminator.
  char buf[40];
  std::snprintf(
      buf, sizeof buf, "%08llx-%04llx-%04llx-%04llx-%012llx",
      static_cast<unsigned long long>(a >> 32), static_cast<unsigned long long>((a >> 16) & 0xffff),
      static_cast<unsigned long long>(a & 0xffff), static_cast<unsigned long long>(b >> 48),
      static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return buf;
}

TestUser createUser(Db& db, const BackendEnv& env) {
  TestUser u;
  u.id = randomUuid();
  u.email = uniqueId("user") + "@example.test";
  // Without an auth.users table the user exists only through the token's claims. The token lasts
  // one hour.
  if (db.exec("select to_regclass('auth.users') is not null").text(0, 0) == "t") {
    RowFactory factory(db);
    factory.insert("auth", "users", {{"id", u.id}, {"email", u.email}});
  }
  u.token = mintToken(env, "authenticated", u.id, 3600, {{"email", u.email}});
  return u;
}

std::string createOrganization(Db& db, const std::string& name) {
  auto r = db.exec("insert into public.organizations (name) values ($1) returning id", {name});
  return std::string(r.text(0, 0));
}

// Adding a member again changes the role instead of failing.
void addMember(Db& db, const std::string& org, const std::string& user, const std::string& role) {
  db.exec(
      "insert into public.organization_members (organization_id, user_id, role) "
      "values ($1, $2, $3) on conflict (organization_id, user_id) do update set role = "
      "excluded.role",
      {org, user, role});
}

void applyRestFixture(Db& db, const BackendEnv& env) {
  std::ifstream f(base::testing::sourcePath("backend/server/testing/rest_fixture.sql"));
  std::stringstream sql;
  sql << f.rdbuf();
  db.exec("begin");
  // Makes test processes that start together take turns, so only one finds the fixture absent and
  // loads it. The commit releases the lock.
  db.exec("select pg_advisory_xact_lock(727002)");
  // This one function stands for the whole fixture: a database that has it does not get later
  // changes to the SQL file.
  bool present =
      db.exec("select to_regprocedure('public.rt_public_echo(text)') is not null").text(0, 0) ==
      "t";
  if (!present) {
    db.exec(sql.str());
    // PostgreSQL delivers the notice at commit, when the new tables are visible to the server.
    db.exec("notify pgrst, 'reload schema'");
  }
  db.exec("commit");
  // Wait until the server's catalog has the tables.
  HttpClient http(env.url);
  // Tries up to 100 times with 50 ms between, about 5 seconds plus the requests, and returns
  // normally even if the function never answers.
  for (int i = 0; i < 100; ++i) {
    auto r = http.send("GET", "/rest/v1/rpc/rt_add?a=1", {{"apikey", env.serviceKey}});
    if (r.status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace backend::testing
