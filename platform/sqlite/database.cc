/*
 * Runs SQLite on a thread of its own for each open database and gives results back as futures.
 * Executor calls build the SQL, copy text and arguments into a job and post it to the Worker,
 * whose thread runs jobs in order on the Connection it owns. The Connection prepares and caches
 * statements, and ResultBuilder packs the rows read into one shared block that the Row objects
 * point into. Database adds the order around transactions: work enqueued on it waits on the
 * caller's side until the end of the running transaction has been posted. Once open has handed
 * over the Connection, only the Worker's thread may touch it.
 */
#include "platform/sqlite/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <map>
#include <future>
#include <mutex>
#include <thread>
#include <variant>

#include "base/spin_wait.h"

namespace sqlite {

namespace {

// A lasting empty list, so that functions returning a reference have something to refer to when
// there are no columns; nullValue does the same for a missing cell.
const std::vector<std::string>& noColumns() {
  static const std::vector<std::string> empty;
  return empty;
}

const Value& nullValue() {
  static const Value null;
  return null;
}

// ASCII only, whatever the locale says (and without a library call a character: every insert
// checks each of its column names).
bool isIdentifier(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Names cannot be bound as "?", so they become part of the SQL text, and only after this check:
// "_id2" passes, "1st" and "a b" throw. The result is the argument itself, so a temporary passed
// in lasts only to the end of the caller's expression.
const std::string& checkedIdentifier(const std::string& name) {
  if (!isIdentifier(name)) throw DatabaseError(0, "not a plain SQL name: \"" + name + "\"");
  return name;
}

// The clause starts with a blank because it is appended directly to the verb.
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

// SQL built from the helpers' parts; outside values only ever as arguments.
struct Built {
  std::string sql;
  // In the order of the "?" marks in sql; bindAll throws when the counts differ.
  Args args;
};

// The statement inserting `values` into table, one "?" a value in their order.
std::string insertSql(std::string_view table, const ColumnValues& values, Conflict conflict) {
  std::string sql;
  sql.reserve(64 + values.size() * 24);
  sql += "INSERT";
  sql += conflictClause(conflict);
  sql += " INTO ";
  sql += checkedIdentifier(std::string(table));
  // SQL has no insert with an empty column list; this form makes a row of the table's defaults.
  if (values.empty()) return sql + " DEFAULT VALUES";
  std::string marks;
  sql += " (";
  for (const auto& [name, value] : values) {
    // marks is empty only before the first column, so it also tells whether a comma is due.
    // Columns a and b with Conflict::ignore give "INSERT OR IGNORE INTO t (a, b) VALUES (?, ?)".
    if (!marks.empty()) {
      sql += ", ";
      marks += ", ";
    }
    sql += checkedIdentifier(name);
    marks += "?";
  }
  sql += ") VALUES (";
  sql += marks;
  sql += ")";
  return sql;
}

// Copies the values, unlike Connection::insert, because the statement runs later on another
// thread.
Built buildInsert(std::string_view table, const ColumnValues& values, Conflict conflict) {
  Built b{insertSql(table, values, conflict), {}};
  b.args.reserve(values.size());
  for (const auto& entry : values) b.args.push_back(entry.second);
  return b;
}

// The new values come before the arguments of where, as their marks do: "UPDATE t SET a = ?, b = ?
// WHERE id = ?" takes a, b, then id. An empty where changes every row.
Built buildUpdate(std::string_view table, const ColumnValues& values, std::string_view where,
                  const Args& whereArgs, Conflict conflict) {
  if (values.empty()) throw DatabaseError(0, "update without columns");
  Built b;
  b.sql = "UPDATE";
  b.sql += conflictClause(conflict);
  b.sql += " " + checkedIdentifier(std::string(table)) + " SET ";
  bool first = true;
  for (const auto& [name, value] : values) {
    if (!first) b.sql += ", ";
    first = false;
    b.sql += checkedIdentifier(name) + " = ?";
    b.args.push_back(value);
  }
  if (!where.empty()) b.sql += " WHERE " + std::string(where);
  for (const auto& a : whereArgs) b.args.push_back(a);
  return b;
}

// An empty where deletes every row of the table.
std::string buildDelete(std::string_view table, std::string_view where) {
  std::string sql = "DELETE FROM " + checkedIdentifier(std::string(table));
  if (!where.empty()) sql += " WHERE " + std::string(where);
  return sql;
}

// where and orderBy go in as written, while columns must be plain names: "count(*)" throws here
// and needs rawQuery. The limit is tested for presence, so 0 gives LIMIT 0 and no rows.
std::string buildQuery(std::string_view table, const QueryOptions& options) {
  std::string sql = "SELECT ";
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
  return sql;
}

// Comments count as text, so prepare refuses "SELECT 1; -- x". The cast is needed because isspace
// is undefined for negative char values.
bool onlyBlanks(const char* from, const char* to, bool semicolons) {
  return std::all_of(from, to, [&](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || (semicolons && c == ';');
  });
}

}  // namespace

// Throws what std::get throws for a variant that holds another type.
void Value::check(Kind k) const {
  if (kind_ != k) throw std::bad_variant_access();
}

// Overwrites the pointer without freeing anything, so the value must not own bytes when this is
// called. Empty text still gets a one-byte block, and p is then not read and may be null.
void Value::own(Kind k, const char* p, std::size_t n) {
  char* copy = new char[n ? n : 1];
  if (n) std::memcpy(copy, p, n);
  kind_ = k;
  owned_ = true;
  u_.s = {copy, n};
}

// Kinds are not converted: integer 2 differs from real 2.0, and text differs from a blob of the
// same bytes. Who owns the bytes makes no difference.
bool Value::operator==(const Value& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::null:
      return true;
    case Kind::integer:
      return u_.i == o.u_.i;
    case Kind::real:
      return u_.d == o.u_.d;
    case Kind::text:
    case Kind::blob:
      return std::string_view(u_.s.p, u_.s.n) == std::string_view(o.u_.s.p, o.u_.s.n);
  }
  return false;
}

namespace detail {

// Reads a stepped statement's rows into one result: the cells first with offsets into one byte
// buffer, then, once it no longer grows, as values pointing into it.
class ResultBuilder {
  // 16 bytes a cell while the rows come in (SQLite caps a value well below 4 GB).
  struct Raw {
    // Tells which union member is set: i, d, or offset together with size.
    Value::Kind kind;
    std::uint32_t size;
    union {
      std::int64_t i;
      double d;
      std::size_t offset;
    };
  };
  struct Staging {
    std::vector<Raw> raw;
    std::string bytes;
    // Keeps the capacity, which is what makes the next read on this thread cheap.
    void clear() {
      raw.clear();
      bytes.clear();
    }
    // Past this a read was exceptional; its room is given back rather than held by the thread.
    void trim() {
      // 64 MiB for each buffer; at 16 bytes a cell, raw may keep room for 4,194,304 cells.
      // Swapping with an empty container gives the memory back, which clear() alone would not do.
      constexpr std::size_t kKept = std::size_t(64) << 20;
      if (raw.capacity() * sizeof(Raw) > kKept) std::vector<Raw>().swap(raw);
      if (bytes.capacity() > kKept) std::string().swap(bytes);
      clear();
    }
  };
  // One per thread, so no lock is needed, but two reads must not overlap on the same thread.
  static Staging& threadStaging() {
    thread_local Staging staging;
    return staging;
  }

