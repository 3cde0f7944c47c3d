// Both ends of the notifications channel, without GTK: the app's DesktopNotifications that calls
// the plugin, and the plugin's handler over any DesktopNotifications.
#pragma once

#include <memory>

#include "engine/channels/message_endpoint.h"
#include "engine/channels/method_channel.h"
#include "platform/notifications/desktop_notifications.h"

namespace plugins {

inline constexpr char kNotificationsChannel[] = "baltrune/notifications";

// The app's side. Failures of the plugin come as ui::PlatformException.
class ChannelNotifications : public notifications::DesktopNotifications {
 public:
  // Without an endpoint, the app's endpoint in force.
  explicit ChannelNotifications(ui::MessageEndpoint* endpoint = nullptr);
  ~ChannelNotifications() override;

  base::Future<void> show(notifications::Notification notification) override;
  base::Future<void> withdraw(int id) override;
  // Starts answering the plugin's calls on first use.
  base::Stream<notifications::Activation> activations() override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The plugin's side: answers show and withdraw on channel with facility and passes its
// activations to the app. The facility stays alive as long as the channel's handler.
void serveNotifications(const ui::MethodChannel& channel,
                        std::shared_ptr<notifications::DesktopNotifications> facility);

}  // namespace plugins
