#include "platform/sqlite/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace sqlite {

namespace {

const std::vector<std::string>& noColumns() {
  static const std::vector<std::string> empty;
  return empty;
}

const Value& nullValue() {
  static const Value null;
  return null;
}

bool isIdentifier(std::string_view name) {
  if (name.empty()) return false;
  auto head = static_cast<unsigned char>(name[0]);
  if (!(std::isalpha(head) || head == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return std::isalnum(c) || c == '_';
  });
}

const std::string& checkedIdentifier(const std::string& name) {
  if (!isIdentifier(name)) throw DatabaseError(0, "not a plain SQL name: \"" + name + "\"");
  return name;
}

std::string_view conflictClause(Conflict c) {
  switch (c) {
    case Conflict::replace:
      return " OR REPLACE";
    case Conflict::ignore:
      return " OR IGNORE";
    case Conflict::none:
      break;
  }
  return "";
}

}  // namespace

Row::Row(const ColumnValues& pairs) {
  auto names = std::make_shared<std::vector<std::string>>();
  for (const auto& [name, value] : pairs) {
    names->push_back(name);
    values_.push_back(value);
  }
  columns_ = std::move(names);
}

const std::vector<std::string>& Row::columns() const {
  return columns_ ? *columns_ : noColumns();
}

const Value* Row::find(std::string_view name) const {
  if (!columns_) return nullptr;
  const auto& names = *columns_;
  for (std::size_t i = 0; i < names.size() && i < values_.size(); ++i)
    if (names[i] == name) return &values_[i];
  return nullptr;
}

const Value& Row::operator[](std::string_view name) const {
  const Value* v = find(name);
  return v ? *v : nullValue();
}

bool Row::operator==(const Row& other) const {
  return columns() == other.columns() && values_ == other.values_;
}

namespace detail {

// One sqlite3 handle with a cache of prepared statements keyed by their text.
class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  bool isOpen() const { return db_ != nullptr; }

  void close() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  [[noreturn]] void fail(int rc, std::string_view sql) const {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    throw DatabaseError(db_ ? sqlite3_extended_errcode(db_) : rc,
                        message + " (in \"" + std::string(sql) + "\")");
  }

  Rows query(std::string_view sql, const Args& args) {
    Statement st(*this, sql, args);
    Rows rows;
    std::shared_ptr<std::vector<std::string>> names;
    for (;;) {
      int rc = sqlite3_step(st.stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc, sql);
      int n = sqlite3_column_count(st.stmt);
      if (!names) {
        names = std::make_shared<std::vector<std::string>>();
        names->reserve(n);
        for (int i = 0; i < n; ++i) names->emplace_back(sqlite3_column_name(st.stmt, i));
      }
      std::vector<Value> values;
      values.reserve(n);
      for (int i = 0; i < n; ++i) values.push_back(column(st.stmt, i));
      rows.emplace_back(names, std::move(values));
    }
    return rows;
  }

