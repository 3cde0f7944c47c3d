// The job material store on one device without a backend: reading, adding with stock, removing
// with tombstones, and how a backend row merges into a local line.
#include "app/services/materials/job_materials_service.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/app_logger.h"
#include "base/secure_random.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace {

// While set, the kernel's random source answers this process with bytes of 0x5a only, so an id
// made from it can be told from one made any other way.
std::atomic<bool> fixedKernelRandom{false};

}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  if (fixedKernelRandom) {
    std::memset(buffer, 0x5a, length);
    return static_cast<ssize_t>(length);
  }
  return syscall(SYS_getrandom, buffer, length, flags);
}

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

TEST(JobMaterialLineTest, ReadsALocalRowWithItsDefaults) {
  struct Case {
    const char* name;
    sqlite::ColumnValues row;
    JobMaterialLine want;
  };
  const Case cases[] = {
      {"full row",
       {{"id", 7},
        {"job_part_id", "jp-1"},
        {"part_id", 12},
        {"part_number", "PN-1"},
        {"description", "Valve"},
        {"quantity", 2.5},
        {"price_at_time", 4}},
       {"jp-1", 12, "PN-1", "Valve", 2.5, 4.0, 7}},
      {"absent values",
       {{"id", 8},
        {"job_part_id", nullptr},
        {"part_id", nullptr},
        {"quantity", nullptr},
        {"price_at_time", nullptr}},
       {"", 0, std::nullopt, std::nullopt, 1.0, 0.0, 8}},
      {"numbers as text",
       {{"id", 9}, {"quantity", " 3 "}, {"price_at_time", "1.25"}},
       {"", 0, std::nullopt, std::nullopt, 3.0, 1.25, 9}},
  };
  for (const auto& c : cases) {
    const auto line = JobMaterialLine::fromRow(GetJobPartsRow(sqlite::Row(c.row)));
    EXPECT_EQ(line, c.want) << c.name;
  }
  EXPECT_EQ((JobMaterialLine{"x", 1, {}, {}, 2.5, 4.0, {}}).amount(), 10.0);
  EXPECT_ANY_THROW(JobMaterialLine::fromRow(
      GetJobPartsRow(sqlite::Row(sqlite::ColumnValues{{"quantity", "two"}}))));
}

TEST(JobMaterialDecisionsTest, CloudRowsAndTimes) {
  const std::set<std::string> deleted = {"gone"};
  struct Apply {
    const char* id;
    bool want;
  };
  for (const Apply& c : {Apply{"kept", true}, Apply{" gone ", false}, Apply{"gone", false},
                         Apply{"  ", false}, Apply{"", false}})
    EXPECT_EQ(JobMaterialDeletePlan::shouldApplyCloudRow(c.id, deleted), c.want) << c.id;

  struct Time {
    Json value;
    std::int64_t want;
  };
  const Time times[] = {
      {nullptr, 0},
      {1234, 1234},
      {12.9, 12},
      {"2026-01-01T00:00:00Z", 1'767'225'600'000},
      {"2026-01-01T00:00:00.0009+00:00", 1'767'225'600'000},
      {"2026-01-01T00:00:00.999999Z", 1'767'225'600'999},
      {"not a time", 0},
  };
  for (const auto& c : times)
    EXPECT_EQ(JobMaterialsService::_cloudUpdatedAtMs(c.value), c.want) << c.value.dump();
}

