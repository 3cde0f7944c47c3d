/*
 * Checks the desktop notification client end to end over a real D-Bus connection, against a fake
 * server that lives in the same process. The fixture puts a fresh server on the private bus for
 * every test, and each client gets a connection of its own, so two clients look like two processes
 * to the bus. Tests start a show or withdraw, run the main loop until its result is ready, then
 * read what the server recorded; the loop has to run because it also dispatches the server's side
 * of each call.
 */
#include "platform/notifications/freedesktop_notifications.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/run_loop.h"
#include "platform/notifications/testing/fake_notification_server.h"
#include "platform/notifications/testing/private_bus.h"

namespace notifications {
namespace {

using testing::FakeNotificationServer;

// The leading :: is needed: inside this namespace plain testing names notifications::testing,
// where the fake server lives, not GoogleTest's.
class FreedesktopNotificationsTest : public ::testing::Test {
 protected:
  FreedesktopNotificationsTest()
      : server_(std::make_unique<FakeNotificationServer>(testing::privateSessionBus())) {}
  // Clients are locals of the test body and are gone by now. This body runs before server_'s own
  // destructor, so the client ends close first; it drops the reference that connectToPrivateBus
  // handed out.
  ~FreedesktopNotificationsTest() override {
    for (auto* c : connections_) {
      g_dbus_connection_close_sync(c, nullptr, nullptr);
      g_object_unref(c);
    }
  }

  std::unique_ptr<FreedesktopNotifications> client(const char* appName = "Oskendel") {
    connections_.push_back(testing::connectToPrivateBus());
    return std::make_unique<FreedesktopNotifications>(appName, connections_.back());
  }

  FakeNotificationServer& server() { return *server_; }
  std::unique_ptr<FakeNotificationServer> server_;
  std::vector<GDBusConnection*> connections_;
};

TEST_F(FreedesktopNotificationsTest, ShowingAnIdAgainReplacesItsNotificationAndWithdrawRemovesIt) {
  auto n = client();
  base::runUntil(n->show({.id = 9001, .title = "Pump", .body = "Running", .payload = "/a"}));
  ASSERT_EQ(server().onScreen().size(), 1u);
  const auto& first = server().onScreen().begin()->second;
  EXPECT_EQ(first.appName, "Oskendel");
  EXPECT_EQ(first.summary, "Pump");
  EXPECT_EQ(first.body, "Running");
  EXPECT_EQ(first.actions, (std::vector<std::string>{"default", "Open"}));
  // A copy, because the withdraw below erases the entry that first refers to.
  const auto serverId = first.serverId;

  base::runUntil(n->show({.id = 9001, .title = "Pump", .body = "Paused", .payload = "/a"}));
  ASSERT_EQ(server().onScreen().size(), 1u);
  EXPECT_EQ(server().onScreen().at(serverId).body, "Paused");

  // Another id is another notification.
  base::runUntil(n->show({.id = 7, .title = "Other", .body = "", .payload = ""}));
  EXPECT_EQ(server().onScreen().size(), 2u);

  base::runUntil(n->withdraw(9001));
  EXPECT_FALSE(server().onScreen().contains(serverId));
  EXPECT_EQ(server().closeCalls(), 1);
  // Withdrawing what is not shown asks the server nothing.
  base::runUntil(n->withdraw(9001));
  base::runUntil(n->withdraw(12));
  EXPECT_EQ(server().closeCalls(), 1);
  EXPECT_EQ(server().onScreen().size(), 1u);
}

TEST_F(FreedesktopNotificationsTest, ShowsStartedTogetherStillMakeOneNotification) {
  auto n = client();
  auto a = n->show({.id = 9001, .title = "T", .body = "one", .payload = ""});
  auto b = n->show({.id = 9001, .title = "T", .body = "two", .payload = ""});
  auto c = n->withdraw(9001);
  auto d = n->show({.id = 9001, .title = "T", .body = "three", .payload = ""});
  // None of the four calls was waited for, so the counts show that calls for one id go out in the
  // order they were made: notify as server id 1, replace 1, close 1, then notify as id 2.
  base::runUntil(d);
  ASSERT_EQ(server().onScreen().size(), 1u);
  EXPECT_EQ(server().onScreen().begin()->second.body, "three");
  EXPECT_EQ(server().notifyCalls().size(), 3u);
  EXPECT_EQ(server().closeCalls(), 1);
}

TEST_F(FreedesktopNotificationsTest, AClickHandsBackThePayloadOnlyToTheProcessThatShowedIt) {
  auto mine = client();
  auto theirs = client("Other window");
  base::runUntil(mine->show({.id = 9001, .title = "T", .body = "", .payload = "/job?id=1"}));
  // Same client id, different server ids (1 and 2): the click on server id 1 is broadcast to both
  // connections, and only the client that got that id may react.
  base::runUntil(theirs->show({.id = 9001, .title = "T", .body = "", .payload = "/job?id=2"}));
  std::vector<Activation> got;
  auto sub = mine->activations().listen([&](const Activation& a) { got.push_back(a); });
  std::vector<Activation> theirsGot;
  auto theirSub =
      theirs->activations().listen([&](const Activation& a) { theirsGot.push_back(a); });

  auto next = mine->activations().first();
  server().click(server().notifyCalls()[0].serverId);
  base::runUntil(next);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 9001);
  EXPECT_EQ(got[0].payload, "/job?id=1");
  // A call of theirs answered after the click means the click's signals have reached them too.
  base::runUntil(theirs->show({.id = 5, .title = "T", .body = "", .payload = ""}));
  base::drainPendingTasks();
  EXPECT_TRUE(theirsGot.empty());
  EXPECT_EQ(got.size(), 1u);

