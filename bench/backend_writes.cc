/*
 * Gives the benches a signed-up owner and raw libpq access to the same database. signInOwner comes
 * first where a bench acts as that user, because connectAs puts the returned user id into the
 * session's claims. Results go through check, which frees them whatever their status, so the
 * reading helpers call it only on their failing path and clear the result themselves on success. A
 * returned connection belongs to the caller, and a failed statement surfaces as
 * std::runtime_error.
 */
#include "bench/backend_writes.h"

#include <cstdio>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "backend/server/core/db.h"
#include "base/json.h"

namespace bench {

SignedInOwner signInOwner(const backend::testing::BackendEnv& env, const std::string& tag,
                          const std::string& organization) {
  // The app's client has to point at this backend before client() is asked for the sign-up.
  app::SupaLoom::reinitialize(env.anonKey, env.url);
  const std::string email = backend::testing::uniqueId(tag) + "@bench.local";
  const auto signedUp =
      wait(app::SupaLoom::client()->auth().signUp(email, "a long enough password 1"));
  if (!signedUp.session) throw std::runtime_error("sign-up failed");
  backend::Db db(env.databaseUrl);
  SignedInOwner owner{backend::testing::createOrganization(db, organization),
                      signedUp.session->user.id};
  backend::testing::addMember(db, owner.organizationId, owner.userId, "owner");
  // Set after the membership is stored, so this organization is not current before its user
  // belongs to it.
  app::AuthService::instance().setOrganizationContext(
      app::OrganizationContext{.organizationId = owner.organizationId, .role = "owner"});
  return owner;
}

PGconn* connect(const backend::testing::BackendEnv& env) {
  PGconn* pg = PQconnectdb(env.databaseUrl.c_str());
  if (PQstatus(pg) != CONNECTION_OK) {
    // libpq hands back a connection object even when connecting failed, and it has to be finished
    // before the throw.
    PQfinish(pg);
    throw std::runtime_error("libpq connect failed");
  }
  return pg;
}

PGconn* connectAs(const backend::testing::BackendEnv& env, const std::string& userId) {
  PGconn* pg = connect(env);
  const std::string claims = base::Json{{"sub", userId}, {"role", "authenticated"}}.dump();
  const char* params[] = {claims.c_str(), userId.c_str()};
  // The false arguments make both settings last for the session; with true they would end with
  // this statement's own transaction, and later queries would run without claims.
  check(PQexecParams(pg,
                     "select set_config('request.jwt.claims', $1, false), "
                     "set_config('request.jwt.claim.sub', $2, false)",
                     2, nullptr, params, nullptr, nullptr, 0),
        PGRES_TUPLES_OK);
  check(PQexec(pg, "set role authenticated"), PGRES_COMMAND_OK);
  return pg;
}

void check(PGresult* res, ExecStatusType want) {
  const bool ok = PQresultStatus(res) == want;
  // The message lives inside the result, so it is printed before PQclear, and the throw waits
  // until the result is freed.
  if (!ok) std::fprintf(stderr, "%s", PQresultErrorMessage(res));
  PQclear(res);
  if (!ok) throw std::runtime_error("raw statement failed");
}

std::string scalar(PGconn* pg, const std::string& query) {
  PGresult* res = PQexec(pg, query.c_str());
  if (PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) < 1) {
    // With a wrong status this call prints, frees and throws. With the right status but no row it
    // only frees the result, and the next line throws.
    check(res, PGRES_TUPLES_OK);
    throw std::runtime_error("raw query answered no row");
  }
  // Copied out before PQclear frees the text; an SQL NULL arrives as an empty string.
  std::string out = PQgetvalue(res, 0, 0);
  PQclear(res);
  return out;
}

std::vector<std::string> rowTexts(PGconn* pg, const std::string& query,
                                  const std::vector<std::string>& shown) {
  PGresult* res = PQexec(pg, query.c_str());
  if (PQresultStatus(res) != PGRES_TUPLES_OK) {
    check(res, PGRES_TUPLES_OK);
    throw std::runtime_error("raw query failed");
  }
  const int n = PQntuples(res), columns = PQnfields(res);
  std::vector<int> at;
  // Column numbers are looked up once for all rows. Each name must be a column of the query, since
  // PQfnumber answers -1 for an unknown one.
  for (const auto& name : shown) at.push_back(PQfnumber(res, name.c_str()));
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(n));
  // Volatile, so that the compiler cannot drop the reads whose cost is being measured.
  volatile std::size_t touched = 0;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < columns; ++c) touched = touched + PQgetlength(res, r, c);
    std::string text;
    for (std::size_t i = 0; i < at.size(); ++i) {
      if (i) text += " · ";
      text += PQgetvalue(res, r, at[i]);
    }
    rows.push_back(std::move(text));
  }
  PQclear(res);
  return rows;
}

std::size_t readEveryValue(PGconn* pg, const std::string& statements) {
  if (!PQsendQuery(pg, statements.c_str())) throw std::runtime_error(PQerrorMessage(pg));
  std::size_t rows = 0;
  std::string error;
  volatile std::size_t touched = 0;
  // libpq takes no new command until PQgetResult has answered null, so an error is remembered and
  // thrown only after the loop has drained every result.
  while (PGresult* res = PQgetResult(pg)) {
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      // The first message wins. A statement that succeeds without returning rows also lands here,
      // but its message is empty, so it adds no rows and causes no throw.
      if (error.empty()) error = PQresultErrorMessage(res);
    } else {
      const int n = PQntuples(res), columns = PQnfields(res);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < columns; ++c) touched = touched + PQgetlength(res, r, c);
      rows += static_cast<std::size_t>(n);
    }
    PQclear(res);
  }
  if (!error.empty()) throw std::runtime_error(error);
  return rows;
}

std::string arrayOf(const std::vector<std::string>& values) {
  std::string out = "{";
  // Values are joined without quoting, so they must be plain ones such as ids, free of commas,
  // braces, quotes and backslashes. Two values a and b give {a,b}; none give {}.
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
  return out + "}";
}

std::optional<backend::testing::BackendEnv> backendEnvOrSay() {
  auto env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) std::printf("BALTRUNE_BACKEND_URL is not set: start the local backend first\n");
  return env;
}

}  // namespace bench