// One device with a backend it cannot reach and nobody signed in.
class OfflineMaterialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = dir_.file("client_list.db");
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db_ = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db_).get();
    db_->rawDelete("DELETE FROM local_job_parts").get();
    client_ = supabase::SupabaseClient::create("http://127.0.0.1:9", "anon");
    service_ = makeService();
    db_->rawInsert(
           "INSERT OR REPLACE INTO local_parts (id, part_id, part_number, description, quantity, "
           "synced) VALUES (501, 'P-501', 'PN-501', 'Ball valve', 2, 1)")
        .get();
  }
  void TearDown() override { client_->dispose(); }

  std::unique_ptr<JobMaterialsService> makeService() {
    return std::make_unique<JobMaterialsService>([this] {
      ++contexts_;
      SyncContext c;
      c.db = db_;
      c.client = client_;
      c.prefs = std::make_shared<prefs::InMemoryPreferences>();
      c.organizationId = "org-1";
      return base::Future<SyncContext>::ready(c);
    });
  }
  SyncContext ctx() {
    SyncContext c;
    c.db = db_;
    c.client = client_;
    c.organizationId = "org-1";
    return c;
  }
  JobMaterialLine add(double quantity, bool decrement = true) {
    JobMaterialsService::AddOptions o;
    o.decrementStock = decrement;
    o.supabaseJobId = 77;
    return wait(service_->addMaterial("Ball valve", "J-1", 501, "PN-501", 9.5, quantity, o));
  }
  sqlite::Rows rows(const std::string& sql, sqlite::Args args = {}) {
    return db_->rawQuery(sql, std::move(args)).get();
  }
  sqlite::Row line(const std::string& id) {
    auto r = rows("SELECT * FROM local_job_parts WHERE job_part_id = ?", {id});
    EXPECT_EQ(r.size(), 1u) << id;
    return r.empty() ? sqlite::Row() : r.front();
  }
  sqlite::Value stock() {
    return rows("SELECT quantity FROM local_parts WHERE id = 501")[0]["quantity"];
  }
  bool merge(Json row) { return wait(service_->_upsertCloudJobPartRow(ctx(), row, "J-1", 77)); }

  testing::ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
  std::shared_ptr<supabase::SupabaseClient> client_;
  std::unique_ptr<JobMaterialsService> service_;
  int contexts_ = 0;
};

TEST_F(OfflineMaterialsTest, AddingStoresAnUnsyncedLineAndLowersStockNeverBelowZero) {
  const auto planned = add(1, /*decrement=*/false);
  EXPECT_EQ(stock(), sqlite::Value(2.0));
  const auto used = add(5);
  EXPECT_EQ(stock(), sqlite::Value(0.0));
  EXPECT_EQ(rows("SELECT synced FROM local_parts WHERE id = 501")[0]["synced"], sqlite::Value(0));

  EXPECT_EQ(used.jobPartId.size(), 36u);
  EXPECT_EQ(used.jobPartId[14], '4');
  EXPECT_NE(used.jobPartId, planned.jobPartId);
  EXPECT_FALSE(used.localRowId);
  auto row = line(used.jobPartId);
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  EXPECT_EQ(row["supabase_job_id"], sqlite::Value(77));
  EXPECT_EQ(row["job_id"], sqlite::Value("J-1"));
  EXPECT_EQ(row["created_at"], row["updated_at"]);

  // Nobody signed in: the immediate push leaves the line as it is.
  bool skipped = false;
  for (const auto& e : AppLogger::instance().entries())
    skipped |= e->level == LogLevel::warn && e->message == "Push skipped — no signed-in user";
  EXPECT_TRUE(skipped);

  auto lines = wait(service_->getMaterialsForJob("J-1"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].localRowId);

  // Without a backend job id the line is still stored.
  const auto orphan = wait(service_->addMaterial("Tape", "J-none", 501, "PN-501", 1, 1,
                                                 {false, std::nullopt, std::nullopt}));
  EXPECT_TRUE(line(orphan.jobPartId)["supabase_job_id"].isNull());

  const int before = contexts_;
  EXPECT_TRUE(wait(service_->getMaterialsForJob("")).empty());
  EXPECT_EQ(contexts_, before);
}

// A line's id is made on this device and must not repeat on another one: it comes from the
// kernel's random source, as every other row id of the app.
TEST_F(OfflineMaterialsTest, LineIdsComeFromTheKernelsRandomSource) {
  fixedKernelRandom = true;
  const auto added = add(1, /*decrement=*/false);
  fixedKernelRandom = false;
  std::array<std::uint8_t, 16> bytes;
  bytes.fill(0x5a);
  EXPECT_EQ(added.jobPartId, base::uuidV4Of(bytes));
}