 public:
  // Steps the statement to its end. fail has to throw: if it returned, the loop would read columns
  // although there is no row. Resetting the statement is left to the caller.
  static Rows read(Statement& st, sqlite3_stmt* stmt, const std::function<void(int)>& fail) {
    // The staging is the thread's own and kept between reads: grown afresh for every read, its
    // pages were first touched (faulted in) each time, most of a large read's cost.
    Staging& staging = threadStaging();
    // A read that threw never reached trim and left its cells here.
    staging.clear();
    auto& raw = staging.raw;
    auto& bytes = staging.bytes;
    int n = -1;
    std::vector<std::string> names;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc);
      // Column count and names are taken after the first step, because that step may recompile the
      // statement for a changed schema. Without any row n stays -1, and the result is empty and
      // has no column names.
      if (n < 0) {
        n = sqlite3_column_count(stmt);
        // Room for 256 rows, so 1280 cells for five columns; later reads find the capacity already
        // there.
        if (raw.capacity() == 0) raw.reserve(static_cast<std::size_t>(n) * 256);
        names.reserve(n);
        for (int i = 0; i < n; ++i) names.emplace_back(sqlite3_column_name(stmt, i));
      }
      for (int i = 0; i < n; ++i) {
        Raw cell{Value::Kind::null, 0, {0}};
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_INTEGER:
            cell.kind = Value::Kind::integer;
            cell.i = sqlite3_column_int64(stmt, i);
            break;
          case SQLITE_FLOAT:
            cell.kind = Value::Kind::real;
            cell.d = sqlite3_column_double(stmt, i);
            break;
          case SQLITE_TEXT: {
            // The text is fetched before its size, since fetching may convert it and
            // sqlite3_column_bytes then gives the converted length. SQLite's pointer is good only
            // until the next step, so the bytes are copied at once.
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            cell.kind = Value::Kind::text;
            cell.offset = bytes.size();
            cell.size = static_cast<std::uint32_t>(sqlite3_column_bytes(stmt, i));
            bytes.append(text, cell.size);
            break;
          }
          case SQLITE_BLOB: {
            auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            cell.kind = Value::Kind::blob;
            cell.offset = bytes.size();
            cell.size = static_cast<std::uint32_t>(sqlite3_column_bytes(stmt, i));
            bytes.append(data, cell.size);
            break;
          }
          default:
            break;
        }
        raw.push_back(cell);
      }
    }
    (void)st;
    Rows rows;
    if (n < 0) return rows;
    auto result = std::make_shared<Result>();
    result->names = std::move(names);
    // The extra byte keeps the block from having size zero when no cell holds text. Cells carry
    // their own length and do not rely on a closing zero.
    result->bytes = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(result->bytes.get(), bytes.data(), bytes.size());
    // These start out as null values, so null cells need nothing in the loop below.
    result->cells = std::make_unique<Value[]>(raw.size());
    const char* base = result->bytes.get();
    Value* cells = result->cells.get();
    for (std::size_t k = 0; k < raw.size(); ++k) {
      const Raw& c = raw[k];
      switch (c.kind) {
        case Value::Kind::integer:
          cells[k].setInteger(c.i);
          break;
        case Value::Kind::real:
          cells[k].setReal(c.d);
          break;
        case Value::Kind::text:
        case Value::Kind::blob:
          cells[k].setView(c.kind, base + c.offset, c.size);
          break;
        case Value::Kind::null:
          break;
      }
    }
    std::size_t count = n == 0 ? 0 : raw.size() / static_cast<std::size_t>(n);
    rows.reserve(count);
    std::shared_ptr<const Result> shared = std::move(result);
    // Row r starts r * n cells in: with three columns, row 2 covers cells 6 to 8. Each row shares
    // the whole result, so keeping one row keeps the memory of all of them.
    for (std::size_t r = 0; r < count; ++r) rows.push_back(Row(shared, cells + r * n));
    staging.trim();
    return rows;
  }

  // Gives pairs the same layout as a row that was read, so Row needs only one way to look things
  // up.
  static Row handMade(const ColumnValues& pairs) {
    auto result = std::make_shared<Result>();
    result->cells = std::make_unique<Value[]>(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      result->names.push_back(pairs[i].first);
      result->cells[i] = pairs[i].second;
    }
    // Fetched before the move, which leaves result empty.
    const Value* cells = result->cells.get();
    return Row(std::move(result), cells);
  }
};

