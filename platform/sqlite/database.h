// A thin layer over the SQLite C library: every outside value is a bound parameter, rows keep the
// column names SQLite reports, and every call returns a completed base::Future (statements run
// inline on the calling thread), so callers are already written for a worker that may come later.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/future.h"

namespace sqlite {

struct Blob {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Blob&) const = default;
};

// One SQLite value: null, 64-bit integer, real, text or bytes.
class Value {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : v_(std::int64_t{v ? 1 : 0}) {}
  Value(int v) : v_(std::int64_t{v}) {}
  Value(long v) : v_(std::int64_t{v}) {}
  Value(long long v) : v_(static_cast<std::int64_t>(v)) {}
  Value(double v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(Blob v) : v_(std::move(v)) {}
  template <typename T>
  Value(const std::optional<T>& v) {
    if (v) *this = Value(*v);
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isInteger() const { return std::holds_alternative<std::int64_t>(v_); }
  bool isReal() const { return std::holds_alternative<double>(v_); }
  bool isText() const { return std::holds_alternative<std::string>(v_); }
  bool isBlob() const { return std::holds_alternative<Blob>(v_); }

  // Typed reads that throw std::bad_variant_access on another kind.
  std::int64_t asInteger() const { return std::get<std::int64_t>(v_); }
  double asReal() const { return std::get<double>(v_); }
  const std::string& asText() const { return std::get<std::string>(v_); }
  const Blob& asBlob() const { return std::get<Blob>(v_); }

  const Storage& storage() const { return v_; }
  bool operator==(const Value&) const = default;

 private:
  Storage v_;
};

using Args = std::vector<Value>;
// Column name and value, in the order they are written.
using ColumnValues = std::vector<std::pair<std::string, Value>>;

// One result row. Names are exactly as SQLite reports them ("job_Id" from `j.*`), compared
// case-sensitively; rows of one result share their name list.
class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}
  // A row made by hand, for tests and for callers that build a row from a map.
  explicit Row(const ColumnValues& pairs);

  const std::vector<std::string>& columns() const;
  const std::vector<Value>& values() const { return values_; }
  std::size_t size() const { return values_.size(); }

  bool contains(std::string_view name) const { return find(name) != nullptr; }
  const Value* find(std::string_view name) const;
  // The value under name; null when there is no such column.
  const Value& operator[](std::string_view name) const;

  bool operator==(const Row& other) const;

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<Value> values_;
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

namespace detail {
class Connection;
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

 protected:
  explicit Executor(std::shared_ptr<detail::Connection> connection)
      : connection_(std::move(connection)) {}
  // Whether a statement issued now has to wait behind an open transaction.
  virtual bool mustWait() const { return false; }
  virtual void enqueue(std::function<void()> work);

  detail::Connection& connection() const;
  std::shared_ptr<detail::Connection> connection_;

 private:
  template <typename T, typename Work>
  base::Future<T> submit(std::string_view sql, Args args, Work work);
};

class Transaction;

class Database : public Executor, public std::enable_shared_from_this<Database> {
 public:
  // Opens (and with create, makes) the file; throws DatabaseError when that fails.
  static std::shared_ptr<Database> open(const std::string& path, const OpenOptions& options = {});
  ~Database() override;

  const std::string& path() const { return path_; }
  bool isOpen() const;
  // Closes the connection at once; later calls fail.
  void close();
  bool inTransaction() const { return inTransaction_; }

  // Runs fn inside BEGIN IMMEDIATE ... COMMIT; rolls back when fn (or its future) fails and passes
  // the error on. Statements issued on the database meanwhile wait until the transaction ends;
  // fn must use its handle.
  template <typename Fn>
  auto transaction(Fn fn) -> decltype(fn(std::declval<Transaction&>()));

 protected:
  bool mustWait() const override { return inTransaction_; }
  void enqueue(std::function<void()> work) override;

 private:
  Database(std::string path, std::shared_ptr<detail::Connection> connection);
  base::Future<void> beginTransaction();
  void endTransaction(bool commit);
  // Commits, or rolls back and rethrows the body's failure.
  void finishTransaction(const std::exception_ptr& failure);
  void runWaiting();

  std::string path_;
  bool inTransaction_ = false;
  std::deque<std::function<void()>> waiting_;
};

// The statement calls of one open transaction; they run at once.
class Transaction : public Executor {
 public:
  explicit Transaction(std::shared_ptr<detail::Connection> connection)
      : Executor(std::move(connection)) {}
};

template <typename Fn>
auto Database::transaction(Fn fn) -> decltype(fn(std::declval<Transaction&>())) {
  using FutureT = decltype(fn(std::declval<Transaction&>()));
  using T = typename FutureT::value_type;
  auto self = shared_from_this();
  co_await beginTransaction();
  Transaction handle(connection_);
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await fn(handle);
    } catch (...) {
      failure = std::current_exception();
    }
    finishTransaction(failure);
  } else {
    std::optional<T> result;
    try {
      result.emplace(co_await fn(handle));
    } catch (...) {
      failure = std::current_exception();
    }
    finishTransaction(failure);
    co_return std::move(*result);
  }
}

}  // namespace sqlite
