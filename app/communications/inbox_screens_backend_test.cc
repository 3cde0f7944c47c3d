// The notifications inbox and the job reminders list against the local backend: icons and read
// marks, mark all read, where entries lead, the reminders' earliest hundred, skipped reminders,
// the send button while a pass runs, a long quoted message, and pictures of both screens.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/communications/communications_backend_fixture.h"
#include "app/communications/notifications_inbox_screen.h"
#include "app/communications/reminders_inbox_widget.h"
#include "app/services/due_work/due_work_pass.h"
#include "app/services/notify/in_app_notification_service.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

class InboxScreens : public testing::CommunicationsBackendTest {
 protected:
  // The notification service is shared by the whole process, so it is disposed, and that disposal
  // waited for, before the base class takes down the sessions. Without an environment SetUp
  // stopped early and there is nothing to dispose.
  void TearDown() override {
    if (env_) (void)wait(InAppNotificationService::instance().disposeService());
    testing::CommunicationsBackendTest::TearDown();
  }

  // The screen at "/", and each destination as a page naming where it is and what it got.
  void open(WidgetTester& t, std::function<Widget()> screen, Brightness b = Brightness::light) {
    // Makes a route builder that prints its name, path and extra data, so a test can find by text
    // where an entry led. The estimate route, for instance, shows "at estimate /estimate-detail"
    // followed by {"estimateId":42}. The name is captured by copy because the builder outlives
    // this call.
    auto page = [](std::string name) {
      return [name](BuildContext&, const RouterState& s) -> Widget {
        return Scaffold({.body = Center(Text("at " + name + " " + s.path + " " + s.extra.dump()))});
      };
    };
    // Kept in the fixture's router_ so that a test can pop the page an entry pushed.
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Home", "/", [screen](BuildContext&, const RouterState&) { return screen(); }},
                   {"DispatchBoard", "/dispatch", page("dispatch")},
                   {"EstimateDetail", "/estimate-detail", page("estimate")},
                   {"SmsInbox", "/sms-inbox", page("sms")},
                   {"OrgConversation", "/messages/:conversationId", page("conversation")}}});
    auto r = router_;
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pump();
  }

  // Inserts straight into the table for the signed-in user and returns the new row's id. The data
  // argument is JSON text, so the default is a JSON null. The age is in seconds before now, so a
  // larger age means an older entry.
  std::string notification(const std::string& title, const std::string& type,
                           const std::string& data = "null", bool read = false, int age = 0) {
    // A case without an else yields null, which leaves read_at empty for an unread entry. The
    // title is used twice: "Quote 42" gets the body "Quote 42 body".
    return sqlValue(
        "insert into public.in_app_notifications (organization_id, user_id, title, body, "
        "notification_type, data, created_at, read_at) values ($1::uuid, $2::uuid, $3, "
        "$3 || ' body', $4, $5::jsonb, now() - make_interval(secs => $6::integer), "
        "case when $7 then now() end) returning id::text",
        {orgId_, self_, title, type, data, std::to_string(age), read ? "true" : "false"});
  }
  // An unread entry has a null read_at, returned here as an empty string, so tests can compare
  // with "".
  std::string readAt(const std::string& id) {
    return sqlValue(
        "select coalesce(read_at::text, '') from public.in_app_notifications where id = $1::uuid",
        {id});
  }

  // The random part keeps job_id different on each call. What is returned is the row's own id, the
  // number that reminders refer to, not the J- text.
  std::string job() {
    return sqlValue(
        "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-' || "
        "gen_random_uuid(), 'Boiler service') returning id::text",
        {orgId_});
  }
  // Reminders of one job, told apart by their type.
  void reminders(const std::string& jobId, int count, const std::string& status = "scheduled",
                 const std::string& via = "", const std::string& message = "") {
    // One row per n from 1 to count, each an hour after the one before: n = 1 falls at 10:00 UTC
    // on 1 January 2027. Status and channel are part of the type, so batches for one job that
    // differ in either get different types. Empty channel and message texts are stored as null.
    sql("insert into public.job_reminders (organization_id, job_id, reminder_type, reminder_date, "
        "status, sent_via, message_text) select $1::uuid, $2::bigint, 'appointment-' || n || "
        "'-' || $3 || '-' || $4, timestamptz '2027-01-01 09:00+00' + make_interval(hours => n), "
        "$3, "
        "nullif($4, ''), nullif($5, '') from generate_series(1, $6::integer) n",
        {orgId_, jobId, status, via, message, std::to_string(count)});
  }

  IconProps icon(WidgetTester& t, const std::string& key) {
    return t.props<IconProps>(find::byKey(ValueKey(key)));
  }
};