// The thread of one connection: runs the work handed to it in order, and closes the connection
// when it stops. Between pieces of work that come close together it watches the queue for a short
// while before it sleeps: the caller's next statement often follows within microseconds, and
// waking a sleeping thread costs more than that on a busy machine.
class Worker {
 public:
  explicit Worker(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)), thread_([this] { loop(); }) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Jobs already queued still run before the connection closes, so this can block for as long as
  // they take. The last owner must not be let go on the worker's own thread, which cannot join
  // itself.
  ~Worker() {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Any value but zero ends the watching in loop; here it does not stand for a length.
      queued_.store(1, std::memory_order_release);
      wake = sleeping_;
    }
    if (wake) wake_.notify_one();
    thread_.join();
  }

  // sleeping_ is read under the same lock that adds the job, so a wake-up cannot be lost: the
  // thread is either waiting and gets notified, or it sees the job before it goes to sleep.
  // Notifying after the unlock spares it from waking into a held lock.
  void post(std::function<void(Connection&)> job) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      queued_.store(queue_.size(), std::memory_order_release);
      wake = sleeping_;
    }
    if (wake) wake_.notify_one();
  }

 private:
  void loop() {
    // Watching pays only while work comes in bursts: after a long sleep the thread sleeps again
    // at once, so a lone statement now and then costs no more than before.
    constexpr auto kBurstGap = std::chrono::microseconds(500);
    bool burst = false;
    for (;;) {
      std::function<void(Connection&)> job;
      // Only a hint: whether there was work or the watching ran out is decided again under the
      // lock.
      if (burst) base::spinBriefly([&] { return queued_.load(std::memory_order_acquire) != 0; });
      {
        std::unique_lock lock(mutex_);
        if (queue_.empty() && !stopping_) {
          sleeping_ = true;
          const auto asleep = std::chrono::steady_clock::now();
          wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
          sleeping_ = false;
          // A sleep of 200 microseconds counts as a burst and the next round watches first; after
          // one of 20 milliseconds the thread goes straight back to sleep.
          burst = std::chrono::steady_clock::now() - asleep < kBurstGap;
        } else {
          burst = true;
        }
        // Work or stopping got us here, so an empty queue means stopping. Testing the queue and
        // not stopping_ lets the remaining jobs run first.
        if (queue_.empty()) break;
        job = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_release);
      }
      // Runs without the lock, so a slow statement does not hold up post. A job must keep its
      // exceptions to itself: one that left this thread would end the process.
      job(*connection_);
    }
    connection_->close();
  }

  std::unique_ptr<Connection> connection_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(Connection&)>> queue_;
  std::atomic<std::size_t> queued_{0};  // the queue's length, read while watching without the lock
  bool sleeping_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is made
};

}  // namespace detail

