#include "plugins/notifications/notifications_channel.h"

namespace plugins {

struct ChannelNotifications::Shared {
  ui::MessageEndpoint* endpoint = nullptr;
  base::StreamController<notifications::Activation> activations;
};

ChannelNotifications::ChannelNotifications(ui::MessageEndpoint* endpoint)
    : shared_(std::make_shared<Shared>()) {
  shared_->endpoint = endpoint;
}
ChannelNotifications::~ChannelNotifications() = default;
base::Future<void> ChannelNotifications::show(notifications::Notification) {
  return base::readyFuture();
}
base::Future<void> ChannelNotifications::withdraw(int) { return base::readyFuture(); }
base::Stream<notifications::Activation> ChannelNotifications::activations() {
  return shared_->activations.stream();
}

void serveNotifications(const ui::MethodChannel&,
                        std::shared_ptr<notifications::DesktopNotifications>) {}

}  // namespace plugins
