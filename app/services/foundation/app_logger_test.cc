#include "app/services/foundation/app_logger.h"

#include <glib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/services/foundation/app_logger_test_support.h"
#include "app/services/foundation/app_state.h"
#include "base/run_loop.h"
#include "platform/device/device_info.h"

namespace app {
namespace {

using testing::FakeLogBackend;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

class AppLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/baltrune_logger_XXXXXX";
    docs_ = g_mkdtemp(tmpl);
    device::setDocumentsDirectoryOverride(docs_);
    AppLogger::resetInstanceForTesting();
    backend_ = std::make_shared<FakeLogBackend>();
    logger().setBackend(backend_);
  }
  void TearDown() override {
    AppLogger::resetInstanceForTesting();
    device::setDocumentsDirectoryOverride(std::nullopt);
    WxAppState::instance().organizationId.reset();
    ASSERT_EQ(std::system(("rm -rf '" + docs_ + "'").c_str()), 0);
  }
  AppLogger& logger() { return AppLogger::instance(); }
  std::string logPath() const { return docs_ + "/baltrune_debug.log"; }
  void signIn() {
    backend_->auth =
        FakeLogBackend::User{"user-1", "ann@example.com", base::Json{{"full_name", "  Ann Lee "}}};
    backend_->org = LogBackend::Organization{"org-9", "Acme Trailers", "owner"};
  }
  std::vector<std::string> notes() {
    std::vector<std::string> out;
    for (const auto& e : logger().entries())
      if (e->tag == "AppLogger") out.push_back(e->message);
    return out;
  }

