// The SMS inbox, its thread page and the SMS settings screen against the local backend: replies
// are inbound rows written as the service (as the inbound function writes them), sends go through
// the real send function and its outbox. Pictures of the screens in light and dark go to the
// build folder for a developer to look at.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/communications/sms_inbox_widget.h"
#include "app/communications/sms_settings_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/notify/sms_service.h"
#include "app/services/testing/app_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Locks some messages in a transaction of its own until released, so that a write to them waits.
class RowLock {
 public:
  // The condition becomes part of the statement as it stands. The locks last as long as the
  // transaction, so the connection is held open until release.
  RowLock(const std::string& databaseUrl, const std::string& where)
      : conn_(PQconnectdb(databaseUrl.c_str())) {
    run("begin");
    // Another update of these rows now has to wait, while plain reads go through and see the old
    // values.
    run("select id from public.sms_messages where " + where + " for update");
  }
  ~RowLock() { release(); }
  // Commit lets the waiting write go on. A test can call this early: conn_ is null afterwards, so
  // the destructor's call does nothing.
  void release() {
    if (!conn_) return;
    run("commit");
    PQfinish(conn_);
    conn_ = nullptr;
  }

 private:
  // Begin and commit answer with PGRES_COMMAND_OK, the select with PGRES_TUPLES_OK. Anything else
  // is recorded as a failure with the connection's message, but the test runs on. The result
  // belongs to the caller and is freed here.
  void run(const std::string& statement) {
    PGresult* result = PQexec(conn_, statement.c_str());
    const auto status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << PQerrorMessage(conn_);
    PQclear(result);
  }
  // Owned by the lock, and null once released.
  PGconn* conn_;
};

// One row to insert. The defaults make an unread reply from just now, so a test names only what
// differs. Designated initializers must follow the order of declaration, so moving a field here
// breaks inserts below.
struct Message {
  std::string direction = "inbound";
  std::string from;  // empty: none
  std::string to = "+15550009999";
  std::string body = "Hello";
  int minutesAgo = 0;
  // No value is stored as null, while an empty string is stored as an empty string. The error and
  // the type work the same way.
  std::optional<std::string> status = "received";
  bool read = false;
  std::optional<std::string> error;
  std::optional<std::string> type;
};

// Runs the real screens under a router and checks them from two sides: what the widgets show, and
// what the tables hold when read back through sql.
class SmsScreensBackendTest : public testing::AppBackendTest {
 protected:
  // The insert compares with it through nullif, which leaves the empty string free to be stored as
  // a value of its own.
  static constexpr const char* kNone = "<none>";  // a column left null
  // Written as the backend's functions write: as the service.
  std::int64_t insert(const Message& m) {
    // The server's own now() is counted back, so minutesAgo = 30 gives a row half an hour old
    // whatever the tester's clock says. The id is returned as text and parsed into 64 bits.
    return std::stoll(
        sql("insert into public.sms_messages (organization_id, direction, from_phone, to_phone, "
            "body, status, error_message, message_type, read_at, created_at) values ($1::uuid, $2, "
            "nullif($3, ''), $4, $5, nullif($6, $11), nullif($7, $11), nullif($8, $11), case when "
            "$9::boolean then now() end, "
            "now() - make_interval(mins => $10::int)) returning id::text as id",
            {org_, m.direction, m.from, m.to, m.body, m.status.value_or(kNone),
             m.error.value_or(kNone), m.type.value_or(kNone), m.read ? "true" : "false",
             std::to_string(m.minutesAgo), kNone})
            .at(0)
            .at("id")
            .get<std::string>());
  }
  // The value is written into the statement as SQL, so "null" stores a null next to the plain
  // "true" and "false".
  void setSmsEnabled(const char* value) {
    sql("update public.organizations set sms_enabled = " + std::string(value) +
            " where id = $1::uuid",
        {org_});
  }
  // What was handed to the send function for this organization, oldest first. An empty list proves
  // that a refused send got no further.
  std::vector<base::Json> outbox() {
    std::vector<base::Json> bodies;
    for (const auto& r : sql("select body::text as body from public.function_outbox where "
                             "function_name = 'send-sms' and body->>'organization_id' = $1 "
                             "order by id",
                             {org_}))
      bodies.push_back(base::Json::parse(r.at("body").get<std::string>()));
    return bodies;
  }
  // One entry per message from that number, in the order of the ids, with an empty string for an
  // unread one. The number must be spelled as it was stored, since this does not go by digits.
  std::vector<std::string> readMarks(const std::string& fromPhone) {
    std::vector<std::string> marks;
    for (const auto& r : sql("select coalesce(read_at::text, '') as r from public.sms_messages "
                             "where organization_id = $1::uuid and from_phone = $2 order by id",
                             {org_, fromPhone}))
      marks.push_back(r.at("r").get<std::string>());
    return marks;
  }

