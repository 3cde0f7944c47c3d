/*
 * Joins both ends of the channel in one process through a MessageHub: calls made on app pass
 * through the hub to the plugin's handler, then over a private bus to a fake notification server,
 * and clicks on the server come back the same way. The tests act at the two outer ends and on the
 * raw channel.
 */
#include "plugins/notifications/notifications_channel.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "platform/notifications/freedesktop_notifications.h"
#include "platform/notifications/testing/fake_notification_server.h"
#include "platform/notifications/testing/private_bus.h"

namespace plugins {
namespace {

using notifications::testing::FakeNotificationServer;

// The app's side and the plugin's side of the channel, with the desktop's facility on a private
// bus behind the plugin.
struct ChannelNotificationsTest : ::testing::Test {
  // Members are built in the order they are declared and before this body, so hub exists when the
  // handler is set on it.
  ChannelNotificationsTest() : server(notifications::testing::privateSessionBus()) {
    serveNotifications(ui::MethodChannel(kNotificationsChannel, &hub.platform()),
                       std::make_shared<notifications::FreedesktopNotifications>("Baltrune"));
  }
  FakeNotificationServer server;
  ui::MessageHub hub;
  ChannelNotifications app{&hub.app()};
};

TEST_F(ChannelNotificationsTest, ShowReplaceWithdrawAndClickCrossTheChannel) {
  // Must come before the click: this call installs the handler that answers onActivated.
  auto clicks = app.activations();
  base::runUntil(app.show({.id = 9001, .title = "Pump", .body = "Running", .payload = "/job"}));
  base::runUntil(app.show({.id = 9001, .title = "Pump", .body = "Paused", .payload = "/job"}));
  // The second show has the same id, so it replaces the first instead of adding one.
  ASSERT_EQ(server.onScreen().size(), 1u);
  EXPECT_EQ(server.onScreen().begin()->second.body, "Paused");

  // Asked for before the click, so that the activation has a taker when it arrives.
  auto next = clicks.first();
  // The server knows the notification by the key of its own map, while the app gets its own 9001
  // back.
  server.click(server.onScreen().begin()->first);
  auto clicked = base::runUntil(next);
  EXPECT_EQ(clicked.id, 9001);
  EXPECT_EQ(clicked.payload, "/job");

  base::runUntil(app.show({.id = 9001, .title = "Pump", .body = "Running", .payload = "/job"}));
  base::runUntil(app.withdraw(9001));
  EXPECT_TRUE(server.onScreen().empty());
}

TEST_F(ChannelNotificationsTest, TheFacilitysRefusalAndBadArgumentsReachTheApp) {
  server.refuseWith("org.freedesktop.DBus.Error.AccessDenied");
  try {
    base::runUntil(app.show({.id = 1, .title = "T", .body = "", .payload = ""}));
    ADD_FAILURE() << "a refused show succeeded";
  } catch (const ui::PlatformException& e) {
    EXPECT_NE(e.message().find("refused by the test"), std::string::npos) << e.message();
  }

  struct Case {
    const char* method;
    const char* arguments;
    const char* code;
  };
  const Case cases[] = {
      {"show", R"({"id": "9001", "title": "T", "body": ""})", ui::kBadArguments},
      {"show", R"({"id": 1, "body": ""})", ui::kBadArguments},
      {"withdraw", R"({})", ui::kBadArguments},
      {"withdraw", R"([])", ui::kBadArguments},
      {"close", R"({"id": 1})", ui::kNotImplemented},
  };
  // A bare channel is needed because the typed methods of app cannot form such calls.
  ui::MethodChannel raw(kNotificationsChannel, &hub.app());
  for (const auto& c : cases) {
    try {
      base::runUntil(raw.invokeMethod(c.method, base::Json::parse(c.arguments)));
      ADD_FAILURE() << c.method << " " << c.arguments << " was answered";
    } catch (const ui::PlatformException& e) {
      EXPECT_EQ(e.code(), c.code) << c.method << " " << c.arguments;
    }
  }
  // The malformed calls were turned away before they reached the server, and the refused show is
  // not recorded either.
  EXPECT_TRUE(server.notifyCalls().empty());
}

}  // namespace
}  // namespace plugins
