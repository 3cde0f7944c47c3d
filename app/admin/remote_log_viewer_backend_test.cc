// The remote log viewer against the local backend: rows seeded by a signed-up owner of an
// organization, read a page at a time, and filters whose text holds the characters the REST
// dialect and the pattern match give meaning to.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/admin/remote_log_viewer_screen.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/time.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::BackendEnv;
using supabase::testing::wait;
using namespace ui;

// Signs up a fresh user and organization for each test, so row counts are not disturbed by other
// runs. The loader given to the screen records its queries and futures, which lets a test wait for
// real replies and count the requests made.
class RemoteLogViewerBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = BackendEnv::fromEnvironment();
    // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it must not
    // rely on client_.
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    client_ = supabase::SupabaseClient::create(env->url, env->anonKey);
    auto signUp = wait(
        client_->auth().signUp(supabase::testing::uniqueEmail("remote-logs"), "correct horse 1"));
    ASSERT_TRUE(signUp.session);
    userId_ = signUp.session->user.id;
    supabase::PostgrestQuery org = client_->from("organizations");
    // Asks for the id of the inserted row, which seed writes into each log row and the
    // organization filter is tested with.
    org.insert({{"name", "Remote Logs Org"}, {"created_by", userId_}}).select("id");
    orgId_ = wait(org.single())["id"];
    SupaLoom::adopt(client_);
    // This context lives in a shared instance and outlasts the fixture, so TearDown clears it
    // before the next test.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = orgId_, .role = "owner"});
  }
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    SupaLoom::dispose();
  }

  // Rows of this user and organization, logged a second apart in the order given.
  void seed(const std::vector<std::pair<std::string, std::string>>& levelAndMessage) {
    // Each row is stamped 1000 ms after the one before, so the last entry given is the newest and
    // comes first in the viewer.
    Json rows = Json::array();
    for (std::size_t i = 0; i < levelAndMessage.size(); ++i) {
      rows.push_back({{"organization_id", orgId_},
                      {"level", levelAndMessage[i].first},
                      {"tag", "Seed"},
                      {"message", levelAndMessage[i].second},
                      {"logged_at", base::DateTime::fromMillisecondsSinceEpoch(
                                        1'773'100'000'000 + std::int64_t(i) * 1000, true)
                                        .toIso8601String()}});
    }
    supabase::PostgrestQuery insert = client_->from("app_logs");
    insert.insert(rows);
    wait(insert.execute());
  }

  // The screen with the real loader; each load is waited for on the real main loop.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = make<RemoteLogViewerScreen>([this](RemoteLogQuery q) {
                        // The query is copied here before the next statement moves it into the
                        // loader. The future is kept as well as returned, so settle can wait on
                        // it.
                        queries_.push_back(q);
                        loads_.push_back(loadRemoteLogs(std::move(q)));
                        return loads_.back();
                      })}));
    settle(t);
  }
  // Replies arrive through the GLib main loop, which pumping the widget tree does not drive. Each
  // turn blocks until a source is ready, and finished loads are passed over at once. The last pump
  // then draws the results.
  void settle(WidgetTester& t) {
    for (const auto& f : loads_)
      while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
    t.pumpAndSettle();
  }
  // Reads the list's item count, not the rows built on screen, so rows scrolled out of view count
  // too. With no list shown the answer is 0.
  int shownRows(WidgetTester& t) {
    if (!t.exists(find::byKind("ListView"))) return 0;
    return t.props<ListViewProps>(find::byKind("ListView")).itemCount;
  }
  // The first pump lets the screen notice the new position and ask for another page; settle then
  // waits for that page, or returns quickly if none was requested.
  void scrollToEnd(WidgetTester& t) {
    auto& scroll = static_cast<LazyListElement&>(t.findOne(find::byKind("ListView"))).controller();
    scroll.jumpTo(scroll.maxScrollExtent());
    t.pumpAndSettle();
    settle(t);
  }
  void search(WidgetTester& t, const std::string& text) {
    t.enterText(find::byKey(ValueKey("search")), text);
    t.sendKey(LogicalKey::enter);
    settle(t);
  }

  std::shared_ptr<supabase::SupabaseClient> client_;
  std::string userId_, orgId_;
  std::vector<RemoteLogQuery> queries_;
  std::vector<base::Future<std::vector<Json>>> loads_;
};

