// The resolver and the numbering without a backend: photo-folder naming from the local job and
// client, and every operation's answer when the local database cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/jobs/job_id_service.h"
#include "base/clock.h"

namespace app {
namespace {

constexpr std::int64_t kMs = 1'767'225'600'000;  // 2026-01-01T00:00:00Z

// Calls the static overload with a context holding only a database, because the naming needs
// neither a backend client nor an organization.
TEST(PhotoFolderInfoTest, NamesComeFromTheJobAndItsClient) {
  // The clock is set in microseconds, one day after kMs, so a folder dated by the clock cannot be
  // mistaken for one dated from a row.
  base::FakeClock clock(kMs * 1000 + 86'400'000'000LL);
  testing::ScratchDir dir;
  const std::string file = dir.file("client_list.db");
  std::filesystem::copy_file(baseDatabaseAssetPath(), file);
  std::shared_ptr<sqlite::Database> db = sqlite::Database::open(file);
  applySqliteSchemaMigrations(*db).get();
  // Whatever rows the copied asset holds are removed, so that only those inserted below can match.
  db->rawDelete("DELETE FROM local_jobs").get();
  db->rawDelete("DELETE FROM local_clients").get();
  // The padding checks that the folder name is trimmed.
  db->insert("local_clients", {{"client_id", "C-CO"}, {"company_name", " Reyes Plumbing "}}).get();
  // The text "null" must count as no company name, which leads to the person's name.
  db->insert("local_clients", {{"client_id", "C-PER"},
                               {"company_name", "null"},
                               {"first_name", "Lee"},
                               {"last_name", " Moss"}})
      .get();
  // Has a company client and a scheduled date in milliseconds.
  db->insert("local_jobs", {{"job_Id", "JOB-1"},
                            {"title", " Boiler "},
                            {"client_id", "C-CO"},
                            {"scheduled_date", kMs}})
      .get();
  // Has no scheduled date, so created_at must be used, and its padded client id must be trimmed
  // before the client is looked up.
  db->insert("local_jobs", {{"job_Id", "JOB-2"},
                            {"title", ""},
                            {"description", "Leak"},
                            {"client_id", " C-PER "},
                            {"created_at", kMs + 1000}})
      .get();
  // A blank title without a description falls back to the job id, and the client does not exist.
  // Its date is in microseconds and must be recognised as such: the expected value is kMs + 2000
  // milliseconds.
  db->insert("local_jobs", {{"job_Id", "JOB-3"},
                            {"title", "  "},
                            {"client_id", "C-GONE"},
                            {"scheduled_date", (kMs + 2000) * 1000}})
      .get();
  SyncContext ctx;
  ctx.db = db;

  // The " Given " title must win over JOB-2's description. JOB-NONE has no row, so its date is the
  // present; the comparison to the microsecond holds because the fake clock is in force for both
  // sides.
  struct Case {
    std::optional<std::string> title;
    const char* jobId;
    JobPhotoFolderInfo info;
  } cases[] = {
      {std::nullopt,
       "JOB-1",
       {"Reyes Plumbing", "JOB-1", "Boiler", base::DateTime::fromMillisecondsSinceEpoch(kMs)}},
      {" Given ",
       "JOB-2",
       {"Lee Moss", "JOB-2", "Given", base::DateTime::fromMillisecondsSinceEpoch(kMs + 1000)}},
      {std::nullopt,
       "JOB-3",
       {"Unknown Client", "JOB-3", "JOB-3",
        base::DateTime::fromMillisecondsSinceEpoch(kMs + 2000)}},
      {"Visit", "JOB-NONE", {"Unknown Client", "JOB-NONE", "Visit", base::DateTime::now()}},
  };
  for (const auto& c : cases) {
    auto got = JobIdResolver::photoFolderInfo(ctx, c.title, c.jobId).get();
    EXPECT_EQ(got.clientFolderName, c.info.clientFolderName) << c.jobId;
    EXPECT_EQ(got.jobCode, c.info.jobCode) << c.jobId;
    EXPECT_EQ(got.folderTitle, c.info.folderTitle) << c.jobId;
    EXPECT_EQ(got.folderDate.microsecondsSinceEpoch(), c.info.folderDate.microsecondsSinceEpoch())
        << c.jobId;
  }
}

// The context source fails for both classes, so these values come from their handling of an
// unreachable database, before any query.
TEST(UnreachableDatabaseTest, EveryOperationGivesItsFailureValue) {
  auto fails = [] {
    return base::Future<SyncContext>::failed(
        std::make_exception_ptr(std::runtime_error("database is locked")));
  };
  JobIdResolver resolver(fails);
  EXPECT_EQ(resolver.supabaseJobIdFromLocalJobId("JOB001").get(), std::nullopt);
  // "42" could be read as a backend id, but without a context that reading is never reached.
  EXPECT_EQ(resolver.supabaseClientIdFromLocalClientId("42").get(), std::nullopt);
  EXPECT_EQ(resolver.localJobIdFromSupabaseId(7).get(), std::nullopt);
  EXPECT_EQ(resolver.photoFolderInfo(std::nullopt, "JOB001").get().folderTitle, "JOB001");

  JobIdService numbering(fails, [] { return true; });
  EXPECT_EQ(numbering.getSettings(true).get(), JobIdSettings{});
  // The default settings and a highest sequence of 0 give sequence 1, written as JOB001.
  EXPECT_EQ(numbering.suggestNextJobId().get(), "JOB001");
  // An unanswered check counts as not taken; otherwise the suggestion above would run through its
  // probes.
  EXPECT_FALSE(numbering.isJobIdTaken("JOB001").get());
  // Getting the result would rethrow a failure, so this line checks that the error was swallowed.
  numbering.recordAllocatedJobId("JOB050").get();
  // Saving is the one operation that reports the failure. The permission callback returns true, so
  // the refusal for non-admins does not come first.
  EXPECT_EQ(numbering.saveSettings({"WO", 3, 1}).get(),
            "Could not save job ID settings: database is locked");
}

}  // namespace
}  // namespace app