  base::FakeClock clock_{1'709'647'387'000'000};  // 2024-03-05T14:03:07Z
  std::string docs_;
  std::shared_ptr<FakeLogBackend> backend_;
};

TEST_F(AppLoggerTest, RingKeepsTheLastFiveHundred) {
  for (int i = 0; i < 501; ++i) AppLogger::info("Ring", "entry " + std::to_string(i));
  auto entries = logger().entries();
  ASSERT_EQ(entries.size(), 500u);
  EXPECT_EQ(entries.front()->message, "entry 1");
  EXPECT_EQ(entries.back()->message, "entry 500");
}

TEST_F(AppLoggerTest, FileLinesFollowTheLogFormat) {
  base::runUntil(logger().init());
  AppLogger::warn("JobAutoSync", "Sync pass failed", "socket closed", "#0 main");
  AppLogger::info("Bootstrap", "ready");
  std::string file = readAll(logPath());
  auto firstBreak = file.find('\n');
  EXPECT_EQ(file.substr(0, firstBreak)
                .rfind("[2024-03-05T14:03:07] INFO [AppLogger] Logger "
                       "initialised — v",
                       0),
            0u)
      << file;
  EXPECT_EQ(file.substr(firstBreak + 1),
            "[2024-03-05T14:03:07] WARN [JobAutoSync] Sync pass failed\n"
            "  Error: socket closed\n"
            "[2024-03-05T14:03:07] INFO [Bootstrap] ready\n");
  EXPECT_EQ(logger().entries()[1]->stackTrace, "#0 main");
  EXPECT_EQ(logLevelName(LogLevel::warn), "LogLevel.warn");
}

TEST_F(AppLoggerTest, OversizedFileIsDeletedAtStart) {
  struct Case {
    std::uintmax_t size;
    bool kept;
  } cases[] = {{AppLogger::kMaxFileBytes + 1, false}, {AppLogger::kMaxFileBytes, true}};
  for (const auto& c : cases) {
    AppLogger::resetInstanceForTesting();
    {
      std::ofstream out(logPath(), std::ios::binary | std::ios::trunc);
      out << std::string(c.size, 'x');
    }
    base::runUntil(logger().init());
    struct stat st {};
    ASSERT_EQ(::stat(logPath().c_str(), &st), 0);
    std::string file = readAll(logPath());
    EXPECT_EQ(file.rfind(std::string(16, 'x'), 0) == 0, c.kept) << c.size;
    EXPECT_NE(file.find("Logger initialised"), std::string::npos);
  }
}

TEST_F(AppLoggerTest, ErrorUploadsAtOnceWithTrailAndIssueReport) {
  signIn();
  base::runUntil(logger().init());
  AppLogger::info("Trail", "debug entries are skipped");
  for (int i = 0; i < 40; ++i) AppLogger::info("Trail", "step " + std::to_string(i));
  AppLogger::error("JobSync", "Push failed", "HTTP 500", "#0 push()");

  ASSERT_EQ(backend_->rows.size(), 1u);
  const base::Json& row = backend_->rows[0];
  EXPECT_EQ(row["user_id"], "user-1");
  EXPECT_EQ(row["organization_id"], "org-9");
  EXPECT_EQ(row["level"], "ERROR");
  EXPECT_EQ(row["message"], "Push failed");
  EXPECT_EQ(row["error_detail"], "HTTP 500");
  EXPECT_EQ(row["stack_trace"], "#0 push()");
  EXPECT_EQ(row["user_email"], "ann@example.com");
  EXPECT_EQ(row["user_name"], "Ann Lee");
  EXPECT_EQ(row["organization_name"], "Acme Trailers");
  EXPECT_EQ(row["member_role"], "owner");
  EXPECT_EQ(row["device_id"], "device-7");
  EXPECT_EQ(row["logged_at"], "2024-03-05T14:03:07.000Z");
  std::string trail = row["breadcrumbs"];
  EXPECT_EQ(std::count(trail.begin(), trail.end(), '\n'), 29);
  EXPECT_EQ(trail.rfind("[14:03:07] INFO [Trail] step 10\n", 0), 0u) << trail;
  EXPECT_TRUE(trail.ends_with("[14:03:07] INFO [Trail] step 39"));

  ASSERT_EQ(backend_->posts.size(), 1u);
  const auto& post = backend_->posts[0];
  EXPECT_EQ(post.url, "http://127.0.0.1:54321/functions/v1/create-github-issue");
  EXPECT_EQ(post.headers, (http::Headers{{"Content-Type", "application/json"},
                                         {"Authorization", "Bearer user-access-token"},
                                         {"apikey", "anon-key"}}));
  EXPECT_EQ(post.body["breadcrumbs"], trail);
  EXPECT_EQ(notes().back(), "GitHub issue created: https://github.com/acme/app/issues/1");
  EXPECT_TRUE(logger().pendingUploads().empty());
}

TEST_F(AppLoggerTest, WarningsWaitForTheThirtySecondFlush) {
  signIn();
  base::runUntil(logger().init());
  AppLogger::warn("Sync", "slow pass");
  EXPECT_TRUE(backend_->rows.empty());
  clock_.advance(std::chrono::seconds(29));
  EXPECT_TRUE(backend_->rows.empty());
  clock_.advance(std::chrono::seconds(1));
  ASSERT_EQ(backend_->rows.size(), 1u);
  EXPECT_EQ(backend_->rows[0]["level"], "WARN");
  EXPECT_FALSE(backend_->rows[0].contains("breadcrumbs"));
  EXPECT_TRUE(backend_->posts.empty());
}

TEST_F(AppLoggerTest, SignedOutErrorsWaitQuietlyUntilSignIn) {
  base::runUntil(logger().init());
  AppLogger::error("JobSync", "offline failure", "no session");
  clock_.advance(std::chrono::seconds(90));
  EXPECT_TRUE(backend_->rows.empty());
  EXPECT_TRUE(notes().size() == 1) << "only the start-up line";
  auto result = base::runUntil(logger().flushRemote());
  EXPECT_EQ(result.attempted, 0);
  EXPECT_EQ(result.firstError, AppLogger::kNotSignedIn);
  ASSERT_EQ(logger().pendingUploads().size(), 1u);

  backend_->org = LogBackend::Organization{"org-9", "Acme", "technician"};
  backend_->signIn();
  ASSERT_EQ(backend_->rows.size(), 1u);
  EXPECT_EQ(backend_->rows[0]["message"], "offline failure");
  EXPECT_TRUE(logger().pendingUploads().empty());
}

TEST_F(AppLoggerTest, QueueKeepsTheNewestFiveHundred) {
  for (int i = 0; i < 520; ++i) AppLogger::warn("Queue", "w" + std::to_string(i));
  auto pending = logger().pendingUploads();
  ASSERT_EQ(pending.size(), AppLogger::kQueueLimit);
  EXPECT_EQ(pending.front()->message, "w20");
  EXPECT_EQ(pending.back()->message, "w519");
}

TEST_F(AppLoggerTest, FailedUploadsReturnToTheHeadAndRecordDuringFlushWaits) {
  signIn();
  AppLogger::warn("A", "first");
  AppLogger::warn("A", "second");
  backend_->holdInserts = true;
  auto flush = logger().flushRemote();
  EXPECT_TRUE(logger().flushRemote().sameAs(flush));
  AppLogger::warn("A", "during");
  backend_->rejectRow = [](const base::Json& r) -> std::optional<std::string> {
    if (r["message"] == "first") return "network down";
    return std::nullopt;
  };
  backend_->releaseInsert();
  backend_->releaseInsert();
  auto result = base::runUntil(flush);
  EXPECT_EQ(result.attempted, 2);
  EXPECT_EQ(result.uploaded, 1);
  EXPECT_EQ(result.firstError, "network down");
  auto pending = logger().pendingUploads();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0]->message, "first");
  EXPECT_EQ(pending[1]->message, "during");
  EXPECT_EQ(notes().back(), "Remote log upload failed: network down");
}