TEST_F(OfflineMaterialsTest, RemovalsLeaveTombstonesThatOutliveARestart) {
  const auto a = add(1, false);
  const auto b = add(2, false);

  // Blank id, no row: nothing happens.
  wait(service_->removeMaterial("  ", std::nullopt));
  EXPECT_EQ(rows("SELECT * FROM local_job_parts").size(), 2u);

  // A row without a job part id goes locally only.
  const auto bare = db_->rawInsert(
                           "INSERT INTO local_job_parts (job_part_id, local_job_id, part_id, "
                           "synced) VALUES ('', 'J-1', 501, 0)")
                        .get();
  wait(service_->removeMaterial("", bare));
  EXPECT_TRUE(rows("SELECT * FROM local_job_parts WHERE id = ?", {bare}).empty());
  EXPECT_TRUE(rows("SELECT * FROM deleted_job_parts").empty());

  // Offline: the line goes, its tombstone stays pending; twice leaves one tombstone.
  wait(service_->removeMaterial(a.jobPartId, std::nullopt));
  EXPECT_EQ(rows("SELECT local_job_id FROM deleted_job_parts")[0]["local_job_id"],
            sqlite::Value("J-1"));
  wait(service_->removeMaterial(a.jobPartId, std::nullopt));
  EXPECT_EQ(rows("SELECT * FROM deleted_job_parts").size(), 1u);
  EXPECT_TRUE(service_->pendingCloudDeletes().count(a.jobPartId));

  // The backend row of the removed line does not come back, nor does a local copy of it.
  EXPECT_FALSE(merge({{"job_part_id", a.jobPartId}, {"part_id", 501}, {"quantity", 1}}));
  db_->rawInsert(
         "INSERT INTO local_job_parts (job_part_id, local_job_id, part_id, synced) "
         "VALUES (?, 'J-1', 501, 1)",
         {a.jobPartId})
      .get();
  service_ = makeService();  // a restart: only the tombstone remembers
  auto lines = wait(service_->getMaterialsForJob("J-1"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].jobPartId, b.jobPartId);
  EXPECT_TRUE(rows("SELECT * FROM local_job_parts WHERE job_part_id = ?", {a.jobPartId}).empty());
  EXPECT_TRUE(service_->pendingCloudDeletes().count(a.jobPartId));
}

TEST_F(OfflineMaterialsTest, BackendRowsMergeKeepingEditsMadeHere) {
  // A pulled line whose part is not on this device has empty texts; a later merge never blanks
  // texts it has.
  Json remote = {{"job_part_id", "jp-r"},  {"part_id", 999},
                 {"quantity", 2},          {"price_at_time", 3.5},
                 {"notes", "from office"}, {"updated_at", "2026-01-01T00:00:00Z"}};
  EXPECT_TRUE(merge(remote));
  auto row = line("jp-r");
  EXPECT_EQ(row["part_number"], sqlite::Value(""));
  EXPECT_EQ(row["updated_at"], sqlite::Value(1'767'225'600'000));
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  db_->rawUpdate(
         "UPDATE local_job_parts SET part_number = 'PN-999', description = 'Pump' "
         "WHERE job_part_id = 'jp-r'")
      .get();
  // The same values again: nothing is rewritten.
  EXPECT_FALSE(merge(remote));
  remote["quantity"] = 4;
  EXPECT_TRUE(merge(remote));
  row = line("jp-r");
  EXPECT_EQ(row["quantity"], sqlite::Value(4.0));
  EXPECT_EQ(row["part_number"], sqlite::Value("PN-999"));
  EXPECT_EQ(row["description"], sqlite::Value("Pump"));

  // Offline edit of the quantity here; the backend row meanwhile has a newer time and a new note:
  // the edit stays (and waits for a push), the note arrives.
  db_->rawUpdate(
         "UPDATE local_job_parts SET quantity = 6, updated_at = 5, synced = 0 "
         "WHERE job_part_id = 'jp-r'")
      .get();
  remote["notes"] = "bring gloves";
  remote["updated_at"] = "2026-02-01T00:00:00Z";
  EXPECT_TRUE(merge(remote));
  row = line("jp-r");
  EXPECT_EQ(row["quantity"], sqlite::Value(6.0));
  EXPECT_EQ(row["notes"], sqlite::Value("bring gloves"));
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  // Once the backend holds the same quantity, the line is in step again.
  remote["quantity"] = 6;
  EXPECT_TRUE(merge(remote));
  EXPECT_EQ(line("jp-r")["synced"], sqlite::Value(1));

  // Without either time the line takes the current time; without an id or part nothing lands.
  const auto before = base::DateTime::now().millisecondsSinceEpoch();
  EXPECT_TRUE(merge({{"job_part_id", "jp-t"}, {"part_id", 501}}));
  EXPECT_GE(line("jp-t")["updated_at"].asInteger(), before);
  EXPECT_EQ(line("jp-t")["part_number"], sqlite::Value("PN-501"));
  EXPECT_EQ(line("jp-t")["quantity"], sqlite::Value(1.0));
  EXPECT_FALSE(merge({{"job_part_id", " "}, {"part_id", 501}}));
  EXPECT_FALSE(merge({{"job_part_id", "jp-x"}, {"part_id", nullptr}}));
  EXPECT_TRUE(rows("SELECT * FROM local_job_parts WHERE job_part_id = 'jp-x'").empty());
}

}  // namespace
}  // namespace app
