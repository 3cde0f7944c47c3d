#include "backend/server/core/db.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace backend {

PgError::PgError(std::string s, std::string m, std::string d, std::string h)
    : std::runtime_error(s + ": " + m),
      sqlstate(std::move(s)),
      message(std::move(m)),
      detail(std::move(d)),
      hint(std::move(h)) {}

long long PgResult::affected() const {
  const char* n = r_ ? PQcmdTuples(r_.get()) : "";
  return n && *n ? std::atoll(n) : 0;
}

Db::Db(const std::string& url) : url_(url) {
  ensureConnected();
}

Db::~Db() {
  if (conn_) PQfinish(conn_);
}

void Db::ensureConnected() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
  if (conn_) PQfinish(conn_);
  prepared_.clear();
  conn_ = PQconnectdb(url_.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    // libpq's message names the host and port: for the log, not for a client's answer.
    std::fprintf(stderr, "oskendel_backend: could not connect to the database: %s",
                 PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw PgError("08001", "could not connect to the database", "", "");
  }
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  exec("SET TIME ZONE 'UTC'; SET DateStyle = ISO; SET application_name = 'oskendel_backend'");
}

PgResult Db::exec(const std::string& sql, const std::vector<Param>& params) {
  ensureConnected();
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  PGresult* r = params.empty() ? PQexec(conn_, sql.c_str())
                               : PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()),
                                              nullptr, values.data(), nullptr, nullptr, 0);
  PgResult result(r);
  checkResult(r);
  return result;
}

void Db::checkResult(PGresult* r) {
  auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY ||
      status == PGRES_PIPELINE_SYNC)
    return;
  auto field = [&](int code) {
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return std::string(v ? v : "");
  };
  std::string state = field(PG_DIAG_SQLSTATE);
  std::string message = field(PG_DIAG_MESSAGE_PRIMARY);
  if (state.empty()) state = PQstatus(conn_) == CONNECTION_OK ? "XX000" : "08006";
  if (message.empty()) {
    std::fprintf(stderr, "oskendel_backend: database: %s", PQerrorMessage(conn_));
    message = state == "08006" ? "the database connection was lost" : "database error";
  }
  throw PgError(state, message, field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT));
}

void Db::forgetPrepared() {
  if (prepared_.empty()) return;
  prepared_.clear();
  exec("DEALLOCATE ALL");
}

std::vector<PgResult> Db::pipeline(const std::vector<Statement>& statements) {
  ensureConnected();
  // Request shapes repeat; tables made at run time (tests) keep adding new ones.
  if (prepared_.size() > 500) forgetPrepared();
  if (!PQenterPipelineMode(conn_)) {
    std::fprintf(stderr, "oskendel_backend: database: %s", PQerrorMessage(conn_));
    throw PgError("08006", "the database connection was lost", "", "");
  }
  // Statements prepared by this batch: their results come first and are not returned.
  struct Preparing {
    size_t index;
    std::string key, name;
  };
  std::vector<Preparing> preparing;
  std::vector<const char*> values;
  for (size_t i = 0; i < statements.size(); ++i) {
    const auto& st = statements[i];
    values.clear();
    for (const auto& p : st.params) values.push_back(p ? p->c_str() : nullptr);
    int n = static_cast<int>(values.size());
    bool sent;
    if (st.prepare) {
      // The key is built in a kept buffer: a request's statements are all kept ones, and most
      // were prepared before.
      preparedKey_.assign(st.role).append(1, '\n').append(st.sql);
      auto it = prepared_.find(preparedKey_);
      const char* name;
      if (it != prepared_.end()) {
        name = it->second.c_str();
      } else {
        preparing.push_back({i, preparedKey_, "oskendel_" + std::to_string(++preparedCount_)});
        name = preparing.back().name.c_str();
        if (!PQsendPrepare(conn_, name, st.sql.c_str(), n, nullptr)) break;
      }
      sent = PQsendQueryPrepared(conn_, name, n, values.data(), nullptr, nullptr, 0);
    } else {
      sent =
          PQsendQueryParams(conn_, st.sql.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0);
    }
    if (!sent) break;
  }
  PQpipelineSync(conn_);
  std::vector<PgResult> results;
  std::optional<PgError> failure;
  size_t nextPrepare = 0;
  // Each statement's result is followed by a NULL; the sync point ends the batch.
  for (;;) {
    PGresult* r = PQgetResult(conn_);
    if (!r) {
      if (PQstatus(conn_) != CONNECTION_OK) break;
      continue;
    }
    auto status = PQresultStatus(r);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    PgResult result(r);
    if (status != PGRES_PIPELINE_ABORTED && !failure) {
      try {
        checkResult(r);
      } catch (const PgError& e) {
        failure = e;
      }
    }
    bool isPrepare =
        nextPrepare < preparing.size() && preparing[nextPrepare].index == results.size();
    if (isPrepare) {
      if (status == PGRES_COMMAND_OK)
        prepared_.emplace(preparing[nextPrepare].key, preparing[nextPrepare].name);
      ++nextPrepare;
      continue;
    }
    results.push_back(std::move(result));
  }
  PQexitPipelineMode(conn_);
  if (failure) throw *failure;
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::fprintf(stderr, "oskendel_backend: database: %s", PQerrorMessage(conn_));
    throw PgError("08006", "the database connection was lost", "", "");
  }
  return results;
}

