// A thin layer over the SQLite C library: every outside value is a bound parameter, rows keep the
// column names SQLite reports. Each open file has its own connection and one thread that runs its
// statements in the order they were issued; every call returns a base::Future completed on the
// main loop (base/run_loop.h). A result keeps its cells and its text in one block shared by its
// rows, so handing over or freeing a large result costs a few frees.
#pragma once

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/future.h"
#include "base/run_loop.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

struct Blob {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Blob&) const = default;
};

// Bytes read in place: valid while the value they come from is.
struct BlobView {
  std::span<const std::uint8_t> bytes;
  bool operator==(const BlobView& o) const {
    return std::equal(bytes.begin(), bytes.end(), o.bytes.begin(), o.bytes.end());
  }
};

namespace detail {
struct Result;
class ResultBuilder;
}  // namespace detail

// One SQLite value: null, 64-bit integer, real, text or bytes. A value inside a result reads its
// text in place; any copy owns its own.
class Value {
 public:
  enum class Kind : std::uint8_t { null, integer, real, text, blob };

  Value() noexcept : u_{.i = 0} {}
  Value(std::nullptr_t) noexcept : u_{.i = 0} {}
  Value(bool v) noexcept : kind_(Kind::integer), u_{.i = v ? 1 : 0} {}
  Value(int v) noexcept : kind_(Kind::integer), u_{.i = v} {}
  Value(long v) noexcept : kind_(Kind::integer), u_{.i = v} {}
  Value(long long v) noexcept : kind_(Kind::integer), u_{.i = static_cast<std::int64_t>(v)} {}
  Value(double v) noexcept : kind_(Kind::real), u_{.d = v} {}
  Value(const char* v) : Value(std::string_view(v)) {}
  Value(const std::string& v) : Value(std::string_view(v)) {}
  Value(std::string_view v) : u_{.i = 0} { own(Kind::text, v.data(), v.size()); }
  Value(const Blob& v) : u_{.i = 0} {
    own(Kind::blob, reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
  }
  template <typename T>
  Value(const std::optional<T>& v) : u_{.i = 0} {
    if (v) *this = Value(*v);
  }

  Value(const Value& o) : kind_(o.kind_), u_(o.u_) {
    if (o.hasBytes()) own(o.kind_, o.u_.s.p, o.u_.s.n);
  }
  // A moved owned value hands its bytes over; a view is copied, as it may outlive its result.
  Value(Value&& o) noexcept : kind_(o.kind_), owned_(o.owned_), u_(o.u_) {
    if (o.hasBytes() && !o.owned_) own(o.kind_, o.u_.s.p, o.u_.s.n);
    o.owned_ = false;
    o.kind_ = Kind::null;
  }
  Value& operator=(const Value& o) {
    if (this != &o) *this = Value(o);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      release();
      kind_ = o.kind_;
      owned_ = o.owned_;
      u_ = o.u_;
      if (hasBytes() && !owned_) own(kind_, u_.s.p, u_.s.n);
      o.owned_ = false;
      o.kind_ = Kind::null;
    }
    return *this;
  }
  ~Value() { release(); }

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::null; }
  bool isInteger() const { return kind_ == Kind::integer; }
  bool isReal() const { return kind_ == Kind::real; }
  bool isText() const { return kind_ == Kind::text; }
  bool isBlob() const { return kind_ == Kind::blob; }

  // Typed reads that throw std::bad_variant_access on another kind. asText and asBlob copy;
  // textView and blobView read in place and are valid while this value is.
  std::int64_t asInteger() const {
    check(Kind::integer);
    return u_.i;
  }
  double asReal() const {
    check(Kind::real);
    return u_.d;
  }
  std::string asText() const { return std::string(textView()); }
  Blob asBlob() const {
    auto b = blobView().bytes;
    return Blob{{b.begin(), b.end()}};
  }
  std::string_view textView() const {
    check(Kind::text);
    return {u_.s.p, u_.s.n};
  }
  BlobView blobView() const {
    check(Kind::blob);
    return {{reinterpret_cast<const std::uint8_t*>(u_.s.p), u_.s.n}};
  }

  bool operator==(const Value& o) const;

 private:
  friend class detail::ResultBuilder;
  struct Bytes {
    const char* p;
    std::size_t n;
  };
  union Payload {
    std::int64_t i;
    double d;
    Bytes s;
  };
  // Makes this (null) value read bytes it does not own, or hold a number.
  void setView(Kind k, const char* p, std::size_t n) {
    kind_ = k;
    u_.s = {p, n};
  }
  void setInteger(std::int64_t v) {
    kind_ = Kind::integer;
    u_.i = v;
  }
  void setReal(double v) {
    kind_ = Kind::real;
    u_.d = v;
  }

  bool hasBytes() const { return kind_ == Kind::text || kind_ == Kind::blob; }
  void check(Kind k) const;
  void own(Kind k, const char* p, std::size_t n);
  void release() noexcept {
    if (owned_) delete[] u_.s.p;
    owned_ = false;
  }

  Kind kind_ = Kind::null;
  bool owned_ = false;
  Payload u_;
};

