#include "platform/sqlite/database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace sqlite {
namespace {

namespace fs = std::filesystem;

class SqliteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sqlite_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = Database::open((dir_ / "t.db").string());
    db_->execute(
           "CREATE TABLE jobs (id INTEGER PRIMARY KEY, job_Id TEXT UNIQUE, title TEXT, n REAL,"
           " raw BLOB);")
        .get();
  }
  void TearDown() override {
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
    auto rows = db_->rawQuery("SELECT ? AS job_Id", {c.value}).get();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].columns(), std::vector<std::string>{"job_Id"}) << c.name;
    EXPECT_EQ(rows[0]["job_Id"], c.value) << c.name;
    EXPECT_FALSE(rows[0].contains("job_id")) << "names are compared exactly";
  }
}

TEST_F(SqliteDatabaseTest, StarSelectReportsTheDeclaredSpelling) {
  db_->insert("jobs", {{"job_id", "J-1"}, {"title", "Pump"}}).get();
  auto rows = db_->rawQuery("SELECT j.* FROM jobs j WHERE job_id = ?", {"J-1"}).get();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["job_Id"], Value("J-1"));
}

TEST_F(SqliteDatabaseTest, OutsideTextIsBoundNeverSpliced) {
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
  for (const auto& c : cases) {
    auto f = c.call();
    ASSERT_TRUE(f.isReady()) << c.name;
    EXPECT_THROW(f.get(), DatabaseError) << c.name;
  }
  EXPECT_EQ(db_->rawQuery("SELECT * FROM jobs").get().size(), 0u);
  EXPECT_NO_THROW(db_->rawQuery("SELECT 1").get()) << "the connection stays usable";
}

TEST_F(SqliteDatabaseTest, HelpersWriteAndReadWithTheirConflictRules) {
  EXPECT_EQ(db_->insert("jobs", {{"id", 7}, {"job_Id", "A"}, {"title", "one"}}).get(), 7);
  EXPECT_THROW(db_->insert("jobs", {{"job_Id", "A"}, {"title", "two"}}).get(), DatabaseError);
  EXPECT_EQ(db_->insert("jobs", {{"job_Id", "A"}, {"title", "two"}}, Conflict::ignore).get(), 0);
  auto replaced =
      db_->insert("jobs", {{"job_Id", "A"}, {"title", "three"}}, Conflict::replace).get();
  EXPECT_NE(replaced, 0);
  db_->insert("jobs", {{"job_Id", "B"}, {"title", "bee"}, {"n", 1.5}}).get();

  EXPECT_EQ(db_->update("jobs", {{"n", 2.5}}, "job_Id = ?", {"B"}).get(), 1);
  EXPECT_EQ(db_->update("jobs", {{"n", 0.0}}, "job_Id = ?", {"nobody"}).get(), 0);

  QueryOptions options;
  options.columns = {"job_Id", "title", "n"};
  options.orderBy = "job_Id DESC";
  options.limit = 1;
  auto rows = db_->query("jobs", options).get();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], Row(ColumnValues{{"job_Id", "B"}, {"title", "bee"}, {"n", 2.5}}));

  EXPECT_EQ(db_->deleteFrom("jobs", "job_Id = ?", {"A"}).get(), 1);
  EXPECT_EQ(db_->deleteFrom("jobs").get(), 1);
}

base::Future<void> writeTwo(Transaction& t, bool failAfter) {
  co_await t.insert("jobs", {{"job_Id", "T1"}});
  co_await t.insert("jobs", {{"job_Id", "T2"}});
  if (failAfter) throw std::runtime_error("second thoughts");
}

TEST_F(SqliteDatabaseTest, TransactionCommitsOnReturnAndRollsBackOnThrow) {
  auto failed = db_->transaction([](Transaction& t) { return writeTwo(t, true); });
  EXPECT_THROW(failed.get(), std::runtime_error);
  EXPECT_EQ(db_->rawQuery("SELECT * FROM jobs").get().size(), 0u);
  EXPECT_FALSE(db_->inTransaction());

  auto failedStatement = db_->transaction([](Transaction& t) -> base::Future<void> {
    co_await t.insert("jobs", {{"job_Id", "T1"}});
    co_await t.insert("jobs", {{"job_Id", "T1"}});  // unique clash
  });
  EXPECT_THROW(failedStatement.get(), DatabaseError);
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
  auto txn = db_->transaction([&](Transaction& t) -> base::Future<void> {
    co_await t.insert("jobs", {{"job_Id", "inside"}});
    co_await gate.future();
    co_await t.insert("jobs", {{"job_Id", "inside-2"}});
  });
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
  ASSERT_TRUE(txn.isReady());
  txn.get();
  ASSERT_TRUE(outsideRead.isReady());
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
  auto other = Database::open(db_->path(), {.busyTimeout = std::chrono::milliseconds(50)});
  db_->insert("jobs", {{"job_Id", "seen"}}).get();
  EXPECT_EQ(other->rawQuery("SELECT * FROM jobs").get().size(), 1u);

  // A writer holding the lock makes the other connection wait, then give up with "busy".
  base::Completer<void> gate;
  auto held = db_->transaction([&](Transaction& t) -> base::Future<void> {
    co_await t.insert("jobs", {{"job_Id", "held"}});
    co_await gate.future();
  });
  auto blocked = other->insert("jobs", {{"job_Id", "blocked"}});
  ASSERT_TRUE(blocked.isReady());
  try {
    blocked.get();
    ADD_FAILURE() << "expected busy";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.code() & 0xff, 5 /* SQLITE_BUSY */);
  }
  gate.complete();
  held.get();
  EXPECT_NE(other->insert("jobs", {{"job_Id", "after"}}).get(), 0);
}

TEST_F(SqliteDatabaseTest, OpeningAMissingFileWithoutCreateFails) {
  EXPECT_THROW(Database::open((dir_ / "absent.db").string(), {.create = false}), DatabaseError);
}

TEST_F(SqliteDatabaseTest, ClosedDatabaseRefusesStatements) {
  db_->close();
  EXPECT_THROW(db_->rawQuery("SELECT 1").get(), DatabaseError);
}

}  // namespace
}  // namespace sqlite
