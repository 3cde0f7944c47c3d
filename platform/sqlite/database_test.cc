/*
 * Exercises the database against real files on disk, issuing work from the main thread and reading
 * the outcomes back there through get() or base::runUntil(). The fixture gives each test its own
 * directory and an empty jobs table. Tests about ordering hold a transaction open by letting its
 * body await a base::Completer, issue more work meanwhile, then complete that gate and check who
 * saw what. Errors are expected through the futures, so a failing statement shows up where its
 * result is read.
 */
#include "platform/sqlite/database.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/run_loop.h"

namespace sqlite {
namespace {

namespace fs = std::filesystem;

class SqliteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sqlite_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier run that had the same process id would bring its old t.db
    // along, and the CREATE TABLE below would fail. Removing a missing path is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = Database::open((dir_ / "t.db").string());
    // id is SQLite's row id under another name, so insert() returns it and ORDER BY id gives
    // insertion order. The UNIQUE job_Id supplies the clashes that the conflict and rollback tests
    // need, and its odd capital shows whether column names keep their spelling.
    db_->execute(
           "CREATE TABLE jobs (id INTEGER PRIMARY KEY, job_Id TEXT UNIQUE, title TEXT, n REAL,"
           " raw BLOB);")
        .get();
  }
  void TearDown() override {
    // Dropping the database first lets its thread finish and stop before the files under it are
    // deleted.
    db_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::shared_ptr<Database> db_;
};

TEST_F(SqliteDatabaseTest, ValuesComeBackWithTheirKindAndExactColumnNames) {
  struct Case {
    const char* name;
    Value value;
  };
  // The first integer is 2^53 + 1, which a double can't hold: passed through one, it would come
  // back as 9007199254740992.
  const Case cases[] = {
      {"null", Value()},
      {"integer", Value(9'007'199'254'740'993LL)},
      {"negative integer", Value(-5)},
      {"real", Value(12.5)},
      {"text with quotes and escapes", Value("it's \"50%\" a_b \\ ; DROP TABLE jobs")},
      {"empty text", Value("")},
      {"bytes with a zero", Value(Blob{{0x00, 0xff, 0x10}})},
  };
  for (const auto& c : cases) {
    // A bare parameter has no declared column type, so SQLite applies no conversion and the value
    // returns in the kind it was bound with.
    auto rows = db_->rawQuery("SELECT ? AS job_Id", {c.value}).get();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].columns(), std::vector<std::string>{"job_Id"}) << c.name;
    EXPECT_EQ(rows[0]["job_Id"], c.value) << c.name;
    EXPECT_FALSE(rows[0].contains("job_id")) << "names are compared exactly";
  }
}

TEST_F(SqliteDatabaseTest, StarSelectReportsTheDeclaredSpelling) {
  // SQLite matches column names without regard to case, so job_id reaches the column declared as
  // job_Id, here and in the WHERE below. The result must still carry the declared spelling,
  // because Row compares names exactly.
  db_->insert("jobs", {{"job_id", "J-1"}, {"title", "Pump"}}).get();
  auto rows = db_->rawQuery("SELECT j.* FROM jobs j WHERE job_id = ?", {"J-1"}).get();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["job_Id"], Value("J-1"));
}

TEST_F(SqliteDatabaseTest, OutsideTextIsBoundNeverSpliced) {
  // Pasted between quotes, this would end the string after x and turn the rest into a DELETE of
  // its own. Bound, it is plain text and must come back byte for byte.
  const std::string hostile = "x'); DELETE FROM jobs; --";
  db_->insert("jobs", {{"job_Id", "A"}, {"title", hostile}}).get();
  auto rows = db_->rawQuery("SELECT title FROM jobs WHERE title = ?", {hostile}).get();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["title"].asText(), hostile);
}

