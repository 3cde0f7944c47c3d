// The remote log viewer headless, its loads answered by the test: who may see it, what starts a
// load and with which query, paging, the empty and error views, the tiles, and that a load a newer
// one has overtaken leaves the list alone.
#include "app/admin/remote_log_viewer_screen.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/admin/remote_log_rows_test_support.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/time.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Every load waits until the test answers it.
struct FakeLoads {
  struct Load {
    RemoteLogQuery query;
    base::Completer<std::vector<Json>> answer;
  };
  std::deque<Load> loads;

  RemoteLogViewerScreen::Loader loader() {
    return [this](RemoteLogQuery q) {
      loads.push_back({std::move(q), {}});
      return loads.back().answer.future();
    };
  }
  // Rows whose messages are prefix + " 0", prefix + " 1", ...
  static std::vector<Json> rows(int n, const std::string& prefix = "row", int first = 0) {
    std::vector<Json> out;
    for (int i = first; i < first + n; ++i)
      out.push_back({{"id", i},
                     {"level", "ERROR"},
                     {"tag", "Sync"},
                     {"message", prefix + " " + std::to_string(i)}});
    return out;
  }
  void answer(std::size_t i, std::vector<Json> rows) {
    loads.at(i).answer.complete(std::move(rows));
  }
  void fail(std::size_t i, const std::string& why) {
    loads.at(i).answer.completeError(std::make_exception_ptr(std::runtime_error(why)));
  }
};

class RemoteLogViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { signInAs("admin"); }
  void TearDown() override { AuthService::instance().setOrganizationContext(std::nullopt); }

  static void signInAs(std::optional<std::string> role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = std::move(role)});
  }

  void open(WidgetTester& t) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = make<RemoteLogViewerScreen>(fake_.loader())}));
    t.pumpAndSettle();
  }
  static ScrollController& scroll(WidgetTester& t) {
    return static_cast<LazyListElement&>(t.findOne(find::byKind("ListView"))).controller();
  }
  static void scrollToEnd(WidgetTester& t) {
    scroll(t).jumpTo(scroll(t).maxScrollExtent());
    t.pumpAndSettle();
  }
  static int tiles(WidgetTester& t) { return int(t.count(find::byKind("ListTile"))); }
  static bool spinner(WidgetTester& t) { return t.exists(find::byKind("Progress")); }

  FakeLoads fake_;
};

TEST_F(RemoteLogViewerTest, OnlyOwnersAndAdminsSeeTheLogs) {
  for (std::optional<std::string> role :
       {std::optional<std::string>("technician"), std::optional<std::string>("member"),
        std::optional<std::string>("Admin"), std::optional<std::string>()}) {
    SCOPED_TRACE(role.value_or("no role"));
    signInAs(role);
    WidgetTester t;
    open(t);
    EXPECT_TRUE(t.exists(find::text("Remote Logs")));
    EXPECT_TRUE(t.exists(find::text("Admin access required.")));
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("refresh"))));
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("chip-ALL"))));
    EXPECT_FALSE(t.exists(find::byKind("EditableText")));
    EXPECT_FALSE(t.exists(find::byKind("ListView")));
  }
  signInAs("owner");
  WidgetTester t;
  open(t);
  EXPECT_FALSE(t.exists(find::text("Admin access required.")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("refresh"))));
}

TEST_F(RemoteLogViewerTest, PagesAppendUntilOneComesBackShort) {
  WidgetTester t;
  open(t);
  ASSERT_EQ(fake_.loads.size(), 1u);
  const RemoteLogQuery& first = fake_.loads[0].query;
  EXPECT_EQ(first.level, "ALL");
  EXPECT_EQ(first.pageSize, 50);
  EXPECT_EQ(first.page, 0);
  // While the first page loads, the list holds only the spinner.
  EXPECT_TRUE(spinner(t));
  EXPECT_EQ(tiles(t), 0);

  fake_.answer(0, FakeLoads::rows(50));
  t.pumpAndSettle();
  EXPECT_FALSE(spinner(t));
  EXPECT_TRUE(t.exists(find::text("[Sync] row 0")));

  // A full last page leaves more to ask for: the next one comes back empty and ends it.
  scrollToEnd(t);
  ASSERT_EQ(fake_.loads.size(), 2u);
  EXPECT_EQ(fake_.loads[1].query.page, 1);
  // Loading more is refused while a load runs.
  scroll(t).jumpTo(scroll(t).maxScrollExtent() - 10);
  t.pumpAndSettle();
  EXPECT_EQ(fake_.loads.size(), 2u);
  fake_.answer(1, FakeLoads::rows(50, "row", 50));
  t.pumpAndSettle();
  scrollToEnd(t);
  ASSERT_EQ(fake_.loads.size(), 3u);
  fake_.answer(2, {});
  t.pumpAndSettle();
  scrollToEnd(t);
  EXPECT_EQ(fake_.loads.size(), 3u);
  EXPECT_EQ(t.props<ListViewProps>(find::byKind("ListView")).itemCount, 100);
  EXPECT_TRUE(t.exists(find::text("[Sync] row 99")));
}