TEST_F(InboxScreens, EntriesShowTheirTypeAndMarkAllReadGoesAway) {
  wait(InAppNotificationService::instance().initialize());
  // The three entries are 30, 20 and 10 seconds old, and only this one is unread. It alone gives
  // "Mark all read" something to do.
  const auto accepted = notification("Quote accepted", "quote_accepted", "null", false, 30);
  const auto flag = notification("Lead going cold", "stale_lead", "null", true, 20);
  const auto other = notification("Something else", "weekly_digest", "null", true, 10);

  WidgetTester t;
  open(t, [] { return make<NotificationsInboxScreen>(); });
  t.pumpUntil([&] { return t.exists(find::text("Something else")); }, "the feed");
  const auto& wx = WexloomTheme::forBrightness(Brightness::light);
  EXPECT_EQ(icon(t, "inbox-icon-" + accepted).icon, Icons::check_circle);
  EXPECT_EQ(icon(t, "inbox-icon-" + accepted).color, wx.primary());
  EXPECT_EQ(icon(t, "inbox-icon-" + flag).icon.codePoint, 0xe153u);
  EXPECT_EQ(icon(t, "inbox-icon-" + flag).color, wx.secondaryText());
  EXPECT_EQ(icon(t, "inbox-icon-" + other).icon, Icons::notifications);
  // The unread title is expected at weight 700 and the read one at 400.
  EXPECT_EQ(t.props<RawTextProps>(find::text("Quote accepted")).style.fontWeight, 700);
  EXPECT_EQ(t.props<RawTextProps>(find::text("Something else")).style.fontWeight, 400);

  ASSERT_TRUE(t.exists(find::text("Mark all read")));
  t.tap(find::text("Mark all read"));
  t.pumpUntil([&] { return !t.exists(find::text("Mark all read")); }, "the button to go");
  // Looks in the database as well, because the button going away shows only what the screen
  // believes.
  EXPECT_NE(readAt(accepted), "");
}

TEST_F(InboxScreens, OpeningAnEntryMarksItReadAndGoesWhereItLeads) {
  wait(InAppNotificationService::instance().initialize());
  // The id is text here, yet the estimate page must receive it as the number 42.
  const auto quote = notification("Quote 42", "quote_accepted", R"({"estimate_id":"42"})");
  const auto odd = notification("Odd one", "weekly_digest");
  // The slash in the id must reach the route as %2F. Left as it is, it would split the path in two
  // and no longer fit the single :conversationId segment.
  const auto seen = notification("Seen reply", "org_message", R"({"conversation_id":"a/b"})", true);
  // Taken before the entry is opened, so the comparison at the end can tell an untouched mark from
  // one written again.
  const std::string seenMark = readAt(seen);

  WidgetTester t;
  open(t, [] { return make<NotificationsInboxScreen>(); });
  t.pumpUntil([&] { return t.exists(find::text("Quote 42")); }, "the feed");

  t.tap(find::text("Quote 42"));
  t.pumpUntil([&] { return t.exists(find::textContaining("at estimate")); }, "the estimate");
  EXPECT_TRUE(t.exists(find::textContaining(R"({"estimateId":42})")));
  EXPECT_NE(readAt(quote), "");
  router_->pop();
  t.pumpUntil([&] { return t.exists(find::text("Odd one")); }, "the inbox again");

  t.tap(find::text("Odd one"));
  // This type leads nowhere, so there is no page to wait for. The test polls the database for the
  // read mark instead, then settles so that any navigation would have had time to show.
  t.pumpUntil([&] { return readAt(odd) != ""; }, "the read mark");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Odd one")));  // and nowhere else

  t.tap(find::text("Seen reply"));
  t.pumpUntil([&] { return t.exists(find::textContaining("at conversation /messages/a%2Fb")); },
              "the conversation");
  EXPECT_EQ(readAt(seen), seenMark);  // no second mark
}