using Args = std::vector<Value>;
// Column name and value, in the order they are written.
using ColumnValues = std::vector<std::pair<std::string, Value>>;

namespace detail {
// One result: the column names, every row's cells in order, and the text and bytes they point into.
struct Result {
  std::vector<std::string> names;
  std::unique_ptr<Value[]> cells;
  std::unique_ptr<char[]> bytes;
};
}  // namespace detail

// One result row. Names are exactly as SQLite reports them ("job_Id" from `j.*`), compared
// case-sensitively. A row keeps its result alive; copying one copies no values.
class Row {
 public:
  Row() = default;
  // A row made by hand, for tests and for callers that build a row from a map.
  explicit Row(const ColumnValues& pairs);

  const std::vector<std::string>& columns() const;
  std::span<const Value> values() const {
    return result_ ? std::span<const Value>(values_, result_->names.size())
                   : std::span<const Value>();
  }
  std::size_t size() const { return result_ ? result_->names.size() : 0; }

  bool contains(std::string_view name) const { return find(name) != nullptr; }
  const Value* find(std::string_view name) const;
  // The value under name; null when there is no such column.
  const Value& operator[](std::string_view name) const;

  bool operator==(const Row& other) const;

 private:
  friend class detail::ResultBuilder;
  Row(std::shared_ptr<const detail::Result> result, const Value* values)
      : result_(std::move(result)), values_(values) {}

  std::shared_ptr<const detail::Result> result_;
  const Value* values_ = nullptr;
};
using Rows = std::vector<Row>;

class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // The SQLite result code (extended), or 0 for errors of this layer.
  int code() const { return code_; }

 private:
  int code_;
};

enum class Conflict { none, replace, ignore };

struct QueryOptions {
  std::vector<std::string> columns;  // empty: every column
  std::string where;                 // SQL with "?" placeholders, written by the program
  Args whereArgs;
  std::string orderBy;
  std::optional<std::int64_t> limit;
};

struct OpenOptions {
  std::chrono::milliseconds busyTimeout{5000};
  bool wal = true;
  bool create = true;  // create the file when missing
};

class Connection;

// A prepared statement of a connection, kept in its cache. Bind (1-based, as SQLite counts), then
// run or query; either resets it for the next use. Text and bytes bound by view are read when the
// statement runs, so they must live until then.
class Statement {
 public:
  Statement(Statement&& o) noexcept : c_(o.c_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  int parameterCount() const;
  Statement& bind(int index, const Value& v);
  Statement& bind(int index, Value&& v) = delete;  // would be gone before the statement runs
  Statement& bindNull(int index);
  Statement& bindInteger(int index, std::int64_t v);
  Statement& bindReal(int index, double v);
  Statement& bindText(int index, std::string_view v);
  Statement& bindText(int index, std::string&& v) = delete;
  Statement& bindBlob(int index, std::span<const std::uint8_t> v);
  // Binds every parameter; the count must match.
  Statement& bindAll(const Args& args);

  // Steps to the end; the rows changed.
  int run();
  Rows query();

 private:
  friend class Connection;
  Statement(Connection& c, sqlite3_stmt* stmt) : c_(&c), stmt_(stmt) {}
  void check(int rc);
  void reset();

  Connection* c_;
  sqlite3_stmt* stmt_;
};

// One open connection. Only its database's thread touches it: a unit of work (Database::run,
// Database::transaction) gets it as an argument and calls it synchronously.
class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool isOpen() const { return db_ != nullptr; }
  void close();

  // The same calls as Executor's, run now.
  Rows rawQuery(std::string_view sql, const Args& args = {});
  std::int64_t rawInsert(std::string_view sql, const Args& args = {});
  int rawUpdate(std::string_view sql, const Args& args = {});
  int rawDelete(std::string_view sql, const Args& args = {}) { return rawUpdate(sql, args); }
  void execute(std::string_view sql, const Args& args = {});
  std::int64_t insert(std::string_view table, const ColumnValues& values,
                      Conflict conflict = Conflict::none);
  int update(std::string_view table, const ColumnValues& values, std::string_view where = {},
             const Args& whereArgs = {}, Conflict conflict = Conflict::none);
  int deleteFrom(std::string_view table, std::string_view where = {}, const Args& whereArgs = {});
  Rows query(std::string_view table, const QueryOptions& options = {});