std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    if (c != '\0') out += c;
  }
  return out + "\"";
}

namespace {

bool validGucPart(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// The caller's settings as one statement; `readOnly` also makes the transaction read-only, and a
// deferred user check goes first in it, so that a request costs the database two statements.
Db::Statement callerSettings(const Caller& caller, const std::string& method,
                             const std::string& path, bool readOnly = false) {
  // The statement for a token is the same on every request but for the method and the path.
  thread_local std::unordered_map<std::string, Db::Statement> byToken;
  std::string key = caller.token.empty()
                        ? ""
                        : caller.token + '\n' + std::to_string(caller.statementTimeoutMs) +
                              (readOnly ? "\nr" : "\nw") + (caller.userCheck ? "c" : "");
  if (!key.empty()) {
    if (auto it = byToken.find(key); it != byToken.end()) {
      Db::Statement st = it->second;
      st.params[2] = method;
      st.params[3] = path;
      st.params[4] = caller.address;
      return st;
    }
  }
  std::string sql = "SELECT ";
  // The check runs as the server's own role: before the role is set, as the list is evaluated in
  // order.
  if (caller.userCheck) sql += userCheckCall(6) + ", ";
  if (readOnly) sql += "set_config('transaction_read_only', 'on', true), ";
  sql +=
      "set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
      "set_config('request.method', $3, true), set_config('request.path', $4, true), "
      "set_config('request.client_address', $5, true)";
  std::vector<Param> params{caller.role, caller.claims.dump(), method, path, caller.address};
  if (caller.userCheck)
    params.insert(params.end(), caller.userCheck->params.begin(), caller.userCheck->params.end());
  // A runaway query (a huge embed) ends with the database's own error instead of holding the
  // worker and the database for minutes.
  if (caller.statementTimeoutMs > 0) {
    params.push_back(std::to_string(caller.statementTimeoutMs));
    sql += ", set_config('statement_timeout', $" + std::to_string(params.size()) + ", true)";
  }
  if (caller.claims.is_object()) {
    for (const auto& [k, v] : caller.claims.items()) {
      if (!validGucPart(k)) continue;
      params.push_back("request.jwt.claim." + k);
      params.push_back(v.is_string() ? v.get<std::string>() : v.dump());
      sql += ", set_config($" + std::to_string(params.size() - 1) + ", $" +
             std::to_string(params.size()) + ", true)";
    }
  }
  Db::Statement st{sql, params, true};
  if (!key.empty()) {
    if (byToken.size() >= 4096) byToken.clear();
    byToken.emplace(key, st);
  }
  return st;
}

}  // namespace

std::string userCheckCall(int first) {
  return "app_private.require_live_user($" + std::to_string(first) + "::uuid, $" +
         std::to_string(first + 1) + "::bool)";
}

PgResult queryInTransaction(Db& db, const Caller& caller, const std::string& sql,
                            const std::vector<Param>& params, const std::string& method,
                            const std::string& path, bool readOnly) {
  try {
    return db
        .pipeline(
            {callerSettings(caller, method, path, readOnly), {sql, params, true, caller.role}})
        .back();
  } catch (const PgError& e) {
    // A column changed its type under a kept statement: prepared anew, the request can run.
    if (e.sqlstate == "0A000" && e.message.find("cached plan") != std::string::npos) {
      db.forgetPrepared();
      return queryInTransaction(db, caller, sql, params, method, path, readOnly);
    }
    if (PQtransactionStatus(db.raw()) != PQTRANS_IDLE) {
      try {
        db.exec("ROLLBACK");
      } catch (...) {
      }
    }
    throw;
  }
}

void inTransaction(Db& db, const Caller* caller, const std::function<void()>& body,
                   const std::string& method, const std::string& path) {
  try {
    // BEGIN and the caller's settings in one round trip; the block stays open after the sync.
    if (caller) {
      db.pipeline({{"BEGIN", {}}, callerSettings(*caller, method, path)});
    } else {
      db.exec("BEGIN");
    }
    body();
    db.exec("COMMIT");
  } catch (...) {
    try {
      db.exec("ROLLBACK");
    } catch (...) {
      // The connection is gone; the next request reconnects.
    }
    throw;
  }
}

}  // namespace backend