Row::Row(const ColumnValues& pairs) : Row(detail::ResultBuilder::handMade(pairs)) {}

const std::vector<std::string>& Row::columns() const {
  return result_ ? result_->names : noColumns();
}

// Compares names exactly, case included, and the first match wins, so a join with two id columns
// gives the left one. The pointer is good as long as a row of the same result lives.
const Value* Row::find(std::string_view name) const {
  if (!result_) return nullptr;
  const auto& names = result_->names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return &values_[i];
  return nullptr;
}

// A missing column reads as null, just like a stored NULL; find tells the two apart.
const Value& Row::operator[](std::string_view name) const {
  const Value* v = find(name);
  return v ? *v : nullValue();
}

// Column names and their order have to match before the values are compared.
bool Row::operator==(const Row& other) const {
  if (columns() != other.columns()) return false;
  auto a = values(), b = other.values();
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Statements.

Statement::~Statement() {
  // Goes back to the connection's cache and is not finalized. execute sets stmt_ to null to keep
  // its statement out of this.
  if (stmt_) c_->release(stmt_);
}

void Statement::check(int rc) {
  if (rc != SQLITE_OK) c_->fail(rc, sqlite3_sql(stmt_));
}

// The bindings have to go as well: text and blobs are bound by pointer into the caller's memory,
// which may be gone before the cached statement is used again. The result of sqlite3_reset only
// repeats the last step's error.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::parameterCount() const {
  return sqlite3_bind_parameter_count(stmt_);
}

Statement& Statement::bindNull(int index) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::bindInteger(int index, std::int64_t v) {
  check(sqlite3_bind_int64(stmt_, index, v));
  return *this;
}

Statement& Statement::bindReal(int index, double v) {
  check(sqlite3_bind_double(stmt_, index, v));
  return *this;
}

Statement& Statement::bindText(int index, std::string_view v) {
  // Read when the statement runs; the caller keeps the text alive until then.
  check(sqlite3_bind_text64(stmt_, index, v.data() ? v.data() : "", v.size(), SQLITE_STATIC,
                            SQLITE_UTF8));
  return *this;
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> v) {
  // SQLite takes a null pointer as NULL, so an empty span gets this address and stays an empty
  // blob; bindText uses "" for the same reason.
  static const std::uint8_t none = 0;
  check(sqlite3_bind_blob64(stmt_, index, v.data() ? v.data() : &none, v.size(), SQLITE_STATIC));
  return *this;
}

// Text and blobs are not copied, so v must live until the statement has run.
Statement& Statement::bind(int index, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      return bindNull(index);
    case Value::Kind::integer:
      return bindInteger(index, v.asInteger());
    case Value::Kind::real:
      return bindReal(index, v.asReal());
    case Value::Kind::text:
      return bindText(index, v.textView());
    case Value::Kind::blob:
      return bindBlob(index, v.blobView().bytes);
  }
  return *this;
}