  // The screens under one router, as the app's shell routes them.
  void open(WidgetTester& t, const std::string& location, Brightness b = Brightness::light) {
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"SmsInbox", "/sms-inbox",
                    [](BuildContext&, const RouterState&) { return make<SmsInboxWidget>(); }},
                   {"SmsSettings", "/sms-settings",
                    [](BuildContext&, const RouterState&) { return make<SmsSettingsScreen>(); }},
                   {"Client", "/client",
                    [this](BuildContext&, const RouterState&) -> Widget {
                      // The Builder's context lies inside the routed page, which is where the
                      // thread has to be pushed from. The client's id, phone and title are read at
                      // the tap, so a test must set them before that.
                      return Scaffold({.body = Center(Builder({.builder = [this](BuildContext& c) {
                                         BuildContext* ctx = &c;
                                         return TextButton(
                                             {.key = ValueKey("open-thread"),
                                              .onPressed =
                                                  [this, ctx] {
                                                    (void)SmsInboxWidget::openForClient(
                                                        *ctx, clientId_, [this] { ++fallbacks_; },
                                                        phone_, title_);
                                                  },
                                              .child = Text("Text the client")});
                                       }}))});
                    }}},
        .initialLocation = location});
    // The builder below gets its own pointer, so a later open, which replaces router_, does not
    // change the router of an app already running.
    auto r = router_;
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pump();
  }
  // Reading this organization's messages takes two seconds a row while the returned sequence
  // exists; dropping it makes the reads that start afterwards quick again.
  std::string slowReads() {
    // The counter and the organization's id keep the name apart from those of other tests. The
    // dashes of the uuid become underscores, so it can be used unquoted.
    std::string flag = "sms_slow_reads_" + std::to_string(++slowReads_) + "_" + org_;
    std::replace(flag.begin(), flag.end(), '-', '_');
    sql("create sequence public." + flag);
    // The sequence is only a switch. While its name stands in pg_class, each row of this
    // organization sleeps two seconds and then passes; otherwise the case answers true at once. A
    // restrictive policy is combined with the others by "and", so this one adds a delay without
    // opening up or hiding any row.
    sql("create policy " + flag +
        " on public.sms_messages as restrictive for select to "
        "authenticated using (case when organization_id = '" +
        org_ + "'::uuid and exists (select 1 from pg_class where relname = '" + flag +
        "') then (select true from pg_sleep(2)) else true end)");
    // Remembered for TearDown, as a policy left behind would stay on the table after the test.
    slowPolicies_.push_back(flag);
    return flag;
  }
  // The policies go first, while the base class still has what sql needs. The tests drop the
  // sequences themselves, as part of what they check.
  void TearDown() override {
    for (const auto& policy : slowPolicies_)
      sql("drop policy if exists " + policy + " on public.sms_messages");
    testing::AppBackendTest::TearDown();
  }
  // Waits by the real clock, because the backend works in real time, and pumps all the while so
  // that answers arriving in between are handled.
  static void waitSeconds(WidgetTester& t, int seconds) {
    const auto from = std::chrono::steady_clock::now();
    t.pumpUntil(
        [&] { return std::chrono::steady_clock::now() - from > std::chrono::seconds(seconds); },
        "a while");
  }
  // Settles once the key is there, so that the next tap meets a screen at rest. The key also names
  // the wait if it runs out.
  static void waitFor(WidgetTester& t, const char* key) {
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey(key))); }, key);
    t.pumpAndSettle();
  }
  static void waitForSnack(WidgetTester& t, const std::string& text) {
    t.pumpUntil([&] { return t.snackBarText() == text; }, "the snack bar \"" + text + "\"");
  }
  static void back(WidgetTester& t) {
    t.tap(find::byKey(ValueKey("app-bar-back")));
    t.pump();
  }
  // The key sits on the outer widget, while the enabled flag belongs to the Button beneath it.
  static bool enabled(WidgetTester& t, const char* key) {
    return t
        .props<ButtonProps>(find::descendant(find::byKey(ValueKey(key)), find::byKind("Button")))
        .enabled;
  }
  // Text is entered into and read from the EditableText inside the field, not the keyed widget
  // around it.
  static Finder field(const char* key) {
    return find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText"));
  }
  static std::string fieldText(WidgetTester& t, const char* key) {
    return t.props<EditableTextProps>(field(key)).text;
  }
  // Fails only if the file cannot be written; the picture is not compared with anything.
  static void picture(WidgetTester& t, const std::string& name) {
    EXPECT_TRUE(
        EngineLayout::of(t.binding())
            ->tree()
            .writePng(base::testing::buildPath("app/communications") + "/" + name + ".png"));
  }

  testing::ManagedDatabase db_;  // the saved sessions' local store
  std::shared_ptr<Router> router_;
  std::optional<std::int64_t> clientId_;
  std::string phone_, title_;
  // How often the fallback given to openForClient has run.
  int fallbacks_ = 0;
  int slowReads_ = 0;
  std::vector<std::string> slowPolicies_;
};