TEST_F(SqliteDatabaseTest, MisuseIsRefused) {
  struct Case {
    const char* name;
    std::function<base::Future<void>()> call;
  };
  // Brings futures of different types to one type so that the cases fit in a table. f is taken by
  // value and so lives in the coroutine's frame until it completes; co_await drops its value but
  // rethrows its error.
  auto asVoid = [](auto f) -> base::Future<void> { co_await f; };
  const Case cases[] = {
      {"too few arguments", [&] { return asVoid(db_->rawQuery("SELECT ?, ?", {1})); }},
      {"too many arguments", [&] { return asVoid(db_->rawQuery("SELECT 1", {1})); }},
      {"two statements in a query",
       [&] { return asVoid(db_->rawQuery("SELECT 1; DELETE FROM jobs")); }},
      {"arguments to a script", [&] { return db_->execute("SELECT ?; SELECT 2", {1}); }},
      {"table name that is not a name",
       [&] {
         return asVoid(db_->insert("jobs; DROP TABLE jobs", {{"title", "x"}}));
       }},
      {"column name that is not a name",
       [&] {
         return asVoid(db_->update("jobs", {{"title = title --", "x"}}));
       }},
      {"missing table", [&] { return asVoid(db_->rawQuery("SELECT * FROM nowhere")); }},
  };
  // Each call is made inside the assertion, so a refusal counts whether it is thrown at the call
  // or arrives through the future.
  for (const auto& c : cases) EXPECT_THROW(c.call().get(), DatabaseError) << c.name;
  // Would throw if the jobs table had been dropped, and would find a row if the refused insert had
  // been carried out.
  EXPECT_EQ(db_->rawQuery("SELECT * FROM jobs").get().size(), 0u);
  EXPECT_NO_THROW(db_->rawQuery("SELECT 1").get()) << "the connection stays usable";
}

TEST_F(SqliteDatabaseTest, HelpersWriteAndReadWithTheirConflictRules) {
  EXPECT_EQ(db_->insert("jobs", {{"id", 7}, {"job_Id", "A"}, {"title", "one"}}).get(), 7);
  EXPECT_THROW(db_->insert("jobs", {{"job_Id", "A"}, {"title", "two"}}).get(), DatabaseError);
  // The ignored insert adds no row, which is reported as id 0 rather than as an error.
  EXPECT_EQ(db_->insert("jobs", {{"job_Id", "A"}, {"title", "two"}}, Conflict::ignore).get(), 0);
  // Replace deletes the clashing row and inserts a new one, so there is still a single row A; the
  // two deletes at the end count on that.
  auto replaced =
      db_->insert("jobs", {{"job_Id", "A"}, {"title", "three"}}, Conflict::replace).get();
  EXPECT_NE(replaced, 0);
  db_->insert("jobs", {{"job_Id", "B"}, {"title", "bee"}, {"n", 1.5}}).get();

  EXPECT_EQ(db_->update("jobs", {{"n", 2.5}}, "job_Id = ?", {"B"}).get(), 1);
  EXPECT_EQ(db_->update("jobs", {{"n", 0.0}}, "job_Id = ?", {"nobody"}).get(), 0);

  QueryOptions options;
  options.columns = {"job_Id", "title", "n"};
  // Descending order puts B before A, so the limit of 1 leaves B, whose n the update changed from
  // 1.5 to 2.5.
  options.orderBy = "job_Id DESC";
  options.limit = 1;
  auto rows = db_->query("jobs", options).get();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], Row(ColumnValues{{"job_Id", "B"}, {"title", "bee"}, {"n", 2.5}}));

  EXPECT_EQ(db_->deleteFrom("jobs", "job_Id = ?", {"A"}).get(), 1);
  // Without a where the whole table is emptied; A went in the line before, so B is the one row
  // counted.
  EXPECT_EQ(db_->deleteFrom("jobs").get(), 1);
}

// The handle is taken by reference: it lives in the frame of Database::transaction, which awaits
// this coroutine before it finishes. The throw comes after both inserts so that the rollback has
// something to undo.
base::Future<void> writeTwo(Transaction& t, bool failAfter) {
  co_await t.insert("jobs", {{"job_Id", "T1"}});
  co_await t.insert("jobs", {{"job_Id", "T2"}});
  if (failAfter) throw std::runtime_error("second thoughts");
}

