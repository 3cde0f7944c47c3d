// Job numbering without a backend: the id format, the sequence of an id, reading the settings
// row, suggestions from local ids alone, and the checks a settings save makes before writing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/jobs/job_id_service.h"

namespace app {
namespace {

using base::Json;

// The pad length is a least width: 7 at width 3 gives JOB007, while 1234 keeps its four digits.
// The other rows hold the edges: the prefix is trimmed, a sequence below 1 counts as 1, so 0 and
// -9 both give JOB001, pad 0 adds no zeros, and pad 20 is held to twelve digits.
TEST(JobIdFormatTest, PadsTheNumberAndNeverCutsIt) {
  struct Case {
    const char* prefix;
    int pad;
    std::int64_t number;
    const char* id;
  } cases[] = {
      {"JOB", 3, 7, "JOB007"},           {"JOB", 3, 1234, "JOB1234"},
      {"WO-", 5, 42, "WO-00042"},        {"JOB", 0, 5, "JOB5"},
      {" JOB ", 3, 0, "JOB001"},         {"JOB", 3, -9, "JOB001"},
      {"JOB", 20, 1, "JOB000000000001"},
  };
  // The next number inside the settings stays 1 throughout, so the digits of an expected id can
  // come only from the sequence argument.
  for (const auto& c : cases)
    EXPECT_EQ(JobIdService::format({c.prefix, c.pad, 1}, c.number), c.id)
        << c.prefix << " " << c.pad << " " << c.number;
}

// Id and prefix are trimmed and compared without regard to case, so " JOB007 " under " job" gives
// 7. What follows the prefix must be digits alone: a hyphen, a space, a trailing letter or nothing
// at all gives none. The largest 64-bit number is read exactly and one more gives none instead of
// wrapping. An empty prefix matches nothing, not even plain digits.
TEST(JobIdSequenceTest, OnlyThePrefixFollowedByDigitsHasASequence) {
  struct Case {
    const char* id;
    const char* prefix;
    std::optional<std::int64_t> sequence;
  } cases[] = {
      {"job012", "JOB", 12},
      {" JOB007 ", " job", 7},
      {"WO-00042", "wo-", 42},
      {"JOB9223372036854775807", "JOB", 9223372036854775807LL},
      {"JOB-013", "JOB", std::nullopt},
      {"JOB", "JOB", std::nullopt},
      {"JOB12A", "JOB", std::nullopt},
      {"XJOB050", "JOB", std::nullopt},
      {"JOB 12", "JOB", std::nullopt},
      {"JOB9223372036854775808", "JOB", std::nullopt},
      {"12", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JobIdService::parseSequence(c.id, c.prefix), c.sequence) << c.id << " / " << c.prefix;
}

// Each column falls back on its own: a missing, null or blank prefix to JOB, a pad length below 1
// to 3, a next number below 1 to 1. A pad length that is too large is cut to 12 instead, and
// fractions are dropped, 4.9 to 4 and 42.7 to 42.
TEST(JobIdSettingsTest, AbsentOrInvalidColumnsReadAsTheDefaults) {
  struct Case {
    Json row;
    JobIdSettings settings;
  } cases[] = {
      {Json::object(), {"JOB", 3, 1}},
      {Json{{"job_id_prefix", nullptr}, {"job_id_pad_length", nullptr}}, {"JOB", 3, 1}},
      {Json{{"job_id_prefix", "  WO  "}, {"job_id_pad_length", 5}, {"job_id_next_number", 42}},
       {"WO", 5, 42}},
      {Json{{"job_id_prefix", "   "}}, {"JOB", 3, 1}},
      {Json{{"job_id_pad_length", 0}}, {"JOB", 3, 1}},
      {Json{{"job_id_pad_length", 20}}, {"JOB", 12, 1}},
      {Json{{"job_id_pad_length", 4.9}, {"job_id_next_number", 42.7}}, {"JOB", 4, 42}},
      {Json{{"job_id_next_number", -5}}, {"JOB", 3, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(JobIdService::_settingsFromRow(c.row), c.settings) << c.row;

  // A value of the wrong kind throws and is not read as a default, so the string "3" does not pass
  // for a pad length.
  for (const Json& wrongKind : {Json{{"job_id_prefix", 5}}, Json{{"job_id_pad_length", "3"}},
                                Json{{"job_id_next_number", true}}})
    EXPECT_ANY_THROW(JobIdService::_settingsFromRow(wrongKind)) << wrongKind;
}

// One device's local database; the context names an organization only where a case needs one.
class JobIdLocalTest : public ::testing::Test {
 protected:
  // The asset is copied first, since migrating and inserting in place would change the file that
  // other tests start from. The delete comes last and drops jobs that came with the asset, whose
  // ids would otherwise count as in use.
  void SetUp() override {
    const std::string file = dir_.file("client_list.db");
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db_ = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db_).get();
    db_->rawDelete("DELETE FROM local_jobs").get();
  }
  // The context sets a database and an organization but no backend client, so the expected answers
  // have to come from local rows or from checks made ahead of any request.
  JobIdService service(std::optional<std::string> org, bool admin) {
    return JobIdService(
        [this, org] {
          SyncContext c;
          c.db = db_;
          c.organizationId = org;
          return base::Future<SyncContext>::ready(c);
        },
        [admin] { return admin; });
  }
  void localJob(const std::string& id) {
    db_->insert("local_jobs", {{"job_Id", id}, {"title", "Job"}, {"synced", 0}}).get();
  }

  // Declared before db_ and so destroyed after it: the fixture lets go of the database before its
  // directory object is destroyed.
  testing::ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
};

TEST_F(JobIdLocalTest, WithoutAnOrganizationTheSuggestionFollowsTheLocalIds) {
  struct Case {
    std::vector<std::string> local;
    const char* suggestion;
  } cases[] = {
      {{}, "JOB001"},
      {{"JOB007", "job012", "JOB-013", "XJOB050"}, "JOB013"},
      {{"JOB999"}, "JOB1000"},
  };
  for (const auto& c : cases) {
    // SetUp runs once for the whole test, so each case has to clear the jobs of the one before it.
    db_->rawDelete("DELETE FROM local_jobs").get();
    for (const auto& id : c.local) localJob(id);
    auto svc = service(std::nullopt, true);
    EXPECT_EQ(svc.suggestNextJobId().get(), c.suggestion) << c.suggestion;
    EXPECT_EQ(svc.getSettings().get(), JobIdSettings{});
  }
}

TEST_F(JobIdLocalTest, AnIdOfAnyLocalJobIsTaken) {
  localJob("JOB007");
  // SQLite ignores case in column names, so job_id here and job_Id in localJob fill the same
  // column. With synced at 1, this row shows that pushed jobs count as well as unpushed ones.
  db_->insert("local_jobs", {{"job_id", "WO-1"}, {"title", "Job"}, {"synced", 1}}).get();
  auto svc = service(std::nullopt, true);
  EXPECT_TRUE(svc.isJobIdTaken(" JOB007 ").get());
  EXPECT_TRUE(svc.isJobIdTaken("WO-1").get());
  EXPECT_FALSE(svc.isJobIdTaken("JOB008").get());
  EXPECT_FALSE(svc.isJobIdTaken("   ").get());
}

// The rows fix the order of the checks: role, then organization, then prefix. A non-admin with a
// bad prefix hears about the role only. The 21 letters from A to U are one over the limit.
TEST_F(JobIdLocalTest, ASaveIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    bool admin;
    std::optional<std::string> org;
    const char* prefix;
    const char* message;
  } cases[] = {
      {false, "org-1", "WO", "Only admins can change job ID settings."},
      {false, "org-1", "bad prefix!", "Only admins can change job ID settings."},
      {true, std::nullopt, "WO", "No organization found."},
      {true, "org-1", "   ", "Prefix cannot be empty."},
      {true, "org-1", "ABCDEFGHIJKLMNOPQRSTU", "Prefix must be 20 characters or fewer."},
      {true, "org-1", "W O", "Prefix may only use letters, numbers, underscore, or hyphen."},
      {true, "org-1", "WO#", "Prefix may only use letters, numbers, underscore, or hyphen."},
      {true, "org-1", "N\xC3\xBA", "Prefix may only use letters, numbers, underscore, or hyphen."},
      // Twenty characters in more than twenty bytes: the length is right, the letters are not.
      {true, "org-1",
       "\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA"
       "\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA",
       "Prefix may only use letters, numbers, underscore, or hyphen."},
  };
  for (const auto& c : cases) {
    auto svc = service(c.org, c.admin);
    EXPECT_EQ(svc.saveSettings({c.prefix, 3, 1}).get(), std::optional<std::string>(c.message))
        << c.prefix;
  }
}

}  // namespace
}  // namespace app
