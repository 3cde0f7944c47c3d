/*
 * Checks the shadow logic against a real SQLite file holding one small table. SetUp creates the
 * table and then installs its shadow trigger, so plain UPDATE statements in the tests act as the
 * local writers. The merge and comparison tests work on values in memory. The push and trigger
 * tests go through the database: they change rows, settle a push, then read both the row and its
 * shadow back. Work on the database is awaited with get(), so the next statement sees its result.
 */
#include "app/backend/sqlite/sync_shadow.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"

namespace app {
namespace {

using sqlite::Value;

// The key, id, updated_at and synced stay out of the column list, as MirroredTable asks. Only
// notes is protected against blanks.
const MirroredTable kItems{"items", "item_key", {"title", "notes", "qty"}, {"notes"}};

// gtest builds a new fixture for each test, so no row or shadow carries over from one test to the
// next.
class SyncShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = sqlite::Database::open(dir_.file("shadow.db"));
    db_->execute(
           "CREATE TABLE items (id INTEGER PRIMARY KEY, item_key TEXT, title TEXT, "
           "notes TEXT, qty REAL, updated_at INTEGER, synced INTEGER NOT NULL DEFAULT 0)")
        .get();
    // This has to follow CREATE TABLE, because SQLite refuses a trigger on a table that does not
    // exist.
    SyncShadow::installFor(*db_, kItems).get();
  }
  // Reads the row anew on each call, so it shows what a trigger or settlePush has just written.
  sqlite::Row row(const std::string& key) {
    return db_->rawQuery("SELECT * FROM items WHERE item_key = ?", {key}).get().at(0);
  }
  std::optional<Snapshot> shadow(const std::string& key) {
    return SyncShadow::confirmed(*db_, kItems, key).get();
  }
  // As a map, the update compares by column name and value, whatever order the merge wrote it in.
  std::map<std::string, Value> updateOf(const PullDecision& d) {
    return {d.update.begin(), d.update.end()};
  }

  // Declared before db_ so that it is destroyed after it: the fixture lets go of the database
  // before the folder is deleted.
  testing::ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
};