TEST_F(InboxScreens, TheListShowsTheEarliestHundredAndSkippedRemindersCannotBeCancelled) {
  const auto busy = job();
  // 150 reminders are more than the list shows, so those past the limit exist in the table and are
  // left out by the list alone.
  reminders(busy, 150);
  const auto other = job();
  // Dated a month before the others, which puts it first in the list. Its status is sent although
  // the channel records a skip.
  sql("insert into public.job_reminders (organization_id, job_id, reminder_date, status, "
      "sent_via) values ($1::uuid, $2::bigint, '2026-12-01 09:00+00', 'sent', 'skipped_no_phone')",
      {orgId_, other});

  WidgetTester t;
  open(t, [] { return make<RemindersInboxWidget>(); });
  t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("reminders-loading"))); }, "the list");
  // The skipped one is earliest, so the 99th scheduled reminder is the last shown.
  auto scheduledAt = [&](int position) {
    // Position counts from 1 while offset counts from 0, hence the minus one: position 99 skips 98
    // rows. Only the busy job's reminders are counted, not the skipped one.
    return sqlValue(
        "select id::text from public.job_reminders where job_id = $1::bigint order by "
        "reminder_date offset $2::integer limit 1",
        {busy, std::to_string(position - 1)});
  };
  EXPECT_TRUE(t.exists(find::textContaining("Job #" + other + " · sent\nvia skipped_no_phone")));
  // Twenty drags of 3000 pixels, each left to settle, bring the end of the list into view before
  // the checks on which reminders exist there.
  for (int i = 0; i < 20; ++i) {
    t.drag(find::byKey(ValueKey("reminders-list")), Offset(0, -3000));
    t.pumpAndSettle();
  }
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("reminder-" + scheduledAt(99)))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("reminder-" + scheduledAt(100)))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("reminder-" + scheduledAt(150)))));
  // One long drag back to the top, since the skipped reminder and the first scheduled one are
  // needed next.
  t.drag(find::byKey(ValueKey("reminders-list")), Offset(0, 100000));
  t.pumpAndSettle();
  const auto skipped =
      sqlValue("select id::text from public.job_reminders where job_id = $1::bigint", {other});
  // The icon follows the sent status, and a reminder in that state offers no cancel button.
  EXPECT_EQ(icon(t, "reminder-icon-" + skipped).icon, Icons::check_circle);
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("reminder-cancel-" + skipped))));

  const auto first = sqlValue(
      "select id::text from public.job_reminders where job_id = $1::bigint order by "
      "reminder_date limit 1",
      {busy});
  // The first scheduled reminder can still be cancelled. Its button going away is the sign that
  // the screen has taken the change, and the row's status is then read from the database.
  t.tap(find::byKey(ValueKey("reminder-cancel-" + first)));
  t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("reminder-cancel-" + first))); },
              "the cancel");
  EXPECT_EQ(sqlValue("select status from public.job_reminders where id = $1::bigint", {first}),
            "cancelled");
}

