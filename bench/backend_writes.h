// What the benches of the app's backend writes share: an owner signed in on the app's client with
// a new organization current, libpq connections (one as the database's owner, one acting as that
// owner the way the backend's workers run a request), and a raw statement's check.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

#include "backend/server/testing/test_backend.h"
#include "bench/main_loop_wait.h"

namespace bench {

struct SignedInOwner {
  std::string organizationId;
  std::string userId;
};

// Signs a new user up on the app's client and makes them owner of a new organization, which the
// auth service holds as current; the row policies then take part in what is measured.
SignedInOwner signInOwner(const backend::testing::BackendEnv& env, const std::string& tag,
                          const std::string& organization);

// A connection as the database's owner; throws when it cannot connect.
PGconn* connect(const backend::testing::BackendEnv& env);
// A connection acting as the user, with the claims and role a request of theirs runs under.
PGconn* connectAs(const backend::testing::BackendEnv& env, const std::string& userId);

// Clears the result; prints the error and throws unless it has the status wanted.
void check(PGresult* res, ExecStatusType want);
// The first value of the query's first row; prints the error and throws when it fails.
std::string scalar(PGconn* pg, const std::string& query);
// The rows of a query read whole, as a caller that uses them would: every value touched, and of
// each row the `shown` columns joined by " · ". Prints the error and throws when it fails.
std::vector<std::string> rowTexts(PGconn* pg, const std::string& query,
                                  const std::vector<std::string>& shown);

// The statements (one or several, ";"-separated) sent in one round trip and every value of every
// result touched; gives the number of rows. Throws with the error when one fails.
std::size_t readEveryValue(PGconn* pg, const std::string& statements);

// "{a,b,...}": a PostgreSQL array literal of the values.
std::string arrayOf(const std::vector<std::string>& values);

// "($1, $2, <row 0's values>), (...)": a multi-row VALUES list of `rows` rows after two shared
// parameters, each row's values written by `row` from the numbers of its parameters
// ($3 onwards, `perRow` of them a row).
template <typename Row>
std::string valuesRows(int rows, int perRow, Row row) {
  std::string out;
  for (int i = 0; i < rows; ++i) {
    auto at = [&](int n) { return "$" + std::to_string(i * perRow + n + 2); };
    out += std::string(i ? ", " : "") + "(" + row(i, at) + ")";
  }
  return out;
}

// The environment of the local backend, or none after saying that it is not running.
std::optional<backend::testing::BackendEnv> backendEnvOrSay();

}  // namespace bench