TEST_F(AppLoggerTest, ClearAllDuringAFlushLetsFailuresComeBack) {
  signIn();
  base::runUntil(logger().init());
  AppLogger::warn("A", "will fail");
  backend_->holdInserts = true;
  auto flush = logger().flushRemote();
  base::runUntil(logger().clearAll());
  EXPECT_TRUE(logger().entries().empty());
  EXPECT_EQ(readAll(logPath()), "");
  backend_->rejectRow = [](const base::Json&) { return std::optional<std::string>("HTTP 503"); };
  backend_->releaseInsert();
  base::runUntil(flush);
  ASSERT_EQ(logger().pendingUploads().size(), 1u);
  EXPECT_EQ(logger().pendingUploads()[0]->message, "will fail");
}

TEST_F(AppLoggerTest, MissingColumnsAreRetriedWithSmallerRows) {
  signIn();
  // First the trail column is missing, then the context columns.
  backend_->rejectRow = [](const base::Json& r) -> std::optional<std::string> {
    if (r.contains("breadcrumbs"))
      return "PGRST204: Could not find the 'breadcrumbs' column of 'app_logs' in the schema cache";
    if (r.contains("user_email"))
      return "column \"user_email\" of relation \"app_logs\" does not exist";
    return std::nullopt;
  };
  AppLogger::info("Trail", "before");
  // The trail retry still carries the context columns, so this flush fails the entry.
  AppLogger::error("A", "first error", "e1");
  EXPECT_TRUE(backend_->rows.empty());
  // The next flush sends rows without the trail, then falls back to the legacy columns; the
  // entry that failed goes first.
  AppLogger::error("A", "second error", "e2");
  ASSERT_EQ(backend_->rows.size(), 2u);
  EXPECT_EQ(backend_->rows[0]["message"], "first error");
  for (const auto& row : backend_->rows) {
    EXPECT_FALSE(row.contains("breadcrumbs"));
    EXPECT_FALSE(row.contains("user_email"));
    EXPECT_TRUE(row.contains("app_version"));
  }
  AppLogger::error("A", "third error", "e3");
  ASSERT_EQ(backend_->rows.size(), 3u);
  // Issue reports still carry everything.
  ASSERT_EQ(backend_->posts.size(), 3u);
  EXPECT_TRUE(backend_->posts[2].body.contains("breadcrumbs"));
  EXPECT_TRUE(backend_->posts[2].body.contains("user_email"));
  auto n = notes();
  EXPECT_EQ(std::count(n.begin(), n.end(),
                       "app_logs missing breadcrumbs column — run migration 049. Retrying "
                       "without trail."),
            1);
  EXPECT_EQ(std::count(n.begin(), n.end(),
                       "app_logs missing context columns — run migration 048. Retrying with "
                       "legacy columns."),
            1);
}

