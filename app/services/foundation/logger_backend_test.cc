// The logger and the usage events against the local backend.
#include <glib.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/supabase_log_backend.h"
#include "base/clock.h"
#include "platform/device/device_info.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::BackendEnv;
using supabase::testing::sql;
using supabase::testing::wait;

constexpr const char* kContextColumns[] = {"user_email",  "user_name",    "organization_name",
                                           "member_role", "package_name", "device_id",
                                           "locale",      "timezone"};

std::int64_t realNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class LoggerBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    char tmpl[] = "/tmp/baltrune_logger_backend_XXXXXX";
    docs_ = g_mkdtemp(tmpl);
    device::setDocumentsDirectoryOverride(docs_);

    client_ = supabase::SupabaseClient::create(env_.url, env_.anonKey);
    auto signUp =
        wait(client_->auth().signUp(supabase::testing::uniqueEmail("logger"), "correct horse 1"));
    ASSERT_TRUE(signUp.session);
    userId_ = signUp.session->user.id;
    supabase::PostgrestQuery insert = client_->from("organizations");
    insert.insert({{"name", "Log Test Org"}, {"created_by", userId_}}).select("id");
    orgId_ = wait(insert.single())["id"];
  }
  void TearDown() override {
    if (!hidden_.empty()) renameColumns(std::vector<std::string>(hidden_), false);
    AppLogger::resetInstanceForTesting();
    AnalyticsService::instance().setBackend(nullptr);
    if (client_) client_->dispose();
    device::setDocumentsDirectoryOverride(std::nullopt);
    if (!docs_.empty()) {
      ASSERT_EQ(std::system(("rm -rf '" + docs_ + "'").c_str()), 0);
    }
  }

  BackendHooks hooks() {
    auto client = client_;
    std::string org = orgId_;
    BackendHooks h;
    h.client = [client] { return client; };
    h.organization = [org] {
      return std::optional(LogBackend::Organization{org, "Log Test Org", "owner"});
    };
    h.deviceId = [] {
      return base::Future<std::optional<std::string>>::ready(std::string("device-backend-1"));
    };
    return h;
  }

  void startLogger() {
    AppLogger::resetInstanceForTesting();
    AppLogger::instance().setBackend(std::make_shared<SupabaseLogBackend>(hooks()));
    wait(AppLogger::instance().init());
  }

  base::Json rows(const std::string& where = "") {
    return sql(env_,
               "select level, message, error_detail, stack_trace, breadcrumbs, user_email, "
               "organization_id::text as organization_id from public.app_logs where user_id = $1 " +
                   where + " order by id",
               {userId_});
  }
  base::Json outbox() {
    return sql(env_,
               "select body::text as body from public.function_outbox "
               "where function_name = 'create-github-issue' and caller = $1 order by id",
               {userId_});
  }

  // Hides columns from the REST interface as an older backend would lack them, and waits until the
  // server's catalog has reloaded.
  void renameColumns(const std::vector<std::string>& columns, bool hide) {
    for (const auto& c : columns) {
      std::string from = hide ? c : c + "_hidden", to = hide ? c + "_hidden" : c;
      sql(env_, "alter table public.app_logs rename column " + from + " to " + to);
      if (hide) {
        hidden_.push_back(c);
      } else {
        std::erase(hidden_, c);
      }
    }
    sql(env_, "notify pgrst, 'reload schema'");
    http::HttpClient probe;
    for (int i = 0; i < 100; ++i) {
      http::Response r = wait(
          probe.get(env_.url + "/rest/v1/app_logs?select=" + columns[0] + "&limit=0",
                    {{"apikey", env_.serviceKey}, {"Authorization", "Bearer " + env_.serviceKey}}));
      if (r.ok() != hide) return;
      g_usleep(100'000);
    }
    FAIL() << "the REST catalog did not reload";
  }

  BackendEnv env_;
  std::string docs_;
  std::shared_ptr<supabase::SupabaseClient> client_;
  std::string userId_;
  std::string orgId_;
  std::vector<std::string> hidden_;  // renamed away; restored at the end whatever happens
};