  // Closed by the server, so showing again puts up a new one instead of replacing a gone one.
  const auto clicked = server().notifyCalls()[0].serverId;
  base::runUntil(mine->show({.id = 9001, .title = "T", .body = "again", .payload = "/job?id=1"}));
  EXPECT_NE(server().notifyCalls().back().serverId, clicked);
  // On screen are theirs for 9001 and 5 and the new one of mine; the clicked one is gone.
  EXPECT_EQ(server().onScreen().size(), 3u);
}

// A body is outside text (a client's name, an inbound message): a server that reads markup in
// bodies gets it escaped, so it shows as typed instead of as bold text or a link.
TEST_F(FreedesktopNotificationsTest, ABodyIsShownAsTypedWhateverTheServerReads) {
  const std::string typed = "<b>Dana</b> & <a href=\"http://x.test\">co</a>";
  struct Case {
    std::vector<std::string> capabilities;
    std::string received;
  } cases[] = {
      {{"actions", "body"}, typed},
      {{"actions", "body", "body-markup"},
       "&lt;b&gt;Dana&lt;/b&gt; &amp; &lt;a href=&quot;http://x.test&quot;&gt;co&lt;/a&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities.back());
    // Set before the client exists, so whenever it asks for capabilities it gets this case's list.
    server().advertise(c.capabilities);
    auto n = client();
    base::runUntil(n->show({.id = 1, .title = "<i>T</i>", .body = typed, .payload = ""}));
    EXPECT_EQ(server().notifyCalls().back().body, c.received);
    EXPECT_EQ(server().notifyCalls().back().summary, "<i>T</i>");  // summaries are never markup
  }
}

TEST_F(FreedesktopNotificationsTest, ARefusalOrAMissingServerFailsTheShow) {
  auto n = client();
  server().refuseWith("org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_THROW(base::runUntil(n->show({.id = 1, .title = "T", .body = "", .payload = ""})),
               std::runtime_error);
  server().refuseWith("");
  // Destroying the server closes its connection, which makes the bus release the name; server()
  // must not be called after this.
  server_.reset();
  try {
    base::runUntil(n->show({.id = 1, .title = "T", .body = "", .payload = ""}));
    ADD_FAILURE() << "shown without a server";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("org.freedesktop.Notifications"), std::string::npos)
        << e.what();
  }
  // Nothing was shown, so there is nothing to withdraw.
  base::runUntil(n->withdraw(1));
}

TEST_F(FreedesktopNotificationsTest, WithoutAConnectionItUsesTheSessionBus) {
  // No connection is passed here. The fixture's constructor has already brought up the private bus
  // as the process's session bus, so the server is found there.
  FreedesktopNotifications n("Oskendel");
  base::runUntil(n.show({.id = 9001, .title = "T", .body = "b", .payload = "/"}));
  EXPECT_EQ(server().onScreen().size(), 1u);
  base::runUntil(n.withdraw(9001));
  EXPECT_TRUE(server().onScreen().empty());
}

}  // namespace
}  // namespace notifications