  // Runs a statement that returns no rows (or whose rows are dropped).
  void run(std::string_view sql, const Args& args) {
    Statement st(*this, sql, args);
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc, sql);
  }

  int changes() const { return sqlite3_changes(db_); }
  std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

  // A whole script, statement by statement; arguments only when it holds one statement.
  void script(std::string_view sql, const Args& args) {
    requireOpen();
    const char* head = sql.data();
    const char* end = sql.data() + sql.size();
    bool first = true;
    while (head < end) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      int rc = sqlite3_prepare_v2(db_, head, static_cast<int>(end - head), &stmt, &tail);
      if (rc != SQLITE_OK) fail(rc, std::string_view(head, end - head));
      if (!stmt) break;  // only blanks or comments left
      std::string_view one(head, tail - head);
      head = tail;
      try {
        bool last = std::all_of(tail, end,
                                [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        if (!args.empty() && !(first && last))
          throw DatabaseError(0, "arguments given to a script of several statements");
        bindAll(stmt, args, one);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) fail(rc, one);
      } catch (...) {
        sqlite3_finalize(stmt);
        throw;
      }
      sqlite3_finalize(stmt);
      first = false;
    }
  }

 private:
  static constexpr std::size_t kCacheLimit = 128;

  // A cached statement, bound for one use and reset when the use ends.
  struct Statement {
    Statement(Connection& c, std::string_view sql, const Args& args) : stmt(c.prepare(sql)) {
      try {
        c.bindAll(stmt, args, sql);
      } catch (...) {
        release();
        throw;
      }
    }
    ~Statement() { release(); }
    void release() {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
    sqlite3_stmt* stmt;
  };

  void requireOpen() const {
    if (!db_) throw DatabaseError(SQLITE_MISUSE, "the database is closed");
  }

  sqlite3_stmt* prepare(std::string_view sql) {
    requireOpen();
    if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) fail(rc, sql);
    if (!stmt) throw DatabaseError(0, "empty statement");
    if (std::any_of(tail, sql.data() + sql.size(), [](char c) {
          return !std::isspace(static_cast<unsigned char>(c)) && c != ';';
        })) {
      sqlite3_finalize(stmt);
      throw DatabaseError(0, "several statements given where one is expected (use execute)");
    }
    if (cache_.size() >= kCacheLimit) {
      for (auto& [text, old] : cache_) sqlite3_finalize(old);
      cache_.clear();
    }
    cache_.emplace(std::string(sql), stmt);
    return stmt;
  }

  void bindAll(sqlite3_stmt* stmt, const Args& args, std::string_view sql) {
    int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(args.size()))
      throw DatabaseError(SQLITE_RANGE, "statement takes " + std::to_string(expected) +
                                            " arguments, " + std::to_string(args.size()) +
                                            " given (in \"" + std::string(sql) + "\")");
    for (int i = 0; i < expected; ++i) {
      const Value& v = args[i];
      int rc = std::visit(
          [&](const auto& x) -> int {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) {
              return sqlite3_bind_null(stmt, i + 1);
            } else if constexpr (std::is_same_v<X, std::int64_t>) {
              return sqlite3_bind_int64(stmt, i + 1, x);
            } else if constexpr (std::is_same_v<X, double>) {
              return sqlite3_bind_double(stmt, i + 1, x);
            } else if constexpr (std::is_same_v<X, std::string>) {
              // The arguments outlive the statement's use, so no copy is needed.
              return sqlite3_bind_text64(stmt, i + 1, x.data(), x.size(), SQLITE_STATIC,
                                         SQLITE_UTF8);
            } else {
              return sqlite3_bind_blob64(stmt, i + 1, x.bytes.data(), x.bytes.size(),
                                         SQLITE_STATIC);
            }
          },
          v.storage());
      if (rc != SQLITE_OK) fail(rc, sql);
    }
  }

  static Value column(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_column_int64(stmt, i)));
      case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt, i));
      case SQLITE_TEXT: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return Value(std::string(text, sqlite3_column_bytes(stmt, i)));
      }
      case SQLITE_BLOB: {
        auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
        int n = sqlite3_column_bytes(stmt, i);
        return Value(Blob{std::vector<std::uint8_t>(data, data + n)});
      }
      default:
        return Value();
    }
  }

  sqlite3* db_;
  std::map<std::string, sqlite3_stmt*, std::less<>> cache_;
};

}  // namespace detail

detail::Connection& Executor::connection() const {
  return *connection_;
}

void Executor::enqueue(std::function<void()> work) {
  work();
}

// Runs `work(connection, sql, args)` now, or later behind an open transaction; only a statement
// that has to wait keeps its own copy of the text.
template <typename T, typename Work>
base::Future<T> Executor::submit(std::string_view sql, Args args, Work work) {
  auto attempt = [](Work& w, detail::Connection& c, std::string_view text, const Args& a,
                    base::Completer<T>* completer) -> base::Future<T> {
    try {
      if constexpr (std::is_void_v<T>) {
        w(c, text, a);
        if (!completer) return base::readyFuture();
        completer->complete();
      } else {
        if (!completer) return base::Future<T>::ready(w(c, text, a));
        completer->complete(w(c, text, a));
      }
    } catch (...) {
      if (!completer) return base::Future<T>::failed(std::current_exception());
      completer->completeError(std::current_exception());
    }
    return base::Future<T>();
  };
  if (!mustWait()) return attempt(work, *connection_, sql, args, nullptr);
  auto completer = std::make_shared<base::Completer<T>>();
  auto result = completer->future();
  enqueue(
      [completer, attempt, c = connection_, text = std::string(sql), args = std::move(args),
       work = std::move(work)]() mutable { (void)attempt(work, *c, text, args, completer.get()); });
  return result;
}

base::Future<Rows> Executor::rawQuery(std::string_view sql, Args args) {
  return submit<Rows>(
      sql, std::move(args),
      [](detail::Connection& c, std::string_view text, const Args& a) { return c.query(text, a); });
}

base::Future<std::int64_t> Executor::rawInsert(std::string_view sql, Args args) {
  return submit<std::int64_t>(sql, std::move(args),
                              [](detail::Connection& c, std::string_view text, const Args& a) {
                                c.run(text, a);
                                return c.changes() > 0 ? c.lastInsertId() : std::int64_t{0};
                              });
}

base::Future<int> Executor::rawUpdate(std::string_view sql, Args args) {
  return submit<int>(sql, std::move(args),
                     [](detail::Connection& c, std::string_view text, const Args& a) {
                       c.run(text, a);
                       return c.changes();
                     });
}

base::Future<int> Executor::rawDelete(std::string_view sql, Args args) {
  return rawUpdate(sql, std::move(args));
}

base::Future<void> Executor::execute(std::string_view sql, Args args) {
  return submit<void>(
      sql, std::move(args),
      [](detail::Connection& c, std::string_view text, const Args& a) { c.script(text, a); });
}