TEST_F(SqliteDatabaseTest, TransactionCommitsOnReturnAndRollsBackOnThrow) {
  auto failed = db_->transaction([](Transaction& t) { return writeTwo(t, true); });
  EXPECT_THROW(failed.get(), std::runtime_error);
  EXPECT_EQ(db_->rawQuery("SELECT * FROM jobs").get().size(), 0u);
  // While this flag is set, statements issued on the database are held back, so a failed
  // transaction has to clear it too.
  EXPECT_FALSE(db_->inTransaction());

  auto failedStatement = db_->transaction([](Transaction& t) -> base::Future<void> {
    co_await t.insert("jobs", {{"job_Id", "T1"}});
    co_await t.insert("jobs", {{"job_Id", "T1"}});  // unique clash
  });
  EXPECT_THROW(failedStatement.get(), DatabaseError);
  // The first insert had succeeded by itself; it must vanish along with the one that clashed.
  EXPECT_EQ(db_->rawQuery("SELECT * FROM jobs").get().size(), 0u);

  auto ok = db_->transaction([](Transaction& t) -> base::Future<int> {
    co_await writeTwo(t, false);
    co_return 2;
  });
  EXPECT_EQ(ok.get(), 2);
  EXPECT_EQ(db_->rawQuery("SELECT * FROM jobs").get().size(), 2u);
}

TEST_F(SqliteDatabaseTest, StatementsIssuedDuringATransactionWaitForItsEnd) {
  base::Completer<void> gate;
  // The lambda is a coroutine that captures by reference. That works because Database::transaction
  // keeps the lambda in its own frame while awaiting it, and gate outlives txn.get() below.
  auto txn = db_->transaction([&](Transaction& t) -> base::Future<void> {
    co_await t.insert("jobs", {{"job_Id", "inside"}});
    co_await gate.future();
    co_await t.insert("jobs", {{"job_Id", "inside-2"}});
  });
  // From here on the database has an open transaction, so the read, the insert and the second
  // transaction queue up behind it in this order.
  auto outsideRead = db_->rawQuery("SELECT job_Id FROM jobs ORDER BY id");
  auto outsideWrite = db_->insert("jobs", {{"job_Id", "outside"}});
  auto second = db_->transaction(
      [](Transaction& t) -> base::Future<void> {
        co_await t.insert("jobs", {{"job_Id", "second"}});
      });
  EXPECT_FALSE(outsideRead.isReady());
  EXPECT_FALSE(outsideWrite.isReady());
  EXPECT_FALSE(second.isReady());

  gate.complete();
  txn.get();
  // Two rows are inside and inside-2: the read ran after the commit, yet before the outside insert
  // that was issued after it.
  EXPECT_EQ(outsideRead.get().size(), 2u) << "the read saw the committed transaction";
  EXPECT_NE(outsideWrite.get(), 0);
  second.get();
  auto ids = db_->rawQuery("SELECT job_Id FROM jobs ORDER BY id").get();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[2]["job_Id"], Value("outside"));
  EXPECT_EQ(ids[3]["job_Id"], Value("second"));
}