// SQLite would run with unbound parameters as NULL, so a wrong count is refused here. Parameters
// count from 1: args[0] goes to parameter 1.
Statement& Statement::bindAll(const Args& args) {
  int expected = parameterCount();
  if (expected != static_cast<int>(args.size()))
    throw DatabaseError(SQLITE_RANGE, "statement takes " + std::to_string(expected) +
                                          " arguments, " + std::to_string(args.size()) +
                                          " given (in \"" + sqlite3_sql(stmt_) + "\")");
  for (int i = 0; i < expected; ++i) bind(i + 1, args[i]);
  return *this;
}

int Statement::run() {
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    std::string sql = sqlite3_sql(stmt_);
    // Resetting keeps the failed step's error on the connection, so fail can still read it.
    reset();
    c_->fail(rc, sql);
  }
  reset();
  return c_->changes();
}

// The callback throws through fail, as read requires. Both ways out reset the statement, because
// one left in the middle of its rows would keep its read lock.
Rows Statement::query() {
  try {
    Rows rows = detail::ResultBuilder::read(*this, stmt_, [this](int rc) {
      std::string sql = sqlite3_sql(stmt_);
      c_->fail(rc, sql);
    });
    reset();
    return rows;
  } catch (...) {
    reset();
    throw;
  }
}

// Connection.

Connection::~Connection() {
  close();
}