TEST_F(SmsScreensBackendTest, ThreadsAreGroupedByDigitsAndOpeningOneMarksItsRepliesRead) {
  // A client who wrote back three times to a message sent to the bare digits.
  insert({.direction = "outbound",
          .to = "15551234567",
          .body = "Your visit is tomorrow at 9",
          .minutesAgo = 90,
          .status = "delivered"});
  // The replies are 30, 29 and 28 minutes old, so "Reply 3" is the newest and the one the list has
  // to show.
  for (int i = 0; i < 3; ++i)
    insert({.from = "+1 (555) 123-4567",
            .body = "Reply " + std::to_string(i + 1),
            .minutesAgo = 30 - i});
  // Another client who has not answered yet, and a row with no number at all.
  insert({.direction = "outbound",
          .to = "555-0100",
          .body = "Estimate sent",
          .minutesAgo = 60,
          .status = "queued"});
  // Neither side has a digit, so there is no thread to put this row in. It is the newest of all,
  // and would be hard to miss if it were listed.
  insert({.from = "unknown", .to = "n/a", .body = "Nobody's message", .minutesAgo = 1});

  WidgetTester t({.size = {900, 700}});
  open(t, "/sms-inbox");
  waitFor(t, "sms-inbox-list");
  // The key holds the bare digits, while the title takes the number as the replies spell it and
  // not as the first message did.
  EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey("sms-thread-15551234567")),
                                        find::text("+1 (555) 123-4567"))));
  // Three replies are unread; the outbound message of the same thread is not counted.
  EXPECT_EQ(t.props<RawTextProps>(find::descendant(find::byKey(ValueKey("sms-unread-15551234567")),
                                                   find::byKind("Text")))
                .text,
            "3");
  // A thread with replies is not waiting for one. The other has only an outbound message: it
  // waits, and has no count.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("sms-waiting-15551234567"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("sms-waiting-5550100"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("sms-unread-5550100"))));
  EXPECT_TRUE(t.exists(find::text("← Reply 3")));
  EXPECT_TRUE(t.exists(find::text("→ Estimate sent")));
  EXPECT_FALSE(t.exists(find::textContaining("Nobody's message")));

  t.tap(find::byKey(ValueKey("sms-thread-15551234567")));
  waitFor(t, "sms-thread-messages");
  for (const char* text : {"Your visit is tomorrow at 9", "Reply 1", "Reply 2", "Reply 3"})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  // All three marked in one write: they carry the same moment.
  t.pumpUntil([&] { return !readMarks("+1 (555) 123-4567").front().empty(); }, "the read marks");
  const auto marks = readMarks("+1 (555) 123-4567");
  // Stops the test here if the number is wrong, as the lines below index into the list.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_FALSE(marks[0].empty());
  EXPECT_EQ(marks[1], marks[0]);
  EXPECT_EQ(marks[2], marks[0]);

  // No refresh is tapped: closing the page is enough to make the inbox read again.
  back(t);
  waitFor(t, "sms-inbox-list");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("sms-unread-15551234567"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("sms-waiting-15551234567"))));
}

// Holds the read mark back with a row lock and leaves the page in the meantime. An inbox that read
// as soon as the page closed would get the rows still unread and keep the pill.
TEST_F(SmsScreensBackendTest, BackInTheInboxAThreadsRepliesShowReadThoughTheirMarkWasSlow) {
  insert({.from = "555-0155", .body = "Is Tuesday fine?", .minutesAgo = 6});
  insert({.from = "555-0155", .body = "Or Wednesday", .minutesAgo = 5});
  WidgetTester t({.size = {900, 700}});
  open(t, "/sms-inbox");
  waitFor(t, "sms-inbox-list");
  ASSERT_TRUE(t.exists(find::byKey(ValueKey("sms-unread-5550155"))));

  // Locks the rows from a second connection. Plain reads are not held up, so the page still loads
  // its messages and gets as far as its update.
  RowLock lock(env_.databaseUrl, "from_phone = '555-0155'");
  t.tap(find::byKey(ValueKey("sms-thread-5550155")));
  t.pumpUntil(
      [&] {
        // Asks the server whether an update is waiting for a lock, since only then is the mark
        // known to be under way. The text of this query matches its own pattern, so its own
        // backend is left out by pid.
        return sql("select count(*)::text as n from pg_stat_activity where pid <> "
                   "pg_backend_pid() and wait_event_type = 'Lock' and query ilike "
                   "'%update%sms_messages%'")
                   .at(0)
                   .at("n") != "0";
      },
      "the read mark waiting on the lock");
  // Left before the mark lands; the inbox has time to read meanwhile.
  back(t);
  // Long enough for a read that had not waited for the mark to come back with the old rows.
  waitSeconds(t, 2);
  // The update now goes through, pushThread answers, and the inbox starts its reload.
  lock.release();
  t.pumpUntil([&] { return !readMarks("555-0155").front().empty(); }, "the read marks");
  // Both conditions are needed: the pill is also absent while the spinner stands in for the list.
  t.pumpUntil(
      [&] {
        return t.exists(find::byKey(ValueKey("sms-inbox-list"))) &&
               !t.exists(find::byKey(ValueKey("sms-unread-5550155")));
      },
      "the inbox without the replies' pill");
}

// There are 501 rows in all, 101 more than the 400 that are read. Inside the limit are the three
// of 555-0777 and the bulk messages 1 to 397; the other 100 and the oldest thread fall outside.
TEST_F(SmsScreensBackendTest, AmongFiveHundredMessagesARecentThreadShowsAndItsRepliesAreRead) {
  // The oldest thread falls outside the 400 newest; 497 other messages follow it.
  insert({.direction = "outbound", .to = "555-0900", .body = "Old news", .minutesAgo = 5000});
  // The numbers run from 555-10001 to 555-10497, each a thread of its own, and the ages from 101
  // to 597 minutes. That puts them between the recent thread and the old one.
  sql("insert into public.sms_messages (organization_id, direction, to_phone, body, status, "
      "created_at) select $1::uuid, 'outbound', '555-1' || lpad(i::text, 4, '0'), 'Bulk ' || i, "
      "'delivered', now() - make_interval(mins => 100 + i) from generate_series(1, 497) i",
      {org_});
  insert(
      {.direction = "outbound", .to = "555-0777", .body = "Can we come at 2?", .minutesAgo = 20});
  insert({.from = "555-0777", .body = "Yes", .minutesAgo = 10});
  insert({.from = "555-0777", .body = "Gate code 4411", .minutesAgo = 9});

  WidgetTester t({.size = {900, 700}});
  open(t, "/sms-inbox");
  waitFor(t, "sms-inbox-list");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("sms-unread-5550777"))));
  // Its only message has 500 newer ones in front of it.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("sms-thread-5550900"))));
  t.tap(find::byKey(ValueKey("sms-thread-5550777")));
  waitFor(t, "sms-thread-messages");
  for (const char* text : {"Can we come at 2?", "Yes", "Gate code 4411"})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  t.pumpUntil([&] { return !readMarks("555-0777").back().empty(); }, "the read marks");
  const auto marks = readMarks("555-0777");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0], marks[1]);
}