TEST_F(SqliteDatabaseTest, FileIsSharedInWalModeWithABusyTimeout) {
  auto mode = db_->rawQuery("PRAGMA journal_mode").get();
  EXPECT_EQ(mode[0].values()[0], Value("wal"));
  // The short timeout lets the blocked insert below give up after about 50 ms instead of the
  // default 5 seconds.
  auto other = Database::open(db_->path(), {.busyTimeout = std::chrono::milliseconds(50)});
  db_->insert("jobs", {{"job_Id", "seen"}}).get();
  EXPECT_EQ(other->rawQuery("SELECT * FROM jobs").get().size(), 1u);

  // A writer holding the lock makes the other connection wait, then give up with "busy".
  base::Completer<void> gate;
  auto held = db_->transaction([&](Transaction& t) -> base::Future<void> {
    co_await t.insert("jobs", {{"job_Id", "held"}});
    co_await gate.future();
  });
  base::drainPendingTasks();  // the transaction now holds the lock and waits at the gate
  ASSERT_FALSE(held.isReady());
  auto blocked = other->insert("jobs", {{"job_Id", "blocked"}});
  try {
    blocked.get();
    ADD_FAILURE() << "expected busy";
  } catch (const DatabaseError& e) {
    // code() is the extended result code, whose low byte is the primary one: a busy snapshot, 517,
    // is 2 * 256 + 5 and gives 5 here as well.
    EXPECT_EQ(e.code() & 0xff, 5 /* SQLITE_BUSY */);
  }
  gate.complete();
  held.get();
  EXPECT_NE(other->insert("jobs", {{"job_Id", "after"}}).get(), 0);
}

TEST_F(SqliteDatabaseTest, ColumnsOfATableFollowItsSchemaWhoeverChangesIt) {
  using Names = std::vector<std::string>;
  auto columns = [&](std::string table) {
    // columnsOf returns a reference into the connection's own list, which belongs to the database
    // thread. The lambda's deduced return type makes it a copy before it crosses to the main
    // thread. table is captured by value, as the work runs on the other thread.
    return db_->run([table](Connection& c) { return c.columnsOf(table); }).get();
  };
  const Names jobs = {"id", "job_Id", "title", "n", "raw"};
  EXPECT_EQ(columns("jobs"), jobs);
  EXPECT_EQ(columns("jobs"), jobs) << "a second read gives the same";

  db_->execute("ALTER TABLE jobs ADD COLUMN house_id TEXT").get();
  Names added = jobs;
  added.push_back("house_id");
  EXPECT_EQ(columns("jobs"), added) << "changed on this connection";

  auto other = Database::open(db_->path());
  // Afterwards the name jobs stands for a different table with one column, so a list remembered by
  // name alone would be out of date.
  other->execute("ALTER TABLE jobs RENAME TO jobs_before; CREATE TABLE jobs (job_Id TEXT)").get();
  EXPECT_EQ(columns("jobs"), Names{"job_Id"}) << "replaced through another connection";
  other->execute("DROP TABLE jobs").get();
  EXPECT_EQ(columns("jobs"), Names{}) << "dropped";

  // A missing table gives an empty list rather than an error, and that empty answer must not stick
  // once the table is created.
  EXPECT_EQ(columns("later"), Names{});
  db_->execute("CREATE TABLE later (a TEXT, b INTEGER)").get();
  EXPECT_EQ(columns("later"), (Names{"a", "b"})) << "a table made after a first look";

  EXPECT_THROW(columns("jobs; DROP TABLE later"), DatabaseError);
  EXPECT_EQ(columns("later"), (Names{"a", "b"}));
}

TEST_F(SqliteDatabaseTest, StatementsRunOnTheDatabaseThreadInIssueOrder) {
  const auto mainThread = std::this_thread::get_id();
  auto where = db_->run([](Connection&) { return std::this_thread::get_id(); });
  EXPECT_FALSE(where.isReady()) << "completes on a later turn of the main loop";
  std::thread::id completedOn;
  where.onComplete([&] { completedOn = std::this_thread::get_id(); });
  std::vector<base::Future<std::int64_t>> writes;
  // The numbers differ, so the UNIQUE column accepts all of them.
  for (int i = 0; i < 200; ++i) writes.push_back(db_->insert("jobs", {{"job_Id", i}}));
  auto read = db_->rawQuery("SELECT count(*) AS n FROM jobs");
  EXPECT_NE(base::runUntil(where), mainThread);
  EXPECT_EQ(completedOn, mainThread);
  EXPECT_EQ(base::runUntil(read)[0]["n"], Value(200)) << "the read came after every write";
  // In an empty table ids start at 1, so write 0 gets id 1 and write 199 gets id 200 if they ran
  // in the order they were issued.
  for (std::size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i].get(), std::int64_t(i + 1));
}

