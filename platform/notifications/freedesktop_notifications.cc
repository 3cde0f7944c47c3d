#include "platform/notifications/freedesktop_notifications.h"

namespace notifications {

struct FreedesktopNotifications::Shared {
  base::StreamController<Activation> activations;
};

FreedesktopNotifications::FreedesktopNotifications(std::string, GDBusConnection*)
    : shared_(std::make_shared<Shared>()) {}
FreedesktopNotifications::~FreedesktopNotifications() = default;
base::Future<void> FreedesktopNotifications::show(Notification) { return base::readyFuture(); }
base::Future<void> FreedesktopNotifications::withdraw(int) { return base::readyFuture(); }
base::Stream<Activation> FreedesktopNotifications::activations() {
  return shared_->activations.stream();
}

}  // namespace notifications