// A phone that does not look like one, or a blank message, keeps the dialog open with the reason
// under that field (it used to close and say so in a bar); what is refused elsewhere is kept for
// the next dialog.
TEST_F(SmsScreensBackendTest, ANewMessageNeedsAPhoneThenATextAndThenIsSent) {
  WidgetTester t({.size = {900, 700}});
  open(t, "/sms-inbox");
  waitFor(t, "sms-inbox-empty");
  EXPECT_TRUE(t.exists(find::text("No SMS yet. Sent and received Twilio messages appear here.")));
  // Opens the dialog and checks the draft it starts with, which shows whether the last message was
  // kept or dropped.
  auto openDialog = [&](const char* heldPhone, const char* heldMessage) {
    t.tap(find::byKey(ValueKey("sms-inbox-new")));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Send SMS")));
    EXPECT_EQ(fieldText(t, "sms-new-phone"), heldPhone);
    EXPECT_EQ(fieldText(t, "sms-new-message"), heldMessage);
  };
  // Fills both fields and taps "Send". Whether the dialog closes is for the caller to check.
  auto send = [&](const char* phone, const char* message) {
    t.enterText(field("sms-new-phone"), phone);
    t.enterText(field("sms-new-message"), message);
    t.tap(find::byKey(ValueKey("sms-new-send")));
    t.pumpAndSettle();
  };
  auto errorUnder = [&](const char* key) {
    return t.props<EditableTextProps>(field(key)).decoration.errorText;
  };
  // Switched on first, so that the two refusals below can come only from the dialog's own rules.
  setSmsEnabled("true");
  openDialog("", "");
  struct Refused {
    const char *phone, *message, *key, *reason;
  };
  // Both rounds use the same dialog, which has to stay open after the first. The second number is
  // valid despite the blanks around it, so only the message is refused.
  for (const Refused& c :
       {Refused{"555-12", "Hello", "sms-new-phone", "Enter a valid phone number first."},
        Refused{" +1 555 010 0142 ", "   ", "sms-new-message", "Write a message before sending."}}) {
    SCOPED_TRACE(c.reason);
    send(c.phone, c.message);
    ASSERT_TRUE(t.exists(find::text("Send SMS")));
    EXPECT_EQ(errorUnder(c.key), std::optional<std::string>(c.reason));
    // The fields still show the text with its blanks: trimming applies to what is checked and
    // handed on, not to what the user sees.
    EXPECT_EQ(fieldText(t, "sms-new-phone"), c.phone);
    EXPECT_EQ(fieldText(t, "sms-new-message"), c.message);
  }
  // This time the dialog lets the message pass and the service refuses it, so the dialog closes
  // and the reason comes in a snack bar.
  setSmsEnabled("false");
  send(" +1 555 010 0142 ", " Your part is in ");
  waitForSnack(t, SmsService::kNotEnabled);
  t.pump(std::chrono::seconds(5));  // the bar lies over the button until it goes
  t.pumpAndSettle();
  setSmsEnabled("true");
  // The draft comes back trimmed, as the dialog handed it over.
  openDialog("+1 555 010 0142", "Your part is in");
  send(" +1 555 010 0142 ", " Your part is in ");
  waitForSnack(t, "SMS sent");
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();
  const auto sent = outbox();
  // A single entry: neither the dialog's refusals nor the service's left anything in the outbox.
  ASSERT_EQ(sent.size(), 1u);
  // Only the outer blanks are gone and those within the number stay. The thread's key below has
  // the digits alone, 15550100142.
  EXPECT_EQ(sent[0]["to_phone"], "+1 555 010 0142");
  EXPECT_EQ(sent[0]["body"], "Your part is in");
  waitFor(t, "sms-thread-15550100142");
  // Once a message has gone out its draft is dropped, and the dialog opens blank.
  openDialog("", "");
}

// Follows a thread opened from a client's page through a reply, a send that throws and the
// fallback, all on one page, so that each step also shows the one before left it usable.
TEST_F(SmsScreensBackendTest, AClientsThreadRepliesWithItsIdAndAThrownSendLeavesThePageUsable) {
  setSmsEnabled("true");
  clientId_ = std::stoll(
      sql("insert into public.clients (organization_id, client_id, first_name, phone) values "
          "($1::uuid, gen_random_uuid()::text, 'Ann', '555 010 0177') returning id::text as id",
          {org_})
          .at(0)
          .at("id")
          .get<std::string>());
  phone_ = "555 010 0177";
  title_ = "  Ann Lee ";
  WidgetTester t({.size = {900, 700}});
  open(t, "/client");
  t.tap(find::byKey(ValueKey("open-thread")));
  // The client has no messages yet, so the page opens on its empty text and not on an error.
  waitFor(t, "sms-thread-empty");
  EXPECT_TRUE(t.exists(find::text("Ann Lee")));
  EXPECT_TRUE(t.exists(find::text("No messages in this thread yet.\nWrite the first one below.")));

  t.enterText(field("sms-thread-field"), "  On my way  ");
  t.tap(find::byKey(ValueKey("sms-thread-send")));
  // Typed on while the reply goes out: only what was sent leaves the field.
  t.enterText(field("sms-thread-field"), "  On my way  Gate code?");
  waitFor(t, "sms-thread-messages");
  EXPECT_TRUE(t.exists(find::text("On my way")));
  // What was sent includes the two blanks after "On my way", so "Gate code?" is all that remains.
  EXPECT_EQ(fieldText(t, "sms-thread-field"), "Gate code?");
  const auto sent = outbox();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["to_phone"], "555 010 0177");
  // The id given to openForClient has come through the thread to the send.
  EXPECT_EQ(sent[0]["client_id"], *clientId_);

  // The enabling check cannot be read: the error shows and the page can send again.
  const auto context = AuthService::instance().organizationContext();
  // The id is no uuid, so the query for the setting fails on the server and sendSms throws instead
  // of answering with an error text.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "not-an-organization", .role = "owner"});
  t.enterText(field("sms-thread-field"), "Running late");
  t.tap(find::byKey(ValueKey("sms-thread-send")));
  // The wording is the backend's, so this waits for any text at all.
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the error");
  t.pumpAndSettle();
  (void)t.takeErrors();
  // The button is back and the text is still there, so the same reply can be sent again.
  EXPECT_TRUE(enabled(t, "sms-thread-send"));
  EXPECT_EQ(fieldText(t, "sms-thread-field"), "Running late");
  AuthService::instance().setOrganizationContext(context);
  // Still the one from before: the send that threw added nothing.
  EXPECT_EQ(outbox().size(), 1u);

  t.tap(find::byKey(ValueKey("sms-thread-fallback")));
  // By now the page has been popped and the fallback has run, once.
  t.pumpAndSettle();
  EXPECT_EQ(fallbacks_, 1);
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("sms-thread-page"))));
}