  // The cached statement for sql (one statement, no arguments bound yet).
  Statement prepare(std::string_view sql);

  // The table's column names as "PRAGMA table_info" lists them; none for a missing table. Kept
  // until SQLite reports the table's schema changed (here or through another connection): the
  // pragma is compiled afresh on every run, dear for a wide table.
  const std::vector<std::string>& columnsOf(std::string_view table);

  int changes() const;
  std::int64_t lastInsertId() const;
  // Whether a transaction is open: SQLite ends one by itself on some failures.
  bool inTransaction() const;

  // Runs fn(*this) inside BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows when it throws.
  template <typename Fn>
  auto transaction(Fn& fn) -> std::invoke_result_t<Fn&, Connection&>;

  [[noreturn]] void fail(int rc, std::string_view sql) const;

 private:
  friend class Statement;
  struct Cached {
    sqlite3_stmt* stmt;
    bool inUse = false;
  };
  static constexpr std::size_t kCacheLimit = 128;

  void requireOpen() const;
  void rollbackQuietly();
  void release(sqlite3_stmt* stmt);

  // A statement reading the table, recompiled by SQLite whenever the schema changed, and how
  // often it had been when the names were read.
  struct Columns {
    sqlite3_stmt* probe;
    int compiled = -1;
    std::vector<std::string> names;
  };

  sqlite3* db_;
  std::vector<std::pair<std::string, Cached>> cache_;
  std::vector<std::pair<std::string, Columns>> columns_;
};

template <typename Fn>
auto Connection::transaction(Fn& fn) -> std::invoke_result_t<Fn&, Connection&> {
  using T = std::invoke_result_t<Fn&, Connection&>;
  rawUpdate("BEGIN IMMEDIATE");
  try {
    if constexpr (std::is_void_v<T>) {
      fn(*this);
      rawUpdate("COMMIT");
    } else {
      T result = fn(*this);
      rawUpdate("COMMIT");
      return result;
    }
  } catch (...) {
    rollbackQuietly();
    throw;
  }
}

namespace detail {
class Worker;
}

// The statement calls shared by a database and a transaction handle. Table and column names given
// to the helpers must be plain identifiers; anything else is refused.
class Executor {
 public:
  virtual ~Executor() = default;

  base::Future<Rows> rawQuery(std::string_view sql, Args args = {});
  // The new row's id, or 0 when nothing was inserted.
  base::Future<std::int64_t> rawInsert(std::string_view sql, Args args = {});
  base::Future<int> rawUpdate(std::string_view sql, Args args = {});
  base::Future<int> rawDelete(std::string_view sql, Args args = {});
  // Runs every statement in the text; arguments are bound to a single statement only.
  base::Future<void> execute(std::string_view sql, Args args = {});

  base::Future<std::int64_t> insert(std::string_view table, const ColumnValues& values,
                                    Conflict conflict = Conflict::none);
  base::Future<int> update(std::string_view table, const ColumnValues& values,
                           std::string_view where = {}, Args whereArgs = {},
                           Conflict conflict = Conflict::none);
  base::Future<int> deleteFrom(std::string_view table, std::string_view where = {},
                               Args whereArgs = {});
  base::Future<Rows> query(std::string_view table, const QueryOptions& options = {});

  // Runs fn(connection) on the database thread as one piece of work, outside any transaction of
  // its own; its value (or error) completes the future. fn is destroyed on the main loop.
  template <typename Fn>
  requires std::invocable<Fn&, Connection&>
  auto run(Fn fn) -> base::Future<std::invoke_result_t<Fn&, Connection&>>;

 protected:
  explicit Executor(std::shared_ptr<detail::Worker> worker) : worker_(std::move(worker)) {}
  // Whether work issued now has to wait behind an open transaction.
  virtual bool mustWait() const { return false; }
  virtual void enqueue(std::function<void()> send);
  // Hands work to the database thread (main thread only).
  void dispatch(std::function<void(Connection&)> job);

  template <typename T, typename Work>
  base::Future<T> submit(Work work);

  std::shared_ptr<detail::Worker> worker_;
};

namespace detail {
// A completer's future copies its value out to each reader; a coroutine's own result is moved to
// its only reader, so results come back through one.
template <typename T>
base::Future<T> takeResult(base::Future<std::shared_ptr<std::optional<T>>> pending) {
  auto held = co_await std::move(pending);
  co_return std::move(**held);
}
}  // namespace detail

