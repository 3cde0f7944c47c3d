// A notification server for tests: owns org.freedesktop.Notifications on a bus (a test's private
// session bus), keeps what it was told and can click a notification.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace notifications::testing {

class FakeNotificationServer {
 public:
  struct Shown {
    std::uint32_t serverId = 0;
    std::string appName;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
  };

  // Connects to the bus at address and takes the name; runs the main loop until it is owned.
  explicit FakeNotificationServer(const std::string& busAddress);
  ~FakeNotificationServer();
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  // The notifications on screen now, by server id.
  const std::map<std::uint32_t, Shown>& onScreen() const { return onScreen_; }
  // Every Notify call in order, replacements included.
  const std::vector<Shown>& notifyCalls() const { return notifyCalls_; }
  int closeCalls() const { return closeCalls_; }

  // The user clicks the notification: ActionInvoked with the action key, then it closes
  // (NotificationClosed, reason 2).
  void click(std::uint32_t serverId, const std::string& actionKey = "default");
  // Every further Notify fails with this D-Bus error name (empty: none).
  void refuseWith(std::string errorName) { refusal_ = std::move(errorName); }
  // What GetCapabilities answers from now on.
  void advertise(std::vector<std::string> capabilities) { capabilities_ = std::move(capabilities); }

 private:
  static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::uint32_t nextId_ = 1;
  std::map<std::uint32_t, Shown> onScreen_;
  std::vector<Shown> notifyCalls_;
  int closeCalls_ = 0;
  std::string refusal_;
  std::vector<std::string> capabilities_{"actions", "body"};
};

}  // namespace notifications::testing