// Two reads of one thread answer in the wrong order. If the page took the late answer, its older
// rows would replace the newer ones and the reply would vanish again.
TEST_F(SmsScreensBackendTest, AReplyStaysShownWhenTheThreadsFirstReadAnswersLast) {
  setSmsEnabled("true");
  // Already read, so the page has no mark to write and only its reads are in play.
  insert({.from = "555-0166", .body = "Can you come earlier?", .minutesAgo = 5, .read = true});
  const std::string flag = slowReads();
  WidgetTester t({.size = {900, 700}});
  open(t, "/sms-inbox");
  waitFor(t, "sms-inbox-list");  // slow, but not waited on below
  t.tap(find::byKey(ValueKey("sms-thread-5550166")));
  t.pump();
  // Sent while the page's first read is still under way; the read after the send is quick.
  t.enterText(field("sms-thread-field"), "Yes, at 8");
  t.tap(find::byKey(ValueKey("sms-thread-send")));
  // Reads that start from here on are quick, while the one under way keeps its delay.
  sql("drop sequence public." + flag);
  t.pumpUntil([&] { return t.exists(find::text("Yes, at 8")); }, "the reply's bubble");
  waitSeconds(t, 3);  // the first read answers
  // The same check as before the wait: here the late answer has come in and must have changed
  // nothing.
  EXPECT_TRUE(t.exists(find::text("Yes, at 8")));
  EXPECT_TRUE(t.exists(find::text("Can you come earlier?")));
}

// The same race in the inbox, where the reload after a new message overtakes the opening read. The
// late answer knows nothing of the new thread and would take it off the list.
TEST_F(SmsScreensBackendTest, ANewMessageStaysListedWhenTheInboxsFirstReadAnswersLast) {
  setSmsEnabled("true");
  insert({.from = "555-0177", .body = "Thanks!", .minutesAgo = 5, .read = true});
  const std::string flag = slowReads();
  WidgetTester t({.size = {900, 700}});
  open(t, "/sms-inbox");
  // Sent while the inbox's first read is still under way; the read after the send is quick.
  t.tap(find::byKey(ValueKey("sms-inbox-new")));
  // Settles while the list is still loading: the button for a new message does not wait for it.
  t.pumpAndSettle();
  t.enterText(field("sms-new-phone"), "555-0188");
  t.enterText(field("sms-new-message"), "Your part is in");
  t.tap(find::byKey(ValueKey("sms-new-send")));
  sql("drop sequence public." + flag);
  waitFor(t, "sms-thread-5550188");
  waitSeconds(t, 3);  // the first read answers
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("sms-thread-5550188"))));
  // The older thread has to be there as well, which shows that the list comes from the full second
  // read.
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("sms-thread-5550177"))));
}

// Guards against a text being cut or split on its way through the field, the outbox and both
// screens.
TEST_F(SmsScreensBackendTest, ALongReplyWithEmojiGoesOutWholeAndShowsInBothScreens) {
  setSmsEnabled("true");
  // Each round adds 15 bytes: 6 for "Ready ", 8 for the emoji, which is two code points of 4
  // bytes, and 1 for the blank. The loop stops at 667 rounds, or 10005 bytes.
  std::string text;
  while (text.size() < 10000) text += "Ready 👍🏽 ";
  // Drops the last blank, which the send would trim off anyway, and leaves 10004 bytes. Cutting at
  // a blank cannot split a character, because that byte does not occur inside a longer UTF-8
  // sequence.
  text = text.substr(0, text.rfind(' '));
  insert({.from = "555-0123", .body = "Status?", .minutesAgo = 5});
  WidgetTester t({.size = {900, 700}});
  open(t, "/sms-inbox");
  waitFor(t, "sms-inbox-list");
  t.tap(find::byKey(ValueKey("sms-thread-5550123")));
  waitFor(t, "sms-thread-messages");
  t.enterText(field("sms-thread-field"), text);
  t.tap(find::byKey(ValueKey("sms-thread-send")));
  // The field empties only after a send without an error, so this waits for the send, and the next
  // line for the reload.
  t.pumpUntil([&] { return fieldText(t, "sms-thread-field").empty(); }, "the sent reply");
  t.pumpUntil([&] { return t.exists(find::text(text)); }, "the reply's bubble");
  const auto sent = outbox();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"], text);
  EXPECT_EQ(sent[0]["to_phone"], "555-0123");
  back(t);
  waitFor(t, "sms-inbox-list");
  // The row is shortened only when it is drawn; its Text still holds the whole message.
  EXPECT_TRUE(t.exists(find::text("→ " + text)));
}