// Statements go first: sqlite3_close_v2 keeps the database open behind the scenes while any
// statement remains. Calling this again does nothing, which the Worker and the destructor rely on.
// No Statement may be used afterwards.
void Connection::close() {
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
  cache_.clear();
  for (auto& [table, known] : columns_) sqlite3_finalize(known.probe);
  columns_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Always throws. It has to come before any other SQLite call on this connection, which could
// replace the message; rc counts only when there is no handle.
void Connection::fail(int rc, std::string_view sql) const {
  std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  throw DatabaseError(db_ ? sqlite3_extended_errcode(db_) : rc,
                      message + " (in \"" + std::string(sql) + "\")");
}

void Connection::requireOpen() const {
  if (!db_) throw DatabaseError(SQLITE_MISUSE, "the database is closed");
}

int Connection::changes() const {
  return db_ ? sqlite3_changes(db_) : 0;
}

std::int64_t Connection::lastInsertId() const {
  return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

// SQLite turns autocommit off at BEGIN and on again at the end, including when it rolls back by
// itself.
bool Connection::inTransaction() const {
  return db_ && !sqlite3_get_autocommit(db_);
}

// The cache goes by the exact SQL text. An entry in use is passed over, so running the same SQL
// while an earlier Statement still lives gets a second copy, which is cached too.
Statement Connection::prepare(std::string_view sql) {
  requireOpen();
  for (auto& [text, cached] : cache_) {
    if (text == sql && !cached.inUse) {
      cached.inUse = true;
      return Statement(*this, cached.stmt);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) fail(rc, sql);
  // Text with only blanks or comments compiles without error to no statement.
  if (!stmt) throw DatabaseError(0, "empty statement");
  if (!onlyBlanks(tail, sql.data() + sql.size(), true)) {
    sqlite3_finalize(stmt);
    throw DatabaseError(0, "several statements given where one is expected (use execute)");
  }
  // At the limit all idle statements are dropped at once. Those in use stay, so the cache can
  // exceed the limit for a while.
  if (cache_.size() >= kCacheLimit) {
    std::erase_if(cache_, [](auto& entry) {
      if (entry.second.inUse) return false;
      sqlite3_finalize(entry.second.stmt);
      return true;
    });
  }
  cache_.push_back({std::string(sql), Cached{stmt, true}});
  return Statement(*this, stmt);
}

// Keeps one compiled probe per table and reads the names again only when SQLite had to recompile
// it. An unknown table gives an empty list. Use or copy the result before the next call, which may
// move or replace it.
const std::vector<std::string>& Connection::columnsOf(std::string_view table) {
  requireOpen();
  const std::string name = checkedIdentifier(std::string(table));
  auto known = std::find_if(columns_.begin(), columns_.end(),
                            [&](const auto& entry) { return entry.first == name; });
  if (known == columns_.end()) {
    const std::string sql = "SELECT * FROM " + name + " LIMIT 0";
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &probe, nullptr) != SQLITE_OK) {
      sqlite3_finalize(probe);
      return noColumns();  // not kept: the table may be made later
    }
    known = columns_.insert(columns_.end(), {name, Columns{probe}});
  }
  Columns& columns = known->second;
  // Stepping checks the schema and recompiles the probe when it changed.
  const int rc = sqlite3_step(columns.probe);
  sqlite3_reset(columns.probe);
  // The table may have been dropped; forgetting the probe makes the next call start afresh.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    sqlite3_finalize(columns.probe);
    columns_.erase(known);
    return noColumns();
  }
  // The last 0 leaves SQLite's counter running, so any difference means a new schema. After an
  // ALTER TABLE it goes from 0 to 1, for example, and the names are read again.
  const int compiled = sqlite3_stmt_status(columns.probe, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (compiled != columns.compiled) {
    std::vector<std::string> names;
    for (const auto& row : rawQuery("PRAGMA table_info(" + name + ")"))
      if (row["name"].isText()) names.push_back(row["name"].asText());
    columns.names = std::move(names);
    columns.compiled = compiled;
  }
  return columns.names;
}

// Looks for the statement by its pointer, so entries are free to move within the cache. One that
// is not cached is only reset, and finalizing it stays with its maker.
void Connection::release(sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  for (auto& [text, cached] : cache_) {
    if (cached.stmt == stmt) {
      cached.inUse = false;
      return;
    }
  }
}

void Connection::rollbackQuietly() {
  try {
    // ROLLBACK outside a transaction is an error, so autocommit is asked first.
    if (db_ && !sqlite3_get_autocommit(db_)) rawUpdate("ROLLBACK");
  } catch (...) {
    // Nothing more to undo.
  }
}

Rows Connection::rawQuery(std::string_view sql, const Args& args) {
  auto st = prepare(sql);
  st.bindAll(args);
  return st.query();
}

// When nothing was inserted, as with OR IGNORE on a conflict, SQLite still reports the id of an
// earlier insert; this returns 0 instead.
std::int64_t Connection::rawInsert(std::string_view sql, const Args& args) {
  auto st = prepare(sql);
  st.bindAll(args);
  return st.run() > 0 ? lastInsertId() : 0;
}

int Connection::rawUpdate(std::string_view sql, const Args& args) {
  auto st = prepare(sql);
  st.bindAll(args);
  return st.run();
}

// Each statement is compiled only after the one before it has run, so a script can create a table
// and then fill it. If one fails, the earlier ones stay done unless the caller has a transaction
// open.
void Connection::execute(std::string_view sql, const Args& args) {
  requireOpen();
  const char* head = sql.data();
  const char* end = sql.data() + sql.size();
  bool first = true;
  while (head < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, head, static_cast<int>(end - head), &raw, &tail);
    if (rc != SQLITE_OK) fail(rc, std::string_view(head, end - head));
    if (!raw) break;  // only blanks or comments left
    std::string_view one(head, tail - head);
    head = tail;
    try {
      // Arguments are accepted only for a single statement; a trailing comment or second semicolon
      // already counts as more.
      if (!args.empty() && !(first && onlyBlanks(tail, end, false)))
        throw DatabaseError(0, "arguments given to a script of several statements");
      {
        Statement bound(*this, raw);  // not cached: released only if binding fails
        // Called without arguments too, so a script with a "?" in it throws here and does not run
        // with NULL.
        bound.bindAll(args);
        // Takes the statement back: otherwise the destructor would clear the bindings before the
        // statement has run.
        bound.stmt_ = nullptr;
      }
      while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) fail(rc, one);
    } catch (...) {
      sqlite3_finalize(raw);
      throw;
    }
    sqlite3_finalize(raw);
    first = false;
  }
}

// The SQL depends only on the table, the columns in their order and the conflict rule, so
// inserting many rows of one shape reuses one cached statement.
std::int64_t Connection::insert(std::string_view table, const ColumnValues& values,
                                Conflict conflict) {
  // Bound from the caller's values: they outlive the statement's run, so nothing is copied.
  auto st = prepare(insertSql(table, values, conflict));
  int index = 0;
  for (const auto& entry : values) st.bind(++index, entry.second);
  return st.run() > 0 ? lastInsertId() : 0;
}