TEST_F(SqliteDatabaseTest, ASleepingThreadOrMainLoopWakesForWhatIsHandedToIt) {
  using namespace std::chrono_literals;
  // Past the few microseconds either side watches before it sleeps.
  for (const auto pause : {0ms, 20ms}) {
    // Both ways of waiting are tried with each pause: base::runUntil, and a plain GLib loop that
    // blocks in poll.
    for (const bool mainLoopPoll : {false, true}) {
      std::this_thread::sleep_for(pause);  // the database thread is asleep by now
      auto answer = db_->run([pause](Connection&) {
        std::this_thread::sleep_for(pause);  // and the main thread by the time this is done
        return 7;
      });
      if (mainLoopPoll) {
        // The program's own wait: only the completion's wake-up ends the poll.
        bool late = false;
        // If the wake-up never came, the blocking iteration below would hang for good. This timer
        // ends it after ten seconds and sets late, so the test fails with a message instead.
        const guint guard = g_timeout_add_seconds(
            10,
            [](gpointer flag) -> gboolean {
              *static_cast<bool*>(flag) = true;
              return G_SOURCE_REMOVE;
            },
            &late);
        while (!answer.isReady() && !late) g_main_context_iteration(nullptr, TRUE);
        // Once fired, the timer has removed itself, and removing it again would be an error in
        // GLib. Unfired, it must go now, because it points at late, which ends with this block.
        if (!late) g_source_remove(guard);
        ASSERT_FALSE(late) << "pause " << pause.count() << " ms: the main loop was not woken";
        EXPECT_EQ(answer.get(), 7);
      } else {
        EXPECT_EQ(base::runUntil(answer), 7) << "pause " << pause.count() << " ms";
      }
    }
  }
}

TEST_F(SqliteDatabaseTest, AUnitOfWorkIsOneTransactionOnTheThread) {
  // A failing statement inside it rolls back everything it wrote.
  auto failed = db_->transaction([](Connection& c) {
    // Taking a Connection& selects the overload that runs the whole body synchronously on the
    // database thread; a Transaction& would select the one that awaits on the main loop.
    c.insert("jobs", {{"job_Id", "U1"}});
    c.insert("jobs", {{"job_Id", "U1"}});  // unique clash
  });
  EXPECT_THROW(base::runUntil(failed), DatabaseError);
  // The return type is spelled out because a body that just throws would deduce void; this way the
  // value-returning branch of Connection::transaction is covered too.
  auto thrown = db_->transaction([](Connection& c) -> int {
    c.insert("jobs", {{"job_Id", "U2"}});
    throw std::runtime_error("second thoughts");
  });
  EXPECT_THROW(base::runUntil(thrown), std::runtime_error);
  EXPECT_EQ(db_->rawQuery("SELECT * FROM jobs").get().size(), 0u);

  // A page bound into one prepared statement; a read issued meanwhile sees none or all of it.
  std::vector<std::string> page;
  for (int i = 0; i < 500; ++i) page.push_back("P" + std::to_string(i));
  auto before = db_->rawQuery("SELECT count(*) AS n FROM jobs");
  // page is captured by copy, since the body runs on another thread.
  auto written = db_->transaction([page](Connection& c) {
    auto insert = c.prepare("INSERT INTO jobs (job_Id, n) VALUES (?, ?)");
    int n = 0;
    // run() resets the statement, so one prepared insert serves the whole page. bindText keeps a
    // view, which is fine as id refers into page and stays alive past run(). Each run reports 1
    // changed row, adding up to 500.
    for (const auto& id : page) n += insert.bindText(1, id).bindReal(2, 0.5).run();
    return n;
  });
  auto after = db_->rawQuery("SELECT count(*) AS n FROM jobs");
  EXPECT_EQ(base::runUntil(written), 500);
  EXPECT_EQ(before.get()[0]["n"], Value(0));
  EXPECT_EQ(after.get()[0]["n"], Value(500));
  // A unit of work doesn't set this flag: it occupies the database thread from BEGIN to COMMIT, so
  // the order of the thread's queue is enough to keep others out.
  EXPECT_FALSE(db_->inTransaction());
}