TEST_F(SmsScreensBackendTest, ReadsThatCannotBeMadeSayWhyAndTryAgain) {
  insert({.from = "555-0100", .body = "Are you open Saturday?"});
  const auto context = AuthService::instance().organizationContext();
  struct Case {
    const char* location;
    // The context in force while the screen first reads; no value stands for no organization at
    // all.
    std::optional<OrganizationContext> during;
    const char* shown;      // key of what the screen shows meanwhile
    const char* retry;      // key of what tries again
    const char* recovered;  // key of what shows once the read works
  };
  const Case cases[] = {
      {"/sms-inbox", std::nullopt, "sms-inbox-error", "sms-inbox-refresh", "sms-inbox-list"},
      {"/sms-inbox", OrganizationContext{.organizationId = "not-an-organization", .role = "owner"},
       "sms-inbox-error", "sms-inbox-refresh", "sms-inbox-list"},
      {"/sms-settings",
       OrganizationContext{.organizationId = "not-an-organization", .role = "owner"},
       "sms-settings-retry", "sms-settings-retry", "sms-settings-list"},
  };
  // Matched to the cases by index, so a case added above needs its text here in the same place.
  const char* texts[] = {"Sign in to view SMS.", "Could not load SMS history.",
                         "Could not load SMS settings."};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(texts[i]);
    // Set before the screen opens, because the first read runs as soon as it does.
    AuthService::instance().setOrganizationContext(c.during);
    WidgetTester t({.size = {900, 700}});
    open(t, c.location);
    waitFor(t, c.shown);
    EXPECT_TRUE(t.exists(find::textContaining(texts[i])));
    (void)t.takeErrors();
    // The context is put right before the retry, which therefore has to ask for the organization
    // again and not reuse what the first read had.
    AuthService::instance().setOrganizationContext(context);
    t.tap(find::byKey(ValueKey(c.retry)));
    waitFor(t, c.recovered);
    EXPECT_FALSE(t.exists(find::textContaining(texts[i])));
  }
}

// Writes through the app's own client and not through sql, so the backend's rules for a signed-in
// user apply.
TEST_F(SmsScreensBackendTest, MembersMayOnlyMarkMessagesRead) {
  const std::int64_t id = insert({.from = "555-0100", .body = "Original"});
  auto client = SupaLoom::client();
  // Names only the body. The column has to be what gets it refused, since the next update goes to
  // the same row through the same client and is accepted.
  EXPECT_ANY_THROW(
      wait(client->from("sms_messages").update({{"body", "Changed"}}).eq("id", id).execute()));
  wait(client->from("sms_messages")
           .update({{"read_at", "2026-12-18T08:00:00Z"}})
           .eq("id", id)
           .execute());
  // Read back from the table, as an exception alone would not prove that the row was left
  // unchanged.
  const auto row =
      sql("select body, (read_at is not null)::text as read from public.sms_messages where "
          "id = $1::bigint",
          {std::to_string(id)})
          .at(0);
  EXPECT_EQ(row.at("body"), "Original");
  EXPECT_EQ(row.at("read"), "true");
}

TEST_F(SmsScreensBackendTest, SettingsOpenAsStoredAndSaveABlankNumberAsNoneInUtc) {
  // A setting never chosen is null, and has to show as a switch that is off.
  setSmsEnabled("null");
  WidgetTester t({.size = {900, 1000}});
  open(t, "/sms-settings");
  waitFor(t, "sms-settings-list");
  EXPECT_FALSE(*t.props<ToggleProps>(find::descendant(find::byKey(ValueKey("sms-settings-enabled")),
                                                      find::byKind("Toggle")))
                    .value);
  EXPECT_EQ(fieldText(t, "sms-settings-from"), "");
  EXPECT_TRUE(t.exists(find::textContaining("\"A MESSAGE COMES IN\" to " +
                                            SmsSettingsScreen::inboundWebhookUrl() +
                                            " (matches this From number).")));

  struct Case {
    const char* typed;
    const char* stored;  // "" for none
  };
  // Blanks alone are stored as none, and blanks around a number are cut off.
  const Case cases[] = {{"   ", ""}, {" +15551234567 ", "+15551234567"}};
  // A zone far from the server's: a local time sent without its zone would be 14 hours off.
  const char* zone = std::getenv("TZ");
  // Copied before setenv, as the pointer from getenv may no longer be good once the variable
  // changes.
  const std::string oldZone = zone ? zone : "";
  setenv("TZ", "Pacific/Kiritimati", 1);
  // Makes the C library take up the new zone.
  tzset();
  // Switched once, before the loop, so both saves are made with it on.
  t.tap(find::descendant(find::byKey(ValueKey("sms-settings-enabled")), find::byKind("Toggle")));
  t.pump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Set to a value that neither case expects, so that a save which wrote nothing would be
    // noticed.
    sql("update public.organizations set sms_from_number = 'old' where id = $1::uuid", {org_});
    t.enterText(field("sms-settings-from"), c.typed);
    t.tap(find::byKey(ValueKey("sms-settings-save")));
    waitForSnack(t, "SMS settings saved.");
    const auto row = sql("select sms_enabled::text as on, coalesce(sms_from_number, '') as n, "
                         "extract(epoch from updated_at)::text as at from public.organizations "
                         "where id = $1::uuid",
                         {org_})
                         .at(0);
    EXPECT_EQ(row.at("on"), "true");
    EXPECT_EQ(row.at("n"), c.stored);
    // Microseconds turned into seconds, to compare with the epoch of the stored time, which does
    // not depend on a zone. The 14 hours would show as 50400 seconds, far more than the 60
    // allowed.
    const double sentAt = static_cast<double>(t.clock().utcMicros()) / 1e6;
    EXPECT_NEAR(std::stod(row.at("at").get<std::string>()), sentAt, 60.0);
    EXPECT_TRUE(enabled(t, "sms-settings-save"));
    t.pump(std::chrono::seconds(5));  // the bar goes before the next save
    t.pumpAndSettle();
  }
  // The zone holds for the whole process, so it is put back for whatever runs next. An empty copy
  // means that there was none to restore.
  if (oldZone.empty())
    unsetenv("TZ");
  else
    setenv("TZ", oldZone.c_str(), 1);
  tzset();
}