TEST_F(AppLoggerTest, IssueReportOutcomes) {
  signIn();
  const std::string address = "http://127.0.0.1:54321/functions/v1/create-github-issue";
  struct Case {
    std::string key;
    std::optional<std::string> token;
    std::function<LogBackend::HttpReply(const FakeLogBackend::Post&)> answer;
    std::string note;
  } cases[] = {
      {"k", "t",
       [](auto&) {
         return LogBackend::HttpReply{500, "boom"};
       },
       "GitHub issue failed: GitHub function 500 at " + address + " — boom"},
      {"  ", "t", nullptr,
       "GitHub issue failed: Missing Supabase anon key — cannot call " + address},
      {"k", "", nullptr,
       "GitHub issue failed: No signed-in session — error logged without a GitHub issue"},
      {"k", "t",
       [](auto&) {
         return LogBackend::HttpReply{200, R"({"error":"repo archived"})"};
       },
       "GitHub issue failed: repo archived"},
      {"k", "t",
       [](auto&) {
         return LogBackend::HttpReply{200, R"({"action":"merged"})"};
       },
       "GitHub response had no URL (action=merged)"},
      {"k", "t",
       [](auto&) {
         return LogBackend::HttpReply{200, "not json"};
       },
       "GitHub response had no URL (action=ok)"},
      {"k", "t",
       [](auto&) -> LogBackend::HttpReply { throw std::runtime_error("connection refused"); },
       "GitHub issue failed: GitHub HTTP " + address + " failed: connection refused"},
  };
  for (const auto& c : cases) {
    backend_->key = c.key;
    backend_->token = c.token;
    if (c.answer) backend_->answer = c.answer;
    AppLogger::error("A", "boom", "e");
    EXPECT_EQ(notes().back(), c.note);
  }
}

TEST_F(AppLoggerTest, IssueReportGivesUpAfterTwentySeconds) {
  signIn();
  backend_->holdPosts = true;
  AppLogger::error("A", "slow", "e");
  auto flush = logger().flushRemote();
  clock_.advance(std::chrono::seconds(20));
  auto result = base::runUntil(flush);
  ASSERT_TRUE(result.githubError);
  EXPECT_EQ(result.githubError->rfind("GitHub HTTP ", 0), 0u) << *result.githubError;
  EXPECT_EQ(result.uploaded, 1);
}

TEST_F(AppLoggerTest, TrailOfAnEntryThatLeftTheRing) {
  signIn();
  backend_->holdInserts = true;
  AppLogger::error("A", "old error", "e");
  for (int i = 0; i < 600; ++i) AppLogger::info("Later", "n" + std::to_string(i));
  backend_->holdInserts = false;
  backend_->releaseInsert();
  base::runUntil(logger().flushRemote());
  ASSERT_EQ(backend_->posts.size(), 1u);
  std::string trail = backend_->posts[0].body["breadcrumbs"];
  EXPECT_TRUE(trail.ends_with("[Later] n599")) << trail;
  EXPECT_EQ(trail.rfind("[14:03:07] INFO [Later] n570\n", 0), 0u) << trail;
}

TEST_F(AppLoggerTest, LongTrailKeepsItsLastEightThousandCharacters) {
  for (int i = 0; i < 30; ++i) AppLogger::info("Big", std::string(400, 'a' + i % 26));
  AppLogger::warn("Big", "w");
  auto entry = logger().entries().back();
  auto trail = logger().breadcrumbsBefore(entry);
  ASSERT_TRUE(trail);
  EXPECT_EQ(trail->rfind("…(truncated)\n", 0), 0u);
  EXPECT_EQ(trail->size(), std::string("…(truncated)\n").size() + AppLogger::kTrailChars);
  EXPECT_EQ(logger().breadcrumbsBefore(logger().entries().front()), std::nullopt);
}

TEST_F(AppLoggerTest, OrganizationFallsBackToAppStateThenMembership) {
  backend_->auth = FakeLogBackend::User{"user-1", std::nullopt, base::Json::object()};
  AppLogger::warn("A", "no org");
  base::runUntil(logger().flushRemote());
  EXPECT_EQ(backend_->rows.back()["organization_id"], nullptr);
  EXPECT_EQ(backend_->refreshCalls, 1);

  backend_->membershipOrg = "org-from-membership";
  AppLogger::warn("A", "member");
  base::runUntil(logger().flushRemote());
  EXPECT_EQ(backend_->rows.back()["organization_id"], "org-from-membership");

  WxAppState::instance().organizationId = "org-from-state";
  AppLogger::warn("A", "state");
  base::runUntil(logger().flushRemote());
  EXPECT_EQ(backend_->rows.back()["organization_id"], "org-from-state");
  EXPECT_EQ(backend_->rows.back()["user_name"], nullptr);
}