TEST_F(RemoteLogViewerTest, ALoadOvertakenByANewerOneIsDropped) {
  WidgetTester t;
  open(t);
  // The first load is still out when ERROR is chosen; the newer answers first.
  t.tap(find::byKey(ValueKey("chip-ERROR")));
  ASSERT_EQ(fake_.loads.size(), 2u);
  EXPECT_EQ(fake_.loads[1].query.level, "ERROR");
  fake_.answer(1, FakeLoads::rows(2, "error row"));
  t.pumpAndSettle();
  fake_.answer(0, FakeLoads::rows(50, "any row", 100));
  t.pumpAndSettle();
  EXPECT_EQ(tiles(t), 2);
  EXPECT_FALSE(t.exists(find::textContaining("any row")));

  // The older answers first: it is dropped, and the newer one's spinner stays.
  t.tap(find::byKey(ValueKey("chip-STUB")));
  t.tap(find::byKey(ValueKey("chip-INFO")));
  ASSERT_EQ(fake_.loads.size(), 4u);
  fake_.answer(2, FakeLoads::rows(3, "stub row", 200));
  t.pumpAndSettle();
  EXPECT_EQ(tiles(t), 0);
  EXPECT_TRUE(spinner(t));
  fake_.fail(3, "network down");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("network down")));

  // A later page that is still out when the filters change is dropped too, failure or not.
  t.tap(find::byKey(ValueKey("retry")));
  fake_.answer(4, FakeLoads::rows(50, "info row", 300));
  t.pumpAndSettle();
  scrollToEnd(t);
  ASSERT_EQ(fake_.loads.size(), 6u);
  t.tap(find::byKey(ValueKey("refresh")));
  ASSERT_EQ(fake_.loads.size(), 7u);
  fake_.fail(5, "page 2 timed out");
  fake_.answer(6, FakeLoads::rows(1, "fresh row", 400));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Failed to load logs")));
  EXPECT_EQ(tiles(t), 1);
  EXPECT_TRUE(t.exists(find::text("[Sync] fresh row 400")));
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST_F(RemoteLogViewerTest, WhatStartsAReloadAndWithWhichFilters) {
  WidgetTester t;
  open(t);
  fake_.answer(0, FakeLoads::rows(3));
  t.pumpAndSettle();
  auto last = [&]() -> const RemoteLogQuery& { return fake_.loads.back().query; };
  const auto search = find::byKey(ValueKey("search"));
  const auto organization = find::byKey(ValueKey("organization"));

  // Typing stores the text only; submitting loads from the first page.
  t.enterText(search, "failed (code 5), retry");
  EXPECT_EQ(fake_.loads.size(), 1u);
  t.sendKey(LogicalKey::enter);
  ASSERT_EQ(fake_.loads.size(), 2u);
  EXPECT_EQ(last().search, "failed (code 5), retry");
  EXPECT_EQ(last().page, 0);
  // Emptying a field while typing reloads at once.
  t.enterText(search, "");
  ASSERT_EQ(fake_.loads.size(), 3u);
  EXPECT_EQ(last().search, "");

  t.enterText(organization, "ab12");
  EXPECT_EQ(fake_.loads.size(), 3u);
  t.sendKey(LogicalKey::enter);
  ASSERT_EQ(fake_.loads.size(), 4u);
  EXPECT_EQ(last().organization, "ab12");

  // The chosen chip also reloads when tapped again.
  t.tap(find::byKey(ValueKey("chip-WARNING")));
  t.tap(find::byKey(ValueKey("chip-WARNING")));
  ASSERT_EQ(fake_.loads.size(), 6u);
  EXPECT_EQ(last().level, "WARNING");
  EXPECT_EQ(last().organization, "ab12");

  t.tap(find::byKey(ValueKey("page-size")));
  t.pumpAndSettle();
  t.tap(find::text("100/page").last());
  t.pumpAndSettle();
  ASSERT_EQ(fake_.loads.size(), 7u);
  EXPECT_EQ(last().pageSize, 100);
  EXPECT_EQ(last().page, 0);

  t.tap(find::byKey(ValueKey("refresh")));
  ASSERT_EQ(fake_.loads.size(), 8u);
  EXPECT_EQ(last().level, "WARNING");
  EXPECT_EQ(last().pageSize, 100);
}