// One test, since the older-schema part changes the shared table for a moment.
TEST_F(LoggerBackendTest, ErrorsAtOnceWarningsOnTheTimerAndOlderSchemas) {
  base::FakeClock clock(realNowMicros());
  {
    std::ofstream big(docs_ + "/baltrune_debug.log", std::ios::binary);
    big << std::string(AppLogger::kMaxFileBytes + 1, 'x');
  }
  startLogger();
  std::ifstream file(docs_ + "/baltrune_debug.log");
  std::string firstLine;
  std::getline(file, firstLine);
  EXPECT_NE(firstLine.find("Logger initialised"), std::string::npos) << "old file was truncated";

  for (int i = 0; i < 35; ++i)
    AppLogger::info("Trail", "step " + std::to_string(i) + " " + std::string(300, 'z'));
  AppLogger::info("Auth", "retrying with password=hunter2-secret and Bearer abc.def.ghi");
  AppLogger::error("JobSync", "Push failed for ann@example.com", "HTTP 500 token=tok-123",
                   "#0 JobCloudSync::push");
  wait(AppLogger::instance().flushRemote());

  base::Json got = rows();
  ASSERT_EQ(got.size(), 1u) << got.dump();
  EXPECT_EQ(got[0]["level"], "ERROR");
  EXPECT_EQ(got[0]["organization_id"], orgId_);
  EXPECT_EQ(got[0]["message"], "Push failed for ***@***");
  EXPECT_EQ(got[0]["error_detail"], "HTTP 500 token=***");
  EXPECT_EQ(got[0]["stack_trace"], "#0 JobCloudSync::push");
  std::string trail = got[0]["breadcrumbs"];
  EXPECT_LE(std::count(trail.begin(), trail.end(), '\n') + 1, 30);
  EXPECT_LE(g_utf8_strlen(trail.c_str(), -1), 8000 + 13);
  EXPECT_EQ(trail.rfind("…(truncated)\n", 0), 0u);
  EXPECT_TRUE(trail.ends_with("[Auth] retrying with password=*** and Bearer ***")) << trail;
  base::Json reports = outbox();
  ASSERT_EQ(reports.size(), 1u);
  base::Json body = base::Json::parse(std::string(reports[0]["body"]));
  EXPECT_EQ(body["breadcrumbs"], trail);
  EXPECT_EQ(body["message"], "Push failed for ***@***");
  EXPECT_NE(AppLogger::instance().entries().back()->message.find("GitHub issue created: https://"),
            std::string::npos);

  // Warnings wait for the periodic flush.
  AppLogger::warn("JobAutoSync", "Sync pass slow");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(rows("and level = 'WARN'").size(), 0u);
  clock.advance(std::chrono::seconds(30));
  wait(AppLogger::instance().flushRemote());
  ASSERT_EQ(rows("and level = 'WARN'").size(), 1u);
  EXPECT_EQ(outbox().size(), 1u);

  // A backend without the trail column: the row is written at once without it.
  renameColumns({"breadcrumbs"}, true);
  startLogger();
  AppLogger::error("JobSync", "old schema error", "e");
  wait(AppLogger::instance().flushRemote());
  EXPECT_EQ(sql(env_, "select 1 from public.app_logs where user_id = $1 and message = $2",
                {userId_, "old schema error"})
                .size(),
            1u);

  // Without the context columns either: the next flush writes the legacy row.
  std::vector<std::string> context(std::begin(kContextColumns), std::end(kContextColumns));
  renameColumns(context, true);
  startLogger();
  AppLogger::error("JobSync", "legacy schema error", "e");
  wait(AppLogger::instance().flushRemote());
  clock.advance(std::chrono::seconds(30));
  wait(AppLogger::instance().flushRemote());
  EXPECT_EQ(sql(env_, "select 1 from public.app_logs where user_id = $1 and message = $2",
                {userId_, "legacy schema error"})
                .size(),
            1u);
  renameColumns(context, false);
  renameColumns({"breadcrumbs"}, false);
  EXPECT_EQ(outbox().size(), 3u);
}

TEST_F(LoggerBackendTest, UsageEventsAreScopedToTheOrganization) {
  AnalyticsService::instance().setBackend(std::make_shared<SupabaseAnalyticsBackend>(hooks()));
  wait(AnalyticsService::instance().track("part_created", {{"source", "scan"}}));
  base::Json got = sql(env_,
                       "select event_name, properties::text as properties, "
                       "organization_id::text as organization_id from public.analytics_events "
                       "where user_id = $1",
                       {userId_});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["event_name"], "part_created");
  EXPECT_EQ(base::Json::parse(std::string(got[0]["properties"])), (base::Json{{"source", "scan"}}));
  EXPECT_EQ(got[0]["organization_id"], orgId_);

  // An organization the user does not belong to is refused, and track still completes.
  BackendHooks foreign = hooks();
  foreign.organization = [] {
    return std::optional(
        LogBackend::Organization{"00000000-0000-4000-8000-00000000d001", "Demo", "owner"});
  };
  AnalyticsService::instance().setBackend(std::make_shared<SupabaseAnalyticsBackend>(foreign));
  EXPECT_NO_THROW(wait(AnalyticsService::instance().track("bom_saved")));
  EXPECT_EQ(sql(env_, "select 1 from public.analytics_events where user_id = $1", {userId_}).size(),
            1u);
}

}  // namespace
}  // namespace app