TEST_F(SqliteDatabaseTest, AUnitOfWorkWaitsBehindAnOpenTransaction) {
  base::Completer<void> gate;
  auto held = db_->transaction([&](Transaction& t) -> base::Future<void> {
    co_await t.insert("jobs", {{"job_Id", "first"}});
    co_await gate.future();
    co_await t.insert("jobs", {{"job_Id", "first-2"}});
  });
  // Sent to the thread right away, this would issue BEGIN IMMEDIATE inside the transaction already
  // open on the connection, which SQLite refuses. It therefore waits on the main side until that
  // one ends.
  auto unit = db_->transaction(
      [](Connection& c) { return c.rawQuery("SELECT job_Id FROM jobs ORDER BY id").size(); });
  base::drainPendingTasks();
  EXPECT_FALSE(unit.isReady());
  gate.complete();
  EXPECT_EQ(base::runUntil(unit), 2u);
  held.get();
}

TEST_F(SqliteDatabaseTest, CloseSettlesEveryFutureQueuedOrLater) {
  base::Completer<void> gate;
  auto open = db_->transaction([&](Transaction& t) -> base::Future<void> {
    co_await t.insert("jobs", {{"job_Id", "in"}});
    co_await gate.future();
    co_await t.insert("jobs", {{"job_Id", "in-2"}});
  });
  std::vector<base::Future<std::int64_t>> queued;
  // These inserts are held behind the open transaction and have not been handed to the thread, so
  // although issued before close() they reach the connection after it and fail.
  for (int i = 0; i < 50; ++i) queued.push_back(db_->insert("jobs", {{"job_Id", i}}));
  auto unit = db_->transaction([](Connection& c) { return c.insert("jobs", {{"job_Id", "u"}}); });
  db_->close();
  EXPECT_FALSE(db_->isOpen());
  auto later = db_->rawQuery("SELECT 1");
  gate.complete();
  // This gives up the fixture's reference; the unfinished transaction still holds its own through
  // shared_from_this() until it ends.
  db_.reset();  // the thread stops once what was queued has run

  EXPECT_THROW(base::runUntil(open), DatabaseError) << "its last statement came after the close";
  // A future that was dropped instead of failed would leave runUntil waiting here.
  for (auto& f : queued) EXPECT_THROW(base::runUntil(f), DatabaseError);
  EXPECT_THROW(base::runUntil(unit), DatabaseError);
  EXPECT_THROW(base::runUntil(later), DatabaseError);

  // Work queued before a close still runs.
  auto db = Database::open((dir_ / "t.db").string());
  std::vector<base::Future<std::int64_t>> before;
  // No transaction is open this time, so the inserts go straight to the thread, ahead of the
  // close.
  for (int i = 0; i < 50; ++i) before.push_back(db->insert("jobs", {{"job_Id", 100 + i}}));
  db->close();
  db.reset();
  for (auto& f : before) EXPECT_NE(base::runUntil(f), 0);
  // Exactly 50 also shows that the row "in" from the interrupted transaction was never committed.
  EXPECT_EQ(Database::open((dir_ / "t.db").string())->rawQuery("SELECT * FROM jobs").get().size(),
            50u);
}