// 120 rows make pages of 50, 50 and 20.
TEST_F(RemoteLogViewerBackendTest, OneHundredTwentyRowsComeInPagesOfFifty) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < 120; ++i) rows.push_back({"ERROR", "row " + std::to_string(i)});
  seed(rows);
  WidgetTester t;
  open(t);
  EXPECT_EQ(shownRows(t), 50);
  // Newest first.
  EXPECT_TRUE(t.exists(find::text("[Seed] row 119")));
  scrollToEnd(t);
  EXPECT_EQ(shownRows(t), 100);
  scrollToEnd(t);
  EXPECT_EQ(shownRows(t), 120);
  // The short last page ends the paging.
  scrollToEnd(t);
  // Three queries after three scrolls show that the last scroll asked for nothing. It is an ASSERT
  // because queries_[2] is read below.
  ASSERT_EQ(queries_.size(), 3u);
  EXPECT_TRUE(t.exists(find::text("[Seed] row 0")));
  EXPECT_EQ(queries_[2].page, 2);
  EXPECT_TRUE(t.takeErrors().empty());
}

// The seeds include near misses: two messages differ only in punctuation, and "500 offers" would
// match "50%_off" if % and _ acted as wildcards, with % taking "0" and _ the space.
TEST_F(RemoteLogViewerBackendTest, FilterTextIsMatchedLiterally) {
  seed({{"ERROR", "Sync failed (code 5), retry"},
        {"ERROR", "Sync failed code 5 retry"},
        {"WARN", "tag.eq.Seed"},
        {"WARNING", "50%_off sale"},
        {"WARN", "500 offers"},
        {"INFO", "path C:\\temp\\x"},
        {"INFO", "say \"hi\" now"}});
  WidgetTester t;
  open(t);
  // Seven rows fit in one page, so each later count is the full result without scrolling.
  ASSERT_EQ(shownRows(t), 7);

  struct Case {
    std::string search;
    std::vector<std::string> messages;  // newest first
  };
  // In a LIKE pattern a backslash escapes the next character, so an unescaped "C:\temp" would look
  // for "C:temp" and miss its row. The blank search must act as no filter and return all seven.
  const std::vector<Case> cases = {
      {"failed (code 5), retry", {"Sync failed (code 5), retry"}},
      {"(code 5),", {"Sync failed (code 5), retry"}},
      // Would end the or-list and add "tag = Seed" (every row) if pasted into the filter.
      {"x),tag.eq.Seed,or(tag.eq.Seed", {}},
      {"tag.eq.", {"tag.eq.Seed"}},
      {"50%_off", {"50%_off sale"}},
      {"C:\\temp", {"path C:\\temp\\x"}},
      {"\"hi\"", {"say \"hi\" now"}},
      {"SYNC FAILED", {"Sync failed code 5 retry", "Sync failed (code 5), retry"}},
      {"   ",
       {"say \"hi\" now", "path C:\\temp\\x", "500 offers", "50%_off sale", "tag.eq.Seed",
        "Sync failed code 5 retry", "Sync failed (code 5), retry"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("search " + c.search);
    search(t, c.search);
    // The count catches extra rows, which the text checks on the next line would let through.
    EXPECT_EQ(shownRows(t), int(c.messages.size()));
    for (const auto& m : c.messages) EXPECT_TRUE(t.exists(find::text("[Seed] " + m))) << m;
  }

  // WARNING takes both spellings; the organization id matches in part and in any case.
  search(t, "");
  // Three rows qualify: "tag.eq.Seed" and "500 offers" are stored as WARN, "50%_off sale" as
  // WARNING. The chip stays on for the organization checks below.
  t.tap(find::byKey(ValueKey("chip-WARNING")));
  settle(t);
  EXPECT_EQ(shownRows(t), 3);
  // Six characters from inside the id, put in upper case: an exact or case-sensitive match would
  // find nothing, while the expected count stays 3.
  std::string part = orgId_.substr(2, 6);
  // The cast matters because toupper is undefined for negative values, which a plain char can
  // hold.
  for (auto& ch : part) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  t.enterText(find::byKey(ValueKey("organization")), part);
  t.sendKey(LogicalKey::enter);
  settle(t);
  EXPECT_EQ(shownRows(t), 3);
  // No id contains this text, so the right outcome is an empty list. The two checks after it tell
  // that apart from a request the backend rejected.
  t.enterText(find::byKey(ValueKey("organization")), "(x,y)");
  t.sendKey(LogicalKey::enter);
  settle(t);
  EXPECT_TRUE(t.exists(find::text("No logs match your filters.")));
  EXPECT_FALSE(t.exists(find::text("Failed to load logs")));
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace app