TEST_F(AppLoggerTest, NoSecretLeavesThroughAnyPath) {
  signIn();
  base::runUntil(logger().init());
  std::vector<std::string> heard;
  logger().addListener([&] { heard.push_back(logger().entries().back()->toString()); });
  const std::vector<std::string> secrets = {"sk_live_51Habc",
                                            "hunter2-pass",
                                            "4242424242424242",
                                            "4242 4242 4242 4242",
                                            "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyIn0.c2lnbmF0dXJl",
                                            "opaque-refresh-9f8e",
                                            "ann.private@example.org"};
  AppLogger::info("Auth", "Authorization: Bearer opaque-refresh-9f8e");
  AppLogger::info("Pay", "charging card 4242424242424242 for ann.private@example.org");
  AppLogger::warn("Auth", "login password=hunter2-pass failed", "api_key=sk_live_51Habc",
                  "at token: eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyIn0.c2lnbmF0dXJl");
  AppLogger::error("Pay", "card 4242 4242 4242 4242 declined",
                   R"({"refresh_token":"opaque-refresh-9f8e","password":"hunter2-pass"})",
                   "secret=sk_live_51Habc");
  AppLogger::error("Auth", "token refresh failed",
                   std::make_exception_ptr(std::runtime_error(
                       "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyIn0.c2lnbmF0dXJl rejected")));
  base::runUntil(AppLogger::runChecklistSmokeTest());
  clock_.advance(std::chrono::seconds(30));

  std::vector<std::string> outputs = {readAll(logPath())};
  for (const auto& e : logger().entries())
    outputs.push_back(e->toString() + e->stackTrace.value_or(""));
  for (const auto& r : backend_->rows) outputs.push_back(r.dump());
  for (const auto& p : backend_->posts) outputs.push_back(p.body.dump());
  outputs.insert(outputs.end(), heard.begin(), heard.end());
  ASSERT_GE(backend_->rows.size(), 3u);
  ASSERT_GE(backend_->posts.size(), 2u);
  for (const auto& out : outputs)
    for (const auto& s : secrets) EXPECT_EQ(out.find(s), std::string::npos) << s << " in " << out;
}

TEST_F(AppLoggerTest, SmokeTestReportsItsFlush) {
  signIn();
  auto result = base::runUntil(AppLogger::runChecklistSmokeTest());
  EXPECT_EQ(result.attempted, 2);
  EXPECT_EQ(result.uploaded, 2);
  EXPECT_EQ(result.githubUrl, "https://github.com/acme/app/issues/1");
  EXPECT_EQ(logger().entries().back()->message,
            "Flush done: uploaded 2/2 to app_logs; GitHub=https://github.com/acme/app/issues/1");
}

TEST_F(AppLoggerTest, DebugContextSummary) {
  base::runUntil(logger().init());
  signIn();
  std::string summary = logger().debugContextSummary();
  EXPECT_NE(summary.find("\nDevice ID: device-7\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\nUser: Ann Lee <ann@example.com>\nUser ID: user-1\n"
                         "Org: Acme Trailers (org-9)\nRole: owner"),
            std::string::npos)
      << summary;
  backend_->auth.reset();
  backend_->org.reset();
  EXPECT_TRUE(
      logger().debugContextSummary().ends_with("User: — <—>\nUser ID: —\nOrg: — (—)\nRole: —"));
}

TEST(AppLoggerHelpersTest, DisplayNamesAndColumnErrors) {
  struct NameCase {
    base::Json meta;
    std::optional<std::string> email;
    std::optional<std::string> want;
  } names[] = {
      {{{"full_name", " "}, {"name", " Bo "}}, "b@x.io", "Bo"},
      {{{"display_name", "Dee"}, {"full_name", 7}}, std::nullopt, "Dee"},
      {base::Json::object(), "b@x.io", "b@x.io"},
      {base::Json::object(), "", std::nullopt},
  };
  for (const auto& c : names) EXPECT_EQ(displayNameFromMetadata(c.meta, c.email), c.want);

  struct ColumnCase {
    const char* text;
    bool unknown;
  } columns[] = {
      {"PGRST204 something", true},
      {"ERROR 42703", true},
      {"Could not find the 'x' COLUMN", true},
      {"column x does not exist", true},
      {"relation app_logs does not exist", false},
      {"permission denied", false},
  };
  for (const auto& c : columns) EXPECT_EQ(isUnknownColumnError(c.text), c.unknown) << c.text;
}

}  // namespace
}  // namespace app
