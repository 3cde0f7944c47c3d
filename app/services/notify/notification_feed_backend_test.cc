// The notification feed and the notification preferences against the local backend, with pop-ups
// going to a fake notification server on a private session bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/services/notify/in_app_notification_service.h"
#include "app/services/notify/notification_session_hooks.h"
#include "app/services/notify/notify_test_fixture.h"
#include "app/services/notify/org_messaging_service.h"
#include "app/services/notify/user_notification_preferences_service.h"
#include "base/time.h"
#include "platform/notifications/freedesktop_notifications.h"
#include "platform/notifications/testing/fake_notification_server.h"
#include "platform/notifications/testing/private_bus.h"
#include "platform/supabase/realtime.h"

namespace app {
namespace {

using supabase::testing::wait;
using Flag = UserNotificationPrefs::Flag;

// Runs the main loop until the condition holds or ten seconds pass.
bool spinUntil(const std::function<bool()>& done) {
  // Ten seconds in microseconds. The condition is tested before the time, so one that already
  // holds returns true at once, even without a pass of the main loop.
  const auto until = base::DateTime::nowUtc().microsecondsSinceEpoch() + 10'000'000;
  while (!done()) {
    if (base::DateTime::nowUtc().microsecondsSinceEpoch() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Ties the real feed and preference singletons to a fake pop-up server. Since the singletons
// outlive a test, SetUp installs the pop-up path and clears the preferences, and TearDown stops
// the feed and removes the pop-up path again. The preference tests further down use this same
// fixture under another name.
class Feed : public testing::NotifyBackendTest {
 protected:
  void SetUp() override {
    NotifyBackendTest::SetUp();
    // A skip in the base SetUp only leaves that function, so it has to be looked for here before
    // the signed-in user is read.
    if (IsSkipped()) return;
    // The server takes its place on the private bus before the feed gets its connection, so the
    // first pop-up already has someone to receive it. No pop-up reaches the desktop of the person
    // running the tests.
    server_ = std::make_unique<notifications::testing::FakeNotificationServer>(
        notifications::testing::privateSessionBus());
    connection_ = notifications::testing::connectToPrivateBus();
    feed().setDesktopNotifications(
        std::make_shared<notifications::FreedesktopNotifications>("Baltrune", connection_));
    feed().setAlertGate(isOwnJustSentMessage);
    prefs().resetForTesting();
    userId_ = SupaLoom::client()->auth().currentUser()->id;
  }
  void TearDown() override {
    if (env_) wait(feed().disposeService());
    // The feed lets go of its pop-up object before the server and the connection under it are
    // closed. The connection is still null when SetUp ended early, hence the check before closing
    // it.
    feed().setDesktopNotifications(nullptr);
    server_.reset();
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    NotifyBackendTest::TearDown();
  }

  static InAppNotificationService& feed() { return InAppNotificationService::instance(); }
  static UserNotificationPreferencesService& prefs() {
    return UserNotificationPreferencesService::instance();
  }

  // A feed row written as the backend writes them; `ageSeconds` older than now.
  std::string row(const std::string& user, const std::string& title, int ageSeconds = 0,
                  const std::string& data = "null", const std::string& type = "test") {
    // Placeholders are numbered by argument and not by position: the type is $5 but comes before
    // the data, $4. The title serves twice, so "Row 3" gets the body "Row 3 body". The default
    // data "null" is stored as a JSON null.
    return sqlValue(
        "insert into public.in_app_notifications (organization_id, user_id, title, body, "
        "notification_type, data, created_at) values ($1::uuid, $2::uuid, $3, $3 || ' body', $5, "
        "$4::jsonb, now() - make_interval(secs => $6::integer)) returning id::text",
        {orgId_, user, title, data, type, std::to_string(ageSeconds)});
  }
  std::string prefsRow() {
    // Gives the row as PostgreSQL's composite text, with t and f in the order of the columns here:
    // "(t,t,f,t,t,t,f)" has e-mail and biometric unlock off and the rest on. With no row the
    // result is an empty string.
    return sqlValue(
        "select row(notifications_enabled, push_enabled, email_enabled, quote_accepted, "
        "quote_declined, job_signoff, biometric_unlock_enabled)::text from "
        "public.user_notification_preferences where user_id = $1::uuid",
        {userId_});
  }
  // Waits until the feed has handled a realtime row and the feed holds `count` rows.
  void waitForFeedSize(std::size_t count) {
    // The row can be in the list before its pop-up has been decided on. Waiting for
    // insertsHandled() as well lets the tests count pop-ups right after this returns, including
    // the count of none.
    ASSERT_TRUE(spinUntil([&] { return feed().notifications().size() == count; }));
    wait(feed().insertsHandled());
  }

  std::unique_ptr<notifications::testing::FakeNotificationServer> server_;
  GDBusConnection* connection_ = nullptr;
  std::string userId_;
};

TEST_F(Feed, NewRowsRaiseTheCountAndAPopUpForThisUserOnly) {
  const std::string other = addMember("feed-other", "admin");
  // Two starts at once (a sign-in and a context refresh) listen once.
  auto first = feed().initialize();
  // Waiting for the second start is enough: the check below expects the first to be finished by
  // then too.
  wait(feed().initialize());
  EXPECT_TRUE(first.isReady());
  ASSERT_TRUE(feed().started());
  EXPECT_EQ(feed().channel()->name(), "in_app_notifications_" + userId_);
  EXPECT_EQ(feed().unreadCount(), 0);
  int told = 0;
  const auto listener = feed().addListener([&] { ++told; });

  // The other user's row goes in first, so that it has had its chance to arrive by the time the
  // user's own row is seen.
  row(other, "Not yours");
  row(userId_, "Quote 12 accepted");
  waitForFeedSize(1);
  EXPECT_EQ(feed().unreadCount(), 1);
  EXPECT_EQ(feed().notifications()[0].title(), "Quote 12 accepted");
  ASSERT_EQ(server_->notifyCalls().size(), 1u);
  EXPECT_EQ(server_->notifyCalls()[0].summary, "Quote 12 accepted");
  EXPECT_EQ(server_->notifyCalls()[0].body, "Quote 12 accepted body");
  // A lower bound, since how often listeners are told for one row is not fixed here.
  EXPECT_GE(told, 1);

  // A second row takes the next id; the other user's row never came.
  row(userId_, "Job signed off");
  waitForFeedSize(2);
  EXPECT_EQ(feed().unreadCount(), 2);
  ASSERT_EQ(server_->notifyCalls().size(), 2u);
  // Both pop-ups are still on the screen, so the second had an id of its own; with the same id it
  // would have replaced the first.
  EXPECT_EQ(server_->onScreen().size(), 2u);
  for (const auto& n : feed().notifications()) EXPECT_NE(n.title(), "Not yours");
  feed().removeListener(listener);

  // A second start in the same sign-in keeps the one channel.
  const auto channel = feed().channel();
  wait(feed().initialize());
  EXPECT_EQ(feed().channel(), channel);
}

TEST_F(Feed, PopUpIdsFollowTheUnreadCount) {
  // The id is 9100 plus the given number, so pop-ups raised at different unread counts do not
  // replace one another: 7 gives 9107.
  EXPECT_EQ(InAppNotificationService::popupId(0), 9100);
  EXPECT_EQ(InAppNotificationService::popupId(7), 9107);
  EXPECT_EQ(InAppNotificationService::popupId(50), 9150);
}

TEST_F(Feed, ASwitchOffCountsTheRowWithoutAPopUp) {
  struct Case {
    const char* name;
    Flag flag;
  } cases[] = {{"master off", Flag::notificationsEnabled},
               {"device alerts off", Flag::pushEnabled}};
  wait(feed().initialize());
  std::size_t rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wait(prefs().save(c.flag, false));
    row(userId_, c.name);
    // Rows stay in the feed from one case to the next, so the expected size grows, 1 and then 2,
    // and the unread count with it.
    waitForFeedSize(++rows);
    EXPECT_EQ(feed().unreadCount(), static_cast<int>(rows));
    EXPECT_TRUE(server_->notifyCalls().empty());
    // Switched back on so that the next case tests its own flag alone.
    wait(prefs().save(c.flag, true));
  }
}

TEST_F(Feed, OnesOwnJustPostedMessageIsListedWithoutAPopUp) {
  const auto job = newJob(newClient({}));
  const auto conversation = wait(OrgMessagingService::instance().ensureJob(job));
  ASSERT_TRUE(conversation);
  const auto posted = wait(OrgMessagingService::instance().post("On site now", *conversation));
  ASSERT_TRUE(posted);
  wait(feed().initialize());

  // Written by hand because the backend sends no notice to a message's author. The type and the
  // message id in the data tie this row to the message just posted, and that is what keeps the
  // pop-up back.
  row(userId_, "New message", 0, base::Json{{"message_id", posted->id}}.dump(), "org_message");
  waitForFeedSize(1);
  EXPECT_TRUE(server_->notifyCalls().empty());
  // Someone else's message does raise one.
  row(userId_, "Reply", 0, base::Json{{"message_id", "another-id"}}.dump(), "org_message");
  waitForFeedSize(2);
  EXPECT_EQ(server_->notifyCalls().size(), 1u);
}

TEST_F(Feed, MarkingAllReadMarksTheNewestFiftyAndLeavesTheOlderUnread) {
  // Row i is i seconds old, so Row 0 is the newest and Rows 50 to 59 fall outside the fifty the
  // feed loads.
  for (int i = 0; i < 60; ++i) row(userId_, "Row " + std::to_string(i), i);
  wait(feed().refresh());
  EXPECT_EQ(feed().notifications().size(), 50u);
  EXPECT_EQ(feed().unreadCount(), 50);
  EXPECT_EQ(feed().notifications().front().title(), "Row 0");

  wait(feed().markAllRead());
  EXPECT_EQ(feed().unreadCount(), 0);
  // Of 60 rows the 50 loaded ones are marked, which leaves 10. The check after it names the first
  // and the last of the older rows, so the right ten are left and not just any ten.
  EXPECT_EQ(sqlValue("select count(*)::text from public.in_app_notifications where user_id = "
                     "$1::uuid and read_at is null",
                     {userId_}),
            "10");
  EXPECT_EQ(sqlValue("select count(*)::text from public.in_app_notifications where user_id = "
                     "$1::uuid and read_at is null and title in ('Row 50', 'Row 59')",
                     {userId_}),
            "2");
}

TEST_F(Feed, MarkReadChangesOnlyThatRow) {
  // One second older than the second row, so it sorts behind it and is found at index 1 below.
  const std::string first = row(userId_, "First", 1);
  row(userId_, "Second");
  wait(feed().refresh());
  EXPECT_EQ(feed().unreadCount(), 2);
  wait(feed().markRead(first));
  EXPECT_EQ(feed().unreadCount(), 1);
  EXPECT_TRUE(feed().notifications()[1].readAt());
}

TEST_F(Feed, TheUserMayOnlyMarkTheirOwnRowsRead) {
  const std::string mine = row(userId_, "Mine");
  const std::string other = addMember("feed-peer", "member");
  const std::string theirs = row(other, "Theirs");
  InAppNotificationsTable table;
  // Another user's row is not even seen; changing a row's text is refused; nobody inserts.
  auto touched = wait(table.update({{"read_at", "2026-01-01T00:00:00Z"}},
                                   [&](supabase::PostgrestQuery q) { return q.eq("id", theirs); }));
  // An update that matches no visible row succeeds with an empty result, unlike the forbidden
  // changes below, which raise an error.
  EXPECT_TRUE(touched.empty());
  EXPECT_THROW(wait(table.update({{"title", "Changed"}},
                                 [&](supabase::PostgrestQuery q) { return q.eq("id", mine); })),
               std::exception);
  EXPECT_THROW(wait(table.insert({{"organization_id", orgId_},
                                  {"user_id", userId_},
                                  {"title", "Forged"},
                                  {"body", "b"},
                                  {"notification_type", "test"}})),
               std::exception);
  EXPECT_EQ(sqlValue("select title from public.in_app_notifications where id = $1::uuid", {mine}),
            "Mine");
}

TEST_F(Feed, NotifyMembersWritesOneRowForEachMemberAmongTheRecipients) {
  const std::string peer = addMember("feed-notify", "member");
  // Joins and is then removed from the organization: the account exists, so being left out below
  // is due to the missing membership and not to an unknown id.
  const std::string stranger = [&] {
    const std::string id = addMember("feed-stranger", "member");
    sql("delete from public.organization_members where user_id = $1::uuid", {id});
    return id;
  }();
  const auto written = wait(
      SupaLoom::client()->rpc("notify_members", {{"p_organization_id", orgId_},
                                                 {"p_user_ids", {peer, peer, stranger, userId_}},
                                                 {"p_title", "Stock count ready"},
                                                 {"p_body", "Count 4 is ready"},
                                                 {"p_notification_type", "cycle_count_ready"},
                                                 {"p_data", {{"session_id", 4}}}}));
  // Four ids go in and two rows come out: the peer is named twice but gets one row, the stranger
  // gets none, and the caller gets one.
  EXPECT_EQ(written, 2);
  // One comma-separated string checks the recipients and their number together; a duplicate row
  // would repeat an id. Taking min and max of the texts matches the database order, as UUIDs in
  // lower-case hex sort the same way as text.
  EXPECT_EQ(sqlValue("select string_agg(user_id::text, ',' order by user_id) from "
                     "public.in_app_notifications where organization_id = $1::uuid",
                     {orgId_}),
            std::min(peer, userId_) + "," + std::max(peer, userId_));
  // Not a member of the organization: refused.
  signUpOwner("feed-outsider", "Outsider Co");
  EXPECT_THROW(wait(SupaLoom::client()->rpc("notify_members", {{"p_organization_id", orgId_},
                                                               {"p_user_ids", {peer}},
                                                               {"p_title", "x"},
                                                               {"p_body", "x"},
                                                               {"p_notification_type", "test"}})),
               std::exception);
}

TEST_F(Feed, SignOutEmptiesTheFeedAndTheNextUserGetsTheirOwnChannel) {
  row(userId_, "Before");
  wait(feed().initialize());
  EXPECT_EQ(feed().notifications().size(), 1u);
  int told = 0;
  const auto listener = feed().addListener([&] { ++told; });
  wait(feed().disposeService());
  EXPECT_FALSE(feed().started());
  EXPECT_FALSE(feed().channel());
  EXPECT_TRUE(feed().notifications().empty());
  EXPECT_EQ(feed().unreadCount(), 0);
  // Stopping empties the feed without telling the listeners, so a screen that shows the count gets
  // no call for it.
  EXPECT_EQ(told, 0);
  feed().removeListener(listener);

  signUpOwner("feed-next", "Next Co");
  const std::string next = SupaLoom::client()->auth().currentUser()->id;
  wait(feed().initialize());
  EXPECT_EQ(feed().channel()->name(), "in_app_notifications_" + next);
  EXPECT_TRUE(feed().notifications().empty());

  // The rows made by row() carry the first user's organization. After the account switches here,
  // the insert has to take the organization that is current at the time of the call.
  auto ownRow = [&](const std::string& user) {
    sql("insert into public.in_app_notifications (organization_id, user_id, title, body, "
        "notification_type, created_at) values ($1::uuid, $2::uuid, 'Row', 'b', 'test', now())",
        {AuthService::instance().currentOrganizationId().value(), user});
  };
  ownRow(next);
  wait(feed().refresh());
  ASSERT_EQ(feed().notifications().size(), 1u);

  // A switch to another account without a sign-out starts over under that account.
  signUpOwner("feed-switch", "Switch Co");
  const std::string switched = SupaLoom::client()->auth().currentUser()->id;
  // No disposeService() came before this one: initialize() itself has to notice that the user
  // changed, drop the old channel and rows, and listen for the new user.
  wait(feed().initialize());
  EXPECT_EQ(feed().channel()->name(), "in_app_notifications_" + switched);
  EXPECT_TRUE(feed().notifications().empty());

  // Signed out, a refresh keeps what the feed held.
  ownRow(switched);
  wait(feed().refresh());
  ASSERT_EQ(feed().notifications().size(), 1u);
  wait(SupaLoom::client()->auth().signOut());
  wait(feed().refresh());
  EXPECT_EQ(feed().notifications().size(), 1u);
}

// A sign-out while the feed is still starting is not undone when the start completes.
TEST_F(Feed, ASignOutDuringTheStartLeavesTheFeedStopped) {
  row(userId_, "Before");
  auto starting = feed().initialize();
  // The start has been asked for but not awaited, so the stop overtakes it. The wait on the start
  // afterwards shows that its future still completes, and the checks show that it leaves nothing
  // running.
  wait(feed().disposeService());
  wait(starting);
  EXPECT_FALSE(feed().started());
  EXPECT_FALSE(feed().channel());
  EXPECT_TRUE(feed().notifications().empty());
  // The next start is a full one.
  wait(feed().initialize());
  EXPECT_TRUE(feed().started());
  EXPECT_EQ(feed().notifications().size(), 1u);

  // A start asked for while a stopped one still runs is not lost with it.
  wait(feed().disposeService());
  auto stopped = feed().initialize();
  wait(feed().disposeService());
  // Start, stop, start with no wait for either start: the last request decides. One row in the
  // list also shows that the overtaken start did not add its rows a second time.
  auto next = feed().initialize();
  wait(stopped);
  wait(next);
  EXPECT_TRUE(feed().started());
  EXPECT_TRUE(feed().channel());
  EXPECT_EQ(feed().notifications().size(), 1u);
}

using Prefs = Feed;

TEST_F(Prefs, NoRowMeansAllOnAndTheFirstChangeInsertsTheRowWithBiometricOff) {
  EXPECT_EQ(wait(prefs().load()), UserNotificationPrefs{});
  // Loading alone writes nothing; the row comes into being with the first save.
  EXPECT_EQ(prefsRow(), "");
  wait(prefs().save(Flag::emailEnabled, false));
  EXPECT_EQ(prefsRow(), "(t,t,f,t,t,t,f)");
  EXPECT_EQ(sqlValue("select organization_id::text from public.user_notification_preferences "
                     "where user_id = $1::uuid",
                     {userId_}),
            orgId_);
  // save() updates the remembered value itself, with no load in between; the load after it
  // confirms the same from the database.
  EXPECT_FALSE(prefs().lastKnown().emailEnabled);
  EXPECT_FALSE(wait(prefs().load()).emailEnabled);
}

TEST_F(Prefs, AChangeKeepsWhatAnotherDeviceSavedAndSavesGoOutInOrder) {
  wait(prefs().save(Flag::quoteAccepted, false));
  // Gives this device a remembered value, which the update below makes stale.
  wait(prefs().load());
  // Another device turns biometric unlock on and e-mails off.
  sql("update public.user_notification_preferences set biometric_unlock_enabled = true, "
      "email_enabled = false where user_id = $1::uuid",
      {userId_});
  auto a = prefs().save(Flag::jobSignoff, false);
  auto b = prefs().save(Flag::jobSignoff, true);
  auto c = prefs().save(Flag::quoteDeclined, false);
  // Only the last save is awaited. The two before it being ready shows that saves run one after
  // another, so of the two changes to the same flag the later one, true, is what stays.
  wait(c);
  EXPECT_TRUE(a.isReady() && b.isReady());
  // Third and last place come from the other device, e-mail off and biometric on. A save that
  // wrote back everything this device remembered would have undone both. Quote accepted and quote
  // declined are off through this device's saves.
  EXPECT_EQ(prefsRow(), "(t,t,f,f,f,t,t)");
}

// What a failed load falls back to is never another account's choices.
TEST_F(Prefs, TheLastKnownValueIsForgottenWhenAnotherAccountSignsIn) {
  wait(prefs().save(Flag::pushEnabled, false));
  ASSERT_FALSE(prefs().lastKnown().pushEnabled);
  signUpOwner("prefs-next", "Prefs Next Co");
  // Asked for without a load under the new account, so the remembered value itself must be tied to
  // the user it was read for.
  EXPECT_EQ(prefs().lastKnown(), UserNotificationPrefs{});
  wait(prefs().save(Flag::emailEnabled, false));
  EXPECT_EQ(prefs().lastKnown(), UserNotificationPrefs{}.copyWith(Flag::emailEnabled, false));
}

TEST_F(Prefs, NullColumnsReadAsTheirDefaults) {
  // The two nulls are written explicitly, because a column that is left out would get the database
  // default and not test the reading of nulls.
  sql("insert into public.user_notification_preferences (user_id, organization_id, push_enabled, "
      "biometric_unlock_enabled) values ($1::uuid, $2::uuid, null, null)",
      {userId_, orgId_});
  EXPECT_EQ(wait(prefs().load()), UserNotificationPrefs{});
}

TEST_F(Prefs, WithoutAUserLoadGivesDefaultsAndSaveFails) {
  wait(prefs().save(Flag::pushEnabled, false));
  wait(SupaLoom::client()->auth().signOut());
  EXPECT_EQ(wait(prefs().load()), UserNotificationPrefs{});
  // The signed-out load returned the defaults without storing them: the value saved before the
  // sign-out is still remembered.
  EXPECT_FALSE(prefs().lastKnown().pushEnabled);
  // Written out instead of using EXPECT_THROW because the message is checked too. ADD_FAILURE only
  // records the failure and throws nothing that the catch below could pick up.
  try {
    wait(prefs().save(Flag::pushEnabled, true));
    ADD_FAILURE() << "saved without a user";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Must be signed in.");
  }
}

}  // namespace
}  // namespace app