// In the first case the local note "gate code 2" differs from the shadow's "gate code 1", so it
// stays, while the title still equals its shadow and takes "Boiler swap". The expected updates
// also fix the bookkeeping: a row that keeps edits gets neither updated_at nor synced, one whose
// edits turn out to match the backend gets both, and a row already synced gets updated_at alone.
TEST_F(SyncShadowTest, APullKeepsOnlyTheColumnsEditedHere) {
  const Snapshot confirmed = {{"title", "Boiler"}, {"notes", "gate code 1"}, {"qty", 2}};
  struct Case {
    const char* what;
    sqlite::ColumnValues local;
    std::optional<Snapshot> shadow;
    Snapshot remote;
    std::map<std::string, Value> update;
    bool keepsEdits;
  } cases[] = {
      {"an unsynced note edit survives; the other device's title arrives",
       {{"title", "Boiler"}, {"notes", "gate code 2"}, {"qty", 2}, {"synced", 0}},
       confirmed,
       {{"title", "Boiler swap"}, {"notes", "gate code 1"}, {"qty", 2}, {"updated_at", 9}},
       {{"title", "Boiler swap"}, {"qty", 2}},
       true},
      {"an unsynced row takes a note it did not edit",
       {{"title", "Boiler!"}, {"notes", "gate code 1"}, {"qty", 2}, {"synced", 0}},
       confirmed,
       {{"title", "Boiler"}, {"notes", "new note"}, {"qty", 2.0}, {"updated_at", 9}},
       {{"notes", "new note"}, {"qty", 2.0}},
       true},
      {"an edit the backend already holds settles the row",
       {{"title", "Boiler"}, {"notes", "same"}, {"qty", 2}, {"synced", 0}},
       confirmed,
       {{"title", "Boiler"}, {"notes", "same"}, {"qty", 2}, {"updated_at", 9}},
       {{"title", "Boiler"}, {"qty", 2}, {"updated_at", 9}, {"synced", 1}},
       false},
      {"a never-confirmed unsynced row keeps everything that differs",
       {{"title", "Mine"}, {"notes", "n"}, {"qty", 1}, {"synced", 0}},
       std::nullopt,
       {{"title", "Theirs"}, {"notes", "n"}, {"qty", 1}, {"updated_at", 9}},
       {},
       true},
      {"a synced row takes everything but a blank note",
       {{"title", "Old"}, {"notes", "keep me"}, {"qty", 1}, {"synced", 1}},
       confirmed,
       {{"title", "New"}, {"notes", "  "}, {"qty", 3}, {"updated_at", 9}},
       {{"title", "New"}, {"qty", 3}, {"updated_at", 9}},
       false},
      {"an unsynced row also keeps its note against a blank it did not edit",
       {{"title", "Mine"}, {"notes", "gate code 1"}, {"qty", 2}, {"synced", 0}},
       confirmed,
       {{"title", "Boiler"}, {"notes", nullptr}, {"qty", 2}},
       {{"qty", 2}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // mergePull takes no database, so the local row is built straight from the case's column
    // values.
    auto d = SyncShadow::mergePull(kItems, sqlite::Row(c.local), c.shadow, c.remote);
    EXPECT_EQ(updateOf(d), c.update);
    EXPECT_EQ(d.keepsLocalEdits, c.keepsEdits);
    // What the backend holds becomes the shadow, whatever was kept.
    EXPECT_EQ(d.confirm.at("title"), c.remote.at("title"));
  }
}

TEST_F(SyncShadowTest, APushSettlesTheRowOnlyWhenItStillHoldsWhatWasSent) {
  db_->execute(
         "INSERT INTO items (item_key, title, notes, qty, synced) VALUES "
         "('a', 'T', 'N', 1, 0), ('b', 'T', 'N', 1, 0), ('c', 'T', 'N', 1, 0)")
      .get();
  auto sentOf = [&](const std::string& key) { return snapshotOf(kItems, row(key)); };
  // Taken before the edit to b, these snapshots stand for the values each push carried.
  Snapshot a = sentOf("a"), b = sentOf("b"), c = sentOf("c");
  // b is edited while its push is on the way; c's backend lacked the notes column.
  db_->execute("UPDATE items SET notes = 'typed meanwhile', synced = 0 WHERE item_key = 'b'").get();
  // Without notes in the sent values, nothing confirms the local 'N', so c has to stay unsynced
  // even though nobody edited it.
  c.erase("notes");
  struct Case {
    const char* key;
    Snapshot sent;
    bool synced;
  } cases[] = {{"a", a, true}, {"b", b, false}, {"c", c, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(SyncShadow::settlePush(*db_, kItems, k.key, k.sent, "item_key = ?", {k.key}).get(),
              k.synced);
    // The stored flag is checked as well as the returned one, since later pulls and pushes go by
    // the column.
    EXPECT_EQ(row(k.key)["synced"], Value(k.synced ? 1 : 0));
  }
  // The edit made meanwhile is what the next push sends, and only that.
  EXPECT_EQ(SyncShadow::changedColumns(kItems, row("b"), shadow("b")),
            std::set<std::string>{"notes"});
  EXPECT_EQ(SyncShadow::changedColumns(kItems, row("c"), shadow("c")),
            std::set<std::string>{"notes"});
  // Row a is synced and its shadow dropped, which must read as no local edits rather than as a row
  // never confirmed.
  EXPECT_TRUE(SyncShadow::changedColumns(kItems, row("a"), shadow("a")).empty());
}

// The row is inserted as synced and so starts with no shadow. The first update takes synced from 1
// to 0, and that step must save the values from before the edit.
TEST_F(SyncShadowTest, AWriterMarkingASyncedRowUnsyncedLeavesWhatTheBackendHeld) {
  db_->execute(
         "INSERT INTO items (item_key, title, notes, qty, synced) VALUES "
         "('s', 'T', 'N', 1, 1), (NULL, 'no key', NULL, 0, 1)")
      .get();
  const Snapshot before = snapshotOf(kItems, row("s"));
  db_->execute("UPDATE items SET title = 'edited', synced = 0 WHERE item_key = 's'").get();
  // A second edit before any push: the shadow still holds the backend's values.
  db_->execute("UPDATE items SET notes = 'again', synced = 0 WHERE item_key = 's'").get();
  EXPECT_EQ(shadow("s"), before);
  EXPECT_EQ(SyncShadow::changedColumns(kItems, row("s"), shadow("s")),
            (std::set<std::string>{"notes", "title"}));
  // Updates that do not mark the row, and rows without a key, are left alone.
  db_->execute("UPDATE items SET qty = 5 WHERE item_key = 's'").get();
  EXPECT_EQ(shadow("s"), before);
  // The count of 1 shows that the update of a row without a key still goes through with the
  // trigger in place.
  EXPECT_EQ(db_->rawUpdate("UPDATE items SET title = 'x', synced = 0 WHERE item_key IS NULL").get(),
            1);
  // Settled, the row is its own shadow again.
  EXPECT_TRUE(
      SyncShadow::settlePush(*db_, kItems, "s", snapshotOf(kItems, row("s")), "item_key = ?", {"s"})
          .get());
  EXPECT_EQ(shadow("s"), std::nullopt);
}

// Null is held apart from both empty text and 0. A number matches text through its text form, so
// "2" equals 2 and "2x" does not, and trailing spaces count between texts.
TEST_F(SyncShadowTest, StoredValuesCompareAsSQLiteHoldsThem) {
  struct Case {
    Value a, b;
    bool same;
  } cases[] = {
      {Value(1), Value(1.0), true}, {Value("2"), Value(2), true}, {Value("2x"), Value(2), false},
      {Value(), Value(""), false},  {Value(), Value(), true},     {Value("a"), Value("a "), false},
      {Value(0), Value(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameStoredValue(c.a, c.b), c.same);
}

}  // namespace
}  // namespace app