TEST_F(InboxScreens, SendDueNowWaitsForThePassAndReportsItsTotal) {
  // The steps are state shared by the process and reached by reference, so a copy is kept here and
  // put back on the last line.
  const auto saved = dueWorkSteps();
  base::Completer<std::int64_t> gate;
  // The first step stays pending until the gate is completed, which holds the pass open long
  // enough to look at the button. The second step is ready at once with 2.
  dueWorkSteps() = {.invoiceReminders = [&] { return gate.future(); },
                    .jobReminders = [] { return base::Future<std::int64_t>::ready(2); }};
  // A message as long as a user may write, with quotes of both kinds.
  std::string message;
  while (message.size() < 1000) message += "Bring the \"blue\" key's spare; ";
  // The phrase is 30 characters long, so 34 repeats give 1020, cut here to exactly 1000. The text
  // is plain ASCII, so bytes and characters agree.
  message.resize(1000);
  reminders(job(), 1, "scheduled", "", message);

  WidgetTester t;
  open(t, [] { return make<RemindersInboxWidget>(); });
  t.pumpUntil([&] { return t.exists(find::text(message)); }, "the long message");
  t.tap(find::text("Send due now"));
  t.pump();
  ASSERT_TRUE(t.exists(find::text("Sending…")));
  t.tap(find::text("Sending…"));  // disabled: no second pass
  // Releases the first step with 3. Together with the 2 from the job reminders, that makes the 5
  // in the total below.
  gate.complete(3);
  t.pumpUntil([&] { return t.exists(find::text("Processed 5 reminder/agreement action(s)")); },
              "the total");
  EXPECT_TRUE(t.exists(find::text("Send due now")));
  dueWorkSteps() = saved;
}

TEST_F(InboxScreens, AFailedPassIsShownAndTheButtonWorksAgain) {
  const auto saved = dueWorkSteps();
  // The step throws before it returns a future, so the pass has to deal with a direct exception
  // and not only with a failed future.
  dueWorkSteps() = {.invoiceReminders = []() -> base::Future<std::int64_t> {
    throw std::runtime_error("the server is down");
  }};
  WidgetTester t;
  open(t, [] { return make<RemindersInboxWidget>(); });
  t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("reminders-empty"))); }, "the list");
  t.tap(find::text("Send due now"));
  t.pumpUntil([&] { return t.exists(find::textContaining("the server is down")); }, "the error");
  // The label is back from "Sending…", so a failure does not leave the button stuck in its busy
  // state.
  EXPECT_TRUE(t.exists(find::text("Send due now")));
  dueWorkSteps() = saved;
}

TEST_F(InboxScreens, Pictures) {
  wait(InAppNotificationService::instance().initialize());
  // Ages of 300, 200 and 100 seconds fix the order of the entries, so the pictures come out alike
  // on each run.
  notification("Quote accepted", "quote_accepted", R"({"estimate_id":4})", false, 300);
  notification("New text from Ada", "sms_inbound", "null", true, 200);
  notification("Cycle count ready", "cycle_count_ready", "null", false, 100);
  const auto busy = job();
  reminders(busy, 3);
  // Two more batches for the same job, differing in channel: one sent by text with a message, one
  // skipped for want of a phone number.
  reminders(busy, 1, "sent", "sms", "Reminder: Boiler service is scheduled for 1/2/2027.");
  reminders(busy, 1, "sent", "skipped_no_phone");
  // Each screen gets a tester in its own block, so one is torn down before the next is built on
  // the same fixture.
  for (const auto b : {Brightness::light, Brightness::dark}) {
    const std::string suffix = b == Brightness::dark ? "dark" : "light";
    {
      WidgetTester t;
      open(
          t, [] { return make<NotificationsInboxScreen>(); }, b);
      t.pumpUntil([&] { return t.exists(find::text("Cycle count ready")); }, "the feed");
      picture(t, "notifications-inbox-" + suffix);
    }
    {
      WidgetTester t;
      open(
          t, [] { return make<RemindersInboxWidget>(); }, b);
      t.pumpUntil([&] { return t.exists(find::textContaining("via sms")); }, "the reminders");
      picture(t, "reminders-inbox-" + suffix);
    }
  }
}

}  // namespace
}  // namespace app
