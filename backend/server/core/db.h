#pragma once

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"

namespace backend {

// A failed statement, with PostgreSQL's own fields.
class PgError : public std::runtime_error {
 public:
  PgError(std::string sqlstate, std::string message, std::string detail, std::string hint);
  std::string sqlstate, message, detail, hint;
};

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* r) : r_(r, &PQclear) {}
  int rows() const { return r_ ? PQntuples(r_.get()) : 0; }
  int columns() const { return r_ ? PQnfields(r_.get()) : 0; }
  bool isNull(int row, int col) const { return PQgetisnull(r_.get(), row, col); }
  std::string_view text(int row, int col) const {
    return {PQgetvalue(r_.get(), row, col), static_cast<size_t>(PQgetlength(r_.get(), row, col))};
  }
  std::optional<std::string> value(int row, int col) const {
    if (isNull(row, col)) return std::nullopt;
    return std::string(text(row, col));
  }
  int column(const char* name) const { return PQfnumber(r_.get(), name); }
  // Rows changed by an INSERT/UPDATE/DELETE without RETURNING.
  long long affected() const;
  PGresult* raw() const { return r_.get(); }

 private:
  std::shared_ptr<PGresult> r_;
};

using Param = std::optional<std::string>;  // nullopt is SQL NULL

// One libpq connection. Not thread-safe: each worker owns one.
class Db {
 public:
  // Connects; throws PgError ("08001") when the database cannot be reached. Sessions run in UTC.
  explicit Db(const std::string& url);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Text parameters, types inferred by the server. Throws PgError.
  PgResult exec(const std::string& sql, const std::vector<Param>& params = {});
  struct Statement {
    std::string sql;
    std::vector<Param> params;
    // Kept as a prepared statement of this connection, so that the next run of the same text
    // is neither parsed nor planned again.
    bool prepare = false;
    // The role it runs as. Kept statements are kept per role: PostgreSQL checks the right to run
    // an inlined SQL function when it plans, so a plan made for one role must not run for another.
    std::string role;
  };
  // Sends all statements in one round trip (libpq pipeline mode) and returns their results.
  // Unless one of them is BEGIN or COMMIT, they run in one transaction, which commits at the
  // end. When one fails, the later ones are skipped and its PgError is thrown after all are read.
  std::vector<PgResult> pipeline(const std::vector<Statement>& statements);
  // Forgets the prepared statements (after a change that they cannot survive).
  void forgetPrepared();
  // Reconnects when the connection was lost.
  void ensureConnected();
  PGconn* raw() { return conn_; }

 private:
  void checkResult(PGresult* r);

  std::string url_;
  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;  // role, SQL text -> statement name
  std::string preparedKey_;
  unsigned long long preparedCount_ = 0;
};

// Who the request runs as: the verified claims of its token.
struct Caller {
  std::string role;  // "anon", "authenticated" or "service_role"
  base::Json claims = base::Json::object();
  std::string subject;               // the "sub" claim, or "" (anonymous)
  std::string token;                 // the verified token itself, whose payload `claims` is (or "")
  long long statementTimeoutMs = 0;  // the role's statement timeout; 0 leaves the session's
  // The client's network address, which procedures read as "request.client_address" to hold
  // sign-in-free writes to a limit per sender ("" when unknown).
  std::string address;
  // The user's check when authenticate left it to the request's transaction: queryInTransaction
  // and inTransaction run it first, in the same round trip, and it fails the transaction. Its
  // parameters are the user and whether the second factor is checked (userCheckCall).
  std::optional<Db::Statement> userCheck;
  bool anonymous() const { return role == "anon"; }
};

// The user's check as a call in a select list, its two parameters numbered from `first`.
std::string userCheckCall(int first);

// Runs `body` in one transaction. With a caller, the transaction runs as the caller's role with
// "request.jwt.claims" (the whole payload), "request.jwt.claim.<name>" (each top-level claim) and
// "request.client_address" set locally, so row-level security and auth.uid() see them. Commits when
// `body` returns, rolls back and rethrows when it throws.
void inTransaction(Db& db, const Caller* caller, const std::function<void()>& body,
                   const std::string& method = "", const std::string& path = "");

// Like inTransaction with one statement, in a single round trip: the caller's settings and
// `sql` are pipelined as one transaction; both are kept prepared on the connection. Rolls back
// and throws PgError when `sql` fails. A `readOnly` transaction fails any write with 25006.
PgResult queryInTransaction(Db& db, const Caller& caller, const std::string& sql,
                            const std::vector<Param>& params, const std::string& method = "",
                            const std::string& path = "", bool readOnly = false);

// Double-quotes an identifier for SQL.
std::string quoteIdent(std::string_view name);

}  // namespace backend