int Connection::update(std::string_view table, const ColumnValues& values, std::string_view where,
                       const Args& whereArgs, Conflict conflict) {
  auto b = buildUpdate(table, values, where, whereArgs, conflict);
  return rawUpdate(b.sql, b.args);
}

int Connection::deleteFrom(std::string_view table, std::string_view where, const Args& whereArgs) {
  return rawDelete(buildDelete(table, where), whereArgs);
}

Rows Connection::query(std::string_view table, const QueryOptions& options) {
  return rawQuery(buildQuery(table, options), options.whereArgs);
}

// Executor.

void Executor::enqueue(std::function<void()> send) {
  send();
}

void Executor::dispatch(std::function<void(Connection&)> job) {
  // Comes before the post, because the job may be finished on the other thread before post
  // returns.
  base::backgroundWorkStarted();
  worker_->post(std::move(job));
}

namespace {
// Text handed to the thread with its arguments: the caller's view may not outlive the call.
template <typename Call>
auto withText(std::string_view sql, Args args, Call call) {
  // Values are bound by pointer into these captured copies, which live in the job until it has
  // run.
  return [text = std::string(sql), args = std::move(args), call](Connection& c) {
    return call(c, text, args);
  };
}
}  // namespace

base::Future<Rows> Executor::rawQuery(std::string_view sql, Args args) {
  return submit<Rows>(withText(
      sql, std::move(args),
      [](Connection& c, const std::string& t, const Args& a) { return c.rawQuery(t, a); }));
}

base::Future<std::int64_t> Executor::rawInsert(std::string_view sql, Args args) {
  return submit<std::int64_t>(withText(
      sql, std::move(args),
      [](Connection& c, const std::string& t, const Args& a) { return c.rawInsert(t, a); }));
}

base::Future<int> Executor::rawUpdate(std::string_view sql, Args args) {
  return submit<int>(withText(
      sql, std::move(args),
      [](Connection& c, const std::string& t, const Args& a) { return c.rawUpdate(t, a); }));
}

base::Future<int> Executor::rawDelete(std::string_view sql, Args args) {
  return rawUpdate(sql, std::move(args));
}

base::Future<void> Executor::execute(std::string_view sql, Args args) {
  return submit<void>(
      withText(sql, std::move(args),
               [](Connection& c, const std::string& t, const Args& a) { c.execute(t, a); }));
}

// The SQL is built on the calling thread, but a bad name comes back as a failed future, so callers
// meet every error in the same place. update, deleteFrom and query do likewise.
base::Future<std::int64_t> Executor::insert(std::string_view table, const ColumnValues& values,
                                            Conflict conflict) {
  Built b;
  try {
    b = buildInsert(table, values, conflict);
  } catch (...) {
    return base::Future<std::int64_t>::failed(std::current_exception());
  }
  return rawInsert(b.sql, std::move(b.args));
}

base::Future<int> Executor::update(std::string_view table, const ColumnValues& values,
                                   std::string_view where, Args whereArgs, Conflict conflict) {
  Built b;
  try {
    b = buildUpdate(table, values, where, whereArgs, conflict);
  } catch (...) {
    return base::Future<int>::failed(std::current_exception());
  }
  return rawUpdate(b.sql, std::move(b.args));
}

base::Future<int> Executor::deleteFrom(std::string_view table, std::string_view where,
                                       Args whereArgs) {
  std::string sql;
  try {
    sql = buildDelete(table, where);
  } catch (...) {
    return base::Future<int>::failed(std::current_exception());
  }
  return rawDelete(sql, std::move(whereArgs));
}

base::Future<Rows> Executor::query(std::string_view table, const QueryOptions& options) {
  std::string sql;
  try {
    sql = buildQuery(table, options);
  } catch (...) {
    return base::Future<Rows>::failed(std::current_exception());
  }
  // The arguments are copied, as options may be gone by the time the thread runs.
  return rawQuery(sql, options.whereArgs);
}

// Database.