TEST_F(SqliteDatabaseTest, ResultsReadInPlaceAndCopiesOwnTheirValues) {
  db_->transaction([](Connection& c) {
       auto insert = c.prepare("INSERT INTO jobs (job_Id, title, n, raw) VALUES (?, ?, ?, ?)");
       const std::uint8_t bytes[] = {0, 1, 2};
       for (int i = 0; i < 5000; ++i) {
         const std::string id = "J" + std::to_string(i), title(40, char('a' + i % 26));
         insert.bindText(1, id).bindText(2, title).bindReal(3, i * 0.5);
         // Even rows leave parameter 4 unbound. sqlite3_reset alone keeps old bindings, so the
         // null expected in row 4998 below shows that the bytes bound for row 4997 didn't carry
         // over.
         if (i % 2) insert.bindBlob(4, bytes);
         insert.run();
       }
     })
      .get();
  auto rows = db_->rawQuery("SELECT job_Id, title, n, raw FROM jobs ORDER BY id").get();
  ASSERT_EQ(rows.size(), 5000u);
  EXPECT_EQ(&rows[0].columns(), &rows[4999].columns()) << "one name list for the result";
  EXPECT_EQ(rows[4999]["job_Id"].asText(), "J4999");
  EXPECT_EQ(rows[4999]["raw"].blobView().bytes.size(), 3u);
  // "J4999" is 5 bytes long, so the title starting exactly 5 bytes further on means that
  // neighbouring cells are packed without a gap or terminator.
  EXPECT_EQ(rows[4999]["job_Id"].textView().data() + 5, rows[4999]["title"].textView().data())
      << "read in place from one block";
  EXPECT_TRUE(rows[4998]["raw"].isNull());
  EXPECT_EQ(rows[3]["n"].asReal(), 1.5);
  EXPECT_THROW((void)rows[3]["n"].asText(), std::bad_variant_access);

  // The reads after it, one failing part way through its rows, leave it as it was and see only
  // their own rows.
  EXPECT_THROW(db_->rawQuery("SELECT job_Id, CASE WHEN id > 100 THEN abs(-9223372036854775807 - 1) "
                             "END AS v FROM jobs ORDER BY id")
                   .get(),
               DatabaseError);
  // The query above reads 100 rows before it fails at id 101, where abs() of the smallest 64-bit
  // integer overflows. Nothing of those rows, nor their second column, may turn up in this result.
  auto few = db_->rawQuery("SELECT job_Id FROM jobs ORDER BY id LIMIT 2").get();
  ASSERT_EQ(few.size(), 2u);
  EXPECT_EQ(few[1]["job_Id"].asText(), "J1");
  EXPECT_EQ(few[1].size(), 1u);
  EXPECT_EQ(rows[4999]["title"].asText(), std::string(40, char('a' + 4999 % 26)));

  Row kept = rows[7];
  Value title = rows[7]["title"];
  Value moved = Value(rows[8]["title"]);
  Rows movedRows = std::move(rows);
  // Of this result's rows just kept is left, and its shared pointer now holds the block of cells
  // and text; title and moved own their bytes. Rows 7 and 8 have titles of 'a' + 7 = 'h' and 'a' +
  // 8 = 'i'.
  movedRows.clear();
  EXPECT_EQ(kept["job_Id"], Value("J7")) << "a row keeps its result alive";
  EXPECT_EQ(title.asText(), std::string(40, 'h'));
  EXPECT_EQ(moved.asText(), std::string(40, 'i'));

  EXPECT_EQ(Row(ColumnValues{{"a", 1}, {"b", "x"}}), Row(ColumnValues{{"a", 1}, {"b", "x"}}));
  // The values are equal and the column names differ, which is enough to make two rows unequal.
  EXPECT_NE(Row(ColumnValues{{"a", 1}}), Row(ColumnValues{{"b", 1}}));
}

TEST_F(SqliteDatabaseTest, OpeningAMissingFileWithoutCreateFails) {
  EXPECT_THROW(Database::open((dir_ / "absent.db").string(), {.create = false}), DatabaseError);
}

TEST_F(SqliteDatabaseTest, ClosedDatabaseRefusesStatements) {
  db_->close();
  // The call itself still returns a future after close(); the refusal comes out of get().
  EXPECT_THROW(db_->rawQuery("SELECT 1").get(), DatabaseError);
}

}  // namespace
}  // namespace sqlite