TEST_F(SmsScreensBackendTest, TheLogShowsEachRowsStateAndFiltersToFailures) {
  // The id is kept because this row is deleted further down.
  const std::int64_t failed = insert({.direction = "outbound",
                                      .to = "555-0101",
                                      .body = "Invoice due",
                                      .minutesAgo = 3,
                                      .status = "failed",
                                      .error = "Carrier rejected",
                                      .type = "invoice_reminder"});
  // Has neither a status nor an error text, so the log has to show "unknown" and leave the error
  // out.
  insert({.direction = "outbound",
          .to = "555-0102",
          .body = "No state",
          .minutesAgo = 2,
          .status = std::nullopt,
          .error = "",
          .type = "general"});
  insert({.direction = "outbound",
          .to = "555-0103",
          .body = "Queued one",
          .minutesAgo = 1,
          .status = "queued"});
  WidgetTester t({.size = {900, 1000}});
  open(t, "/sms-settings");
  waitFor(t, "sms-settings-list");
  struct Row {
    const char* title;
    const char* subtitlePart;
    bool failedOnly;
  };
  const Row rows[] = {
      {"555-0101 · failed", " · invoice_reminder · Carrier rejected · Invoice due", true},
      {"555-0102 · unknown", " · general · No state", false},
      {"555-0103 · queued", " · Queued one", false}};
  // The filter is switched on in the second round and stays on after the loop.
  for (bool filter : {false, true}) {
    SCOPED_TRACE(filter ? "failed only" : "all");
    if (filter) {
      t.tap(find::byKey(ValueKey("sms-settings-failed-only")));
      t.pumpAndSettle();
    }
    for (const auto& r : rows) {
      // A row must show exactly when the filter is off or the row has failed. In the second round
      // that leaves 555-0101 alone, and the other two must be gone.
      EXPECT_EQ(t.exists(find::text(r.title)), !filter || r.failedOnly) << r.title;
      EXPECT_EQ(t.exists(find::textContaining(r.subtitlePart)), !filter || r.failedOnly)
          << r.subtitlePart;
    }
  }
  EXPECT_FALSE(t.exists(find::textContaining(" ·  · ")));
  // With the failure gone the filtered log is empty though the log is not.
  sql("delete from public.sms_messages where id = $1::bigint", {std::to_string(failed)});
  t.tap(find::byKey(ValueKey("sms-settings-refresh")));
  waitFor(t, "sms-settings-log-empty");
  EXPECT_TRUE(t.exists(find::text("No SMS logged yet.")));
}

TEST_F(SmsScreensBackendTest, ATestMessageUsesTheSavedSettingNotTheSwitch) {
  // The stored value stays off until the test changes it; the screen's switch is never saved here.
  setSmsEnabled("false");
  WidgetTester t({.size = {900, 1000}});
  open(t, "/sms-settings");
  waitFor(t, "sms-settings-list");
  // No number has been typed, so the screen itself refuses before the setting matters.
  t.tap(find::byKey(ValueKey("sms-settings-send-test")));
  waitForSnack(t, "Enter a test phone number (E.164).");
  // The switch now shows on while the table still says off. The refusal that follows proves that
  // the stored value decides.
  t.tap(find::descendant(find::byKey(ValueKey("sms-settings-enabled")), find::byKind("Toggle")));
  t.enterText(field("sms-settings-test-phone"), " +15550001234 ");
  t.tap(find::byKey(ValueKey("sms-settings-send-test")));
  waitForSnack(t, SmsService::kNotEnabled);
  EXPECT_TRUE(outbox().empty());

  setSmsEnabled("true");
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("sms-settings-send-test")));
  waitForSnack(t, "Test SMS queued/sent.");
  const auto sent = outbox();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["to_phone"], "+15550001234");
  EXPECT_EQ(sent[0]["message_type"], "test");
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // beginning and leaves the rest open.
  EXPECT_EQ(sent[0]["body"].get<std::string>().rfind("Baltrune SMS test — ", 0), 0u);
  // The log was read again and shows the test.
  EXPECT_TRUE(t.exists(find::text("+15550001234 · queued")));
  EXPECT_TRUE(enabled(t, "sms-settings-send-test"));

  // The log cannot be read back after a test that went out: the screen still says it was sent,
  // so nobody sends it again.
  const std::string policy = "sms_log_unreadable_" + std::to_string(std::time(nullptr));
  // Makes the app's reads of these rows fail and not merely come back empty. The divisor is zero,
  // but worked out from now(), so the error is raised when a row is read and not when the policy
  // is created. Only signed-in users are affected, and the send itself still gets through.
  sql("create policy " + policy +
      " on public.sms_messages as restrictive for select to authenticated using (case when "
      "organization_id = '" +
      org_ + "'::uuid and public.is_org_member('" + org_ +
      "'::uuid) then 1 / (0 * extract(epoch from now()))::int = 1 "
      "else true end)");
  t.pump(std::chrono::seconds(5));  // the last bar goes
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("sms-settings-send-test")));
  // Needs both the second entry and a bar on the screen, as the bar comes after the send.
  t.pumpUntil([&] { return outbox().size() == 2 && !t.snackBarText().empty(); }, "the second test");
  // Dropped before the result is checked, so that the table is readable again.
  sql("drop policy " + policy + " on public.sms_messages");
  (void)t.takeErrors();
  EXPECT_EQ(t.snackBarText(), "Test SMS queued/sent.");
  EXPECT_TRUE(enabled(t, "sms-settings-send-test"));
}