std::shared_ptr<Database> Database::open(const std::string& path, const OpenOptions& options) {
  sqlite3* raw = nullptr;
  // SQLite's own locking is off, which is allowed because one thread at a time uses the
  // connection: the caller during open, then the Worker.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (options.create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Wrapped before rc is looked at: SQLite usually gives a handle even when opening fails, and it
  // has to be closed and holds the message.
  auto connection = std::make_unique<Connection>(raw);
  if (rc != SQLITE_OK) connection->fail(rc, "open " + path);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(options.busyTimeout.count()));
  if (options.wal) {
    // SQLite does not fail when it cannot switch but answers with the mode in force, "memory" for
    // an in-memory database, so the answer has to be checked.
    auto mode = connection->rawQuery("PRAGMA journal_mode=WAL");
    if (mode.empty() || mode[0].values().empty() || !mode[0].values()[0].isText() ||
        mode[0].values()[0].textView() != "wal")
      throw DatabaseError(0, "could not switch " + path + " to WAL");
    // WAL keeps committed data safe with NORMAL; FULL would sync on every commit.
    connection->rawUpdate("PRAGMA synchronous=NORMAL");
  }
  // From here on only the thread touches the connection.
  auto worker = std::make_shared<detail::Worker>(std::move(connection));
  return std::shared_ptr<Database>(new Database(path, std::move(worker)));
}

Database::Database(std::string path, std::shared_ptr<detail::Worker> worker)
    : Executor(std::move(worker)), path_(std::move(path)) {}

Database::~Database() = default;

void Database::close() {
  if (closed_) return;
  closed_ = true;
  // Behind everything queued so far; what comes later finds the connection closed and fails.
  // Waited for: the file is whole (its log checkpointed) once this returns, so it may be moved.
  std::promise<void> closed;
  auto done = closed.get_future();
  // Posted straight to the worker, past waiting_, so work still held there finds the database
  // closed. The promise can live on this stack because the wait outlasts the job. On the worker's
  // own thread that wait would never end.
  worker_->post([&closed](Connection& c) {
    c.close();
    closed.set_value();
  });
  done.wait();
}

// Held until runWaiting sends it, when a transaction ends or its BEGIN fails.
void Database::enqueue(std::function<void()> send) {
  waiting_.push_back(std::move(send));
}

// Completes once BEGIN has run. Transactions take turns: a second one waits in the same queue as
// other work.
base::Future<void> Database::beginTransaction() {
  if (inTransaction_) {
    auto gate = std::make_shared<base::Completer<void>>();
    auto ready = gate->future();
    waiting_.push_back([this, gate] {
      // Set here and not after the wait, so that runWaiting stops at once and nothing behind this
      // entry gets in before BEGIN.
      inTransaction_ = true;
      gate->complete();
    });
    co_await ready;
  } else {
    inTransaction_ = true;
  }
  try {
    // Goes through a Transaction, as this Database's own enqueue would put it behind the waiting
    // work. IMMEDIATE takes the write lock now, so a busy database shows here and not halfway
    // through the body.
    co_await Transaction(worker_).rawUpdate("BEGIN IMMEDIATE");
  } catch (...) {
    // No transaction was opened, so the next in line gets its turn before the error is passed on.
    inTransaction_ = false;
    runWaiting();
    throw;
  }
}

// Commits when failure is null; otherwise rolls back and throws failure again once that is done.
base::Future<void> Database::finishTransaction(std::exception_ptr failure) {
  bool commit = !failure;
  // Queued before anything that waited, so nothing runs between the body and its end.
  auto end = Transaction(worker_).run([commit](Connection& c) {
    if (commit) {
      try {
        c.rawUpdate("COMMIT");
        return;
      } catch (...) {
        // A COMMIT that failed can leave the transaction open, and the next BEGIN would then fail.
        // An error of this ROLLBACK is dropped, so the caller gets the one from COMMIT.
        try {
          c.rawUpdate("ROLLBACK");
        } catch (...) {
        }
        throw;
      }
    }
    try {
      c.rawUpdate("ROLLBACK");
    } catch (...) {
      // The transaction may already be gone (SQLite rolls back on some errors by itself).
    }
  });
  // Cleared before COMMIT has run, which is enough: it is already in the worker's queue, and
  // whatever is sent now lands behind it.
  inTransaction_ = false;
  runWaiting();
  co_await end;
  if (failure) std::rethrow_exception(failure);
}

void Database::runWaiting() {
  // Work that waited goes to the thread in issue order; a waiting transaction takes over the queue.
  while (!waiting_.empty() && !inTransaction_) {
    // Taken out before it is called, as the call may add to waiting_. With insert A, transaction B
    // and insert C waiting, A is sent, B sets inTransaction_ and ends the loop, and C stays until
    // B has finished.
    auto send = std::move(waiting_.front());
    waiting_.pop_front();
    send();
  }
}

}  // namespace sqlite