base::Future<std::int64_t> Executor::insert(std::string_view table, const ColumnValues& values,
                                            Conflict conflict) {
  std::string sql;
  Args args;
  try {
    sql = "INSERT";
    sql += conflictClause(conflict);
    sql += " INTO " + checkedIdentifier(std::string(table));
    if (values.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (const auto& [name, value] : values) {
        if (!names.empty()) {
          names += ", ";
          marks += ", ";
        }
        names += checkedIdentifier(name);
        marks += "?";
        args.push_back(value);
      }
      sql += " (" + names + ") VALUES (" + marks + ")";
    }
  } catch (...) {
    return base::Future<std::int64_t>::failed(std::current_exception());
  }
  return rawInsert(sql, std::move(args));
}

base::Future<int> Executor::update(std::string_view table, const ColumnValues& values,
                                   std::string_view where, Args whereArgs, Conflict conflict) {
  std::string sql;
  Args args;
  try {
    if (values.empty()) throw DatabaseError(0, "update without columns");
    sql = "UPDATE";
    sql += conflictClause(conflict);
    sql += " " + checkedIdentifier(std::string(table)) + " SET ";
    bool first = true;
    for (const auto& [name, value] : values) {
      if (!first) sql += ", ";
      first = false;
      sql += checkedIdentifier(name) + " = ?";
      args.push_back(value);
    }
    if (!where.empty()) sql += " WHERE " + std::string(where);
    for (auto& a : whereArgs) args.push_back(std::move(a));
  } catch (...) {
    return base::Future<int>::failed(std::current_exception());
  }
  return rawUpdate(sql, std::move(args));
}

base::Future<int> Executor::deleteFrom(std::string_view table, std::string_view where,
                                       Args whereArgs) {
  std::string sql;
  try {
    sql = "DELETE FROM " + checkedIdentifier(std::string(table));
    if (!where.empty()) sql += " WHERE " + std::string(where);
  } catch (...) {
    return base::Future<int>::failed(std::current_exception());
  }
  return rawDelete(sql, std::move(whereArgs));
}

base::Future<Rows> Executor::query(std::string_view table, const QueryOptions& options) {
  std::string sql;
  try {
    sql = "SELECT ";
    if (options.columns.empty()) {
      sql += "*";
    } else {
      for (std::size_t i = 0; i < options.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += checkedIdentifier(options.columns[i]);
      }
    }
    sql += " FROM " + checkedIdentifier(std::string(table));
    if (!options.where.empty()) sql += " WHERE " + options.where;
    if (!options.orderBy.empty()) sql += " ORDER BY " + options.orderBy;
    if (options.limit) sql += " LIMIT " + std::to_string(*options.limit);
  } catch (...) {
    return base::Future<Rows>::failed(std::current_exception());
  }
  return rawQuery(sql, options.whereArgs);
}

std::shared_ptr<Database> Database::open(const std::string& path, const OpenOptions& options) {
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (options.create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  auto connection = std::make_shared<detail::Connection>(raw);
  if (rc != SQLITE_OK) connection->fail(rc, "open " + path);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(options.busyTimeout.count()));
  if (options.wal) {
    auto mode = connection->query("PRAGMA journal_mode=WAL", {});
    if (mode.empty() || mode[0].values().empty() || !mode[0].values()[0].isText() ||
        mode[0].values()[0].asText() != "wal")
      throw DatabaseError(0, "could not switch " + path + " to WAL");
    // WAL keeps committed data safe with NORMAL; FULL would sync on every commit.
    connection->run("PRAGMA synchronous=NORMAL", {});
  }
  return std::shared_ptr<Database>(new Database(path, std::move(connection)));
}

Database::Database(std::string path, std::shared_ptr<detail::Connection> connection)
    : Executor(std::move(connection)), path_(std::move(path)) {}

Database::~Database() = default;

bool Database::isOpen() const {
  return connection_->isOpen();
}

void Database::close() {
  connection_->close();
}

void Database::enqueue(std::function<void()> work) {
  waiting_.push_back(std::move(work));
}

base::Future<void> Database::beginTransaction() {
  if (inTransaction_) {
    auto gate = std::make_shared<base::Completer<void>>();
    auto ready = gate->future();
    waiting_.push_back([gate] { gate->complete(); });
    co_await ready;
  }
  connection_->run("BEGIN IMMEDIATE", {});
  inTransaction_ = true;
}

void Database::endTransaction(bool commit) {
  std::exception_ptr failure;
  if (commit) {
    try {
      connection_->run("COMMIT", {});
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!commit || failure) {
    try {
      connection_->run("ROLLBACK", {});
    } catch (...) {
      // The transaction may already be gone (SQLite rolls back on some errors by itself).
    }
  }
  inTransaction_ = false;
  runWaiting();
  if (failure) std::rethrow_exception(failure);
}

void Database::finishTransaction(const std::exception_ptr& failure) {
  endTransaction(!failure);
  if (failure) std::rethrow_exception(failure);
}

void Database::runWaiting() {
  // Statements that waited run in issue order; a waiting transaction takes over the queue.
  while (!waiting_.empty() && !inTransaction_) {
    auto work = std::move(waiting_.front());
    waiting_.pop_front();
    work();
  }
}

}  // namespace sqlite