TEST_F(SmsScreensBackendTest, AMemberSeesOnlyThatAdminsConfigureTexts) {
  const std::string email = supabase::testing::uniqueEmail("sms-member");
  // A client of its own, so that signing the member up does not replace the session the app is
  // using.
  auto other = supabase::SupabaseClient::create(env_.url, env_.anonKey, {});
  const auto signedUp = wait(other->auth().signUp(email, kPassword));
  ASSERT_TRUE(signedUp.session);
  other->dispose();
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'member')",
      {org_, signedUp.session->user.id});
  // The owner's session ends before the member's begins, and the role is then the one stored in
  // the row just added.
  wait(AuthService::instance().signOut());
  settle();
  signIn(email);
  ASSERT_TRUE(AuthService::instance().organizationContext());
  {
    // In a block of its own, so that this tester is gone before the second one is made.
    WidgetTester t({.size = {900, 700}});
    open(t, "/sms-settings");
    waitFor(t, "sms-settings-admins-only");
    EXPECT_TRUE(t.exists(find::text("Only admins can configure SMS.")));
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("sms-settings-save"))));
  }

  // A role the app still holds from before a demotion shows the form; the backend refuses the
  // write and the screen says so rather than that it was saved.
  setSmsEnabled("false");
  // A copy with only the role changed: the app now takes the user for an admin, while the table
  // still says member.
  auto stale = *AuthService::instance().organizationContext();
  stale.role = "admin";
  AuthService::instance().setOrganizationContext(stale);
  WidgetTester s({.size = {900, 1000}});
  open(s, "/sms-settings");
  waitFor(s, "sms-settings-list");
  s.tap(find::descendant(find::byKey(ValueKey("sms-settings-enabled")), find::byKind("Toggle")));
  s.enterText(field("sms-settings-from"), "+15550001111");
  s.tap(find::byKey(ValueKey("sms-settings-save")));
  // The same words as on the first screen, but here they answer a write that the backend refused.
  waitForSnack(s, "Only admins can configure SMS.");
  EXPECT_TRUE(enabled(s, "sms-settings-save"));
  // Both columns are read back, as a write that was only partly refused would show in one of them.
  const auto row = sql("select sms_enabled::text as on, coalesce(sms_from_number, '') as n from "
                       "public.organizations where id = $1::uuid",
                       {org_})
                       .at(0);
  EXPECT_EQ(row.at("on"), "false");
  EXPECT_EQ(row.at("n"), "");
}

// Sets up the states worth seeing side by side: a thread with unread replies, one still waiting,
// one whose message failed and one already read.
TEST_F(SmsScreensBackendTest, PicturesOfTheInboxAThreadAndTheSettings) {
  setSmsEnabled("true");
  sql("update public.organizations set sms_from_number = '+15551234567' where id = $1::uuid",
      {org_});
  insert({.direction = "outbound",
          .to = "15551234567",
          .body = "Your visit is tomorrow at 9. Reply YES to confirm.",
          .minutesAgo = 95,
          .status = "delivered",
          .type = "job_reminder"});
  insert({.from = "+1 (555) 123-4567", .body = "YES", .minutesAgo = 80});
  insert({.from = "+1 (555) 123-4567",
          .body = "Could you also look at the water heater? It has been making a knocking noise.",
          .minutesAgo = 79});
  insert({.direction = "outbound",
          .to = "555-0100",
          .body = "Your estimate EST-104 is ready for review.",
          .minutesAgo = 300,
          .status = "queued",
          .type = "estimate_sent"});
  insert({.direction = "outbound",
          .to = "555-0142",
          .body = "Reminder: Invoice INV-17 balance $250.50 is due.",
          .minutesAgo = 600,
          .status = "failed",
          .error = "Carrier rejected",
          .type = "invoice_reminder"});
  insert({.from = "555-0199", .body = "Thanks, see you then!", .minutesAgo = 1500, .read = true});
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    {
      WidgetTester t({.size = {900, 640}, .brightness = b});
      open(t, "/sms-inbox", b);
      waitFor(t, "sms-inbox-list");
      // Taken before the thread is opened, because opening it marks the replies read and the count
      // would be gone.
      picture(t, "sms-inbox-" + name);
      t.tap(find::byKey(ValueKey("sms-thread-15551234567")));
      waitFor(t, "sms-thread-messages");
      picture(t, "sms-thread-" + name);
    }
    {
      WidgetTester t({.size = {900, 1100}, .brightness = b});
      open(t, "/sms-settings", b);
      waitFor(t, "sms-settings-list");
      picture(t, "sms-settings-" + name);
    }
    // The second round sees the replies read.
    sql("update public.sms_messages set read_at = null where from_phone = '+1 (555) 123-4567'");
  }
}

}  // namespace
}  // namespace app