template <typename T, typename Work>
base::Future<T> Executor::submit(Work work) {
  constexpr bool kVoid = std::is_void_v<T>;
  using Held = std::conditional_t<kVoid, void, std::shared_ptr<std::optional<T>>>;
  auto completer = std::make_shared<base::Completer<Held>>();
  base::Future<Held> pending = completer->future();
  // The work and the completer go back to the main loop with the outcome: only the main loop
  // completes futures or frees what the caller handed in.
  auto held = std::make_shared<Work>(std::move(work));
  std::function<void(Connection&)> job = [completer, held](Connection& c) mutable {
    std::exception_ptr error;
    if constexpr (kVoid) {
      try {
        (*held)(c);
      } catch (...) {
        error = std::current_exception();
      }
      base::postCompletion([done = std::move(completer), keep = std::move(held), error] {
        if (error) {
          done->completeError(error);
        } else {
          done->complete();
        }
      });
    } else {
      auto value = std::make_shared<std::optional<T>>();
      try {
        value->emplace((*held)(c));
      } catch (...) {
        error = std::current_exception();
      }
      base::postCompletion([done = std::move(completer), keep = std::move(held), value, error] {
        if (error) {
          done->completeError(error);
        } else {
          done->complete(value);
        }
      });
    }
  };
  if (mustWait()) {
    enqueue([this, job = std::move(job)]() mutable { dispatch(std::move(job)); });
  } else {
    dispatch(std::move(job));
  }
  if constexpr (kVoid) {
    return pending;
  } else {
    return detail::takeResult<T>(std::move(pending));
  }
}

template <typename Fn>
requires std::invocable<Fn&, Connection&>
auto Executor::run(Fn fn) -> base::Future<std::invoke_result_t<Fn&, Connection&>> {
  using T = std::invoke_result_t<Fn&, Connection&>;
  return submit<T>(std::move(fn));
}

class Transaction;

class Database : public Executor, public std::enable_shared_from_this<Database> {
 public:
  // Opens (and with create, makes) the file and starts its thread; throws DatabaseError when that
  // fails.
  static std::shared_ptr<Database> open(const std::string& path, const OpenOptions& options = {});
  // Lets queued work finish (or fail, once closed), then stops the thread.
  ~Database() override;

  const std::string& path() const { return path_; }
  bool isOpen() const { return !closed_; }
  // Closes the connection once the work queued before has run; work queued later fails.
  void close();
  bool inTransaction() const { return inTransaction_; }

  // One unit of work on the database thread: fn(connection) runs inside BEGIN IMMEDIATE ... COMMIT
  // with nothing in between, and rolls back when it throws. Its value completes the future. A pull
  // binds a page into prepared statements this way.
  template <typename Fn>
  requires std::invocable<Fn&, Connection&>
  auto transaction(Fn fn) -> base::Future<std::invoke_result_t<Fn&, Connection&>>;

  // A transaction whose body awaits on the main loop: fn gets a handle whose statements run in the
  // transaction; statements issued on the database meanwhile wait until it ends, and it rolls back
  // when fn (or its future) fails. fn must use its handle.
  template <typename Fn>
  requires std::invocable<Fn&, Transaction&>
  auto transaction(Fn fn) -> decltype(fn(std::declval<Transaction&>()));

 protected:
  bool mustWait() const override { return inTransaction_; }
  void enqueue(std::function<void()> send) override;

 private:
  Database(std::string path, std::shared_ptr<detail::Worker> worker);
  base::Future<void> beginTransaction();
  // Commits, or rolls back and rethrows the body's failure.
  base::Future<void> finishTransaction(std::exception_ptr failure);
  void runWaiting();

  std::string path_;
  bool closed_ = false;
  bool inTransaction_ = false;
  std::deque<std::function<void()>> waiting_;
};

// The statement calls of one open transaction; they go to the thread at once.
class Transaction : public Executor {
 public:
  explicit Transaction(std::shared_ptr<detail::Worker> worker) : Executor(std::move(worker)) {}
};

template <typename Fn>
requires std::invocable<Fn&, Connection&>
auto Database::transaction(Fn fn) -> base::Future<std::invoke_result_t<Fn&, Connection&>> {
  using T = std::invoke_result_t<Fn&, Connection&>;
  return submit<T>([fn = std::move(fn)](Connection& c) mutable -> T { return c.transaction(fn); });
}

template <typename Fn>
requires std::invocable<Fn&, Transaction&>
auto Database::transaction(Fn fn) -> decltype(fn(std::declval<Transaction&>())) {
  using FutureT = decltype(fn(std::declval<Transaction&>()));
  using T = typename FutureT::value_type;
  auto self = shared_from_this();
  co_await beginTransaction();
  Transaction handle(worker_);
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await fn(handle);
    } catch (...) {
      failure = std::current_exception();
    }
    co_await finishTransaction(failure);
  } else {
    std::optional<T> result;
    try {
      result.emplace(co_await fn(handle));
    } catch (...) {
      failure = std::current_exception();
    }
    co_await finishTransaction(failure);
    co_return std::move(*result);
  }
}

}  // namespace sqlite