TEST_F(RemoteLogViewerTest, EmptyAndFailedLoadsHaveTheirOwnViews) {
  WidgetTester t;
  open(t);
  fake_.answer(0, {});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No logs match your filters.")));

  // A failed later page hides the rows behind the error view; Retry starts again from page 0.
  t.tap(find::byKey(ValueKey("refresh")));
  fake_.answer(1, FakeLoads::rows(50));
  t.pumpAndSettle();
  scrollToEnd(t);
  fake_.fail(2, "permission denied for table app_logs");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Failed to load logs")));
  EXPECT_TRUE(t.exists(find::text("permission denied for table app_logs")));
  EXPECT_EQ(tiles(t), 0);

  t.tap(find::byKey(ValueKey("retry")));
  // The error stays shown until the new load ends.
  EXPECT_TRUE(t.exists(find::text("Failed to load logs")));
  EXPECT_EQ(fake_.loads.back().query.page, 0);
  fake_.answer(3, FakeLoads::rows(2));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Failed to load logs")));
  EXPECT_EQ(tiles(t), 2);
}

TEST_F(RemoteLogViewerTest, TilesShowWhatTheRowHas) {
  const Json full = app::testing::enrichedLogRow();
  const Json bare = {{"id", 2},
                     {"tag", "Boot"},
                     {"message", "started"},
                     {"logged_at", "not a time"},
                     {"organization_id", "abcdefg"},
                     {"breadcrumbs", "   "},
                     {"user_name", ""}};
  WidgetTester t;
  open(t);
  fake_.answer(0, {full, bare});
  t.pumpAndSettle();

  const base::DateTime local = base::DateTime::parse("2026-03-05T14:03:07Z").toLocal();
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  const std::string time = two(local.month()) + "/" + two(local.day()) + " " + two(local.hour()) +
                           ":" + two(local.minute()) + ":" + two(local.second());
  EXPECT_TRUE(t.exists(find::text(time + " · Ann Lee · ann@example.com · Debian GNU/Linux 12 · "
                                         "v2.4.0+41 · org: 0f8e5a2c…")));
  EXPECT_TRUE(t.exists(find::text("WARN")));
  // No level reads as INFO; an unreadable time, empty texts and a short id are left out.
  EXPECT_TRUE(t.exists(find::text("INFO")));
  EXPECT_TRUE(t.exists(find::text("[Boot] started")));
  EXPECT_FALSE(t.exists(find::textContaining("org: abc")));

  t.tap(find::text("[Sync] slow pass"));
  for (const char* text :
       {"timeout", "[10:00:00] INFO [Sync] started",
        "Debian GNU/Linux 12 · 12 · v2.4.0+41 · com.baltrune.app", "device-7", "en-US · CET",
        "Ann Lee · ann@example.com", "u-1", "0f8e5a2c-1111-2222-3333-444455556666", "owner"})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  EXPECT_FALSE(t.exists(find::text("Stack trace")));
  EXPECT_FALSE(t.exists(find::text("Org")));

  t.longPress(find::text("device-7"));
  EXPECT_EQ(t.clipboard().text, "device-7");
  EXPECT_TRUE(t.exists(find::text("Device ID copied")));
  t.pump(std::chrono::seconds(2));
  t.pumpAndSettle();
  t.clipboard().text.reset();
  t.longPress(find::text("en-US · CET"));
  t.longPress(find::text("owner"));
  EXPECT_FALSE(t.clipboard().text.has_value());

  // The bare row: Device alone, as empty as its row.
  t.tap(find::text("[Boot] started"));
  EXPECT_TRUE(t.exists(find::text("Org ID")));
  EXPECT_TRUE(t.exists(find::text("abcdefg")));
  EXPECT_EQ(t.count(find::text("Trail")), 1u);
}

}  // namespace
}  // namespace app
