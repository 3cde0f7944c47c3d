/*
 * Carries notifications over a method channel in both directions. The app's show and withdraw
 * become calls that serveNotifications passes to the facility, and their completion or failure
 * travels back as the answer. Clicks go the other way: the facility's activations become
 * onActivated calls, which the handler installed by activations() feeds into a stream.
 */
#include "plugins/notifications/notifications_channel.h"

namespace plugins {
namespace {

base::Json toArguments(const notifications::Notification& n) {
  return {{"id", n.id}, {"title", n.title}, {"body", n.body}, {"payload", n.payload}};
}

}  // namespace

// Kept apart from the object so that the channel's handler can refer to it weakly and outlive the
// object.
struct ChannelNotifications::Shared {
  ui::MessageEndpoint* endpoint = nullptr;
  bool answering = false;
  base::StreamController<notifications::Activation> activations;
};

ChannelNotifications::ChannelNotifications(ui::MessageEndpoint* endpoint)
    : shared_(std::make_shared<Shared>()) {
  shared_->endpoint = endpoint;
}

ChannelNotifications::~ChannelNotifications() = default;

base::Future<void> ChannelNotifications::show(notifications::Notification notification) {
  auto call = ui::MethodChannel(kNotificationsChannel, shared_->endpoint)
                  .invokeMethod("show", toArguments(notification));
  co_await call;
}

base::Future<void> ChannelNotifications::withdraw(int id) {
  auto call = ui::MethodChannel(kNotificationsChannel, shared_->endpoint)
                  .invokeMethod("withdraw", {{"id", id}});
  co_await call;
}

base::Stream<notifications::Activation> ChannelNotifications::activations() {
  // The handler is installed once; later calls return the stream of the same controller.
  if (!shared_->answering) {
    // A strong reference would let the handler keep this state alive after the object is gone.
    // With a weak one a late call is still checked and answered, and its activation dropped.
    std::weak_ptr<Shared> weak = shared_;
    ui::MethodChannel(kNotificationsChannel, shared_->endpoint)
        .setMethodCallHandler([weak](const ui::MethodCall& call) {
          ui::requireObjectArguments(call);
          if (call.method != "onActivated")
            throw ui::PlatformException(ui::kNotImplemented, "unknown method " + call.method);
          notifications::Activation a{ui::requireArgument<int>(call, "id"),
                                      ui::requireArgument<std::string>(call, "payload")};
          if (auto shared = weak.lock()) shared->activations.add(a);
          return base::Future<base::Json>::ready(nullptr);
        });
    // Only once it took: without an engine the next call tries again.
    shared_->answering = true;
  }
  return shared_->activations.stream();
}

namespace {

// Gives a call without a result its null answer; a failure of work is rethrown by co_await and
// becomes the call's failure.
base::Future<base::Json> answer(base::Future<void> work) {
  co_await work;
  co_return base::Json(nullptr);
}

}  // namespace

void serveNotifications(const ui::MethodChannel& channel,
                        std::shared_ptr<notifications::DesktopNotifications> facility) {
  // The subscription lives as long as the handler that holds it.
  auto toApp = std::make_shared<ui::MethodChannel>(channel);
  auto subscription = std::make_shared<base::Subscription>(
      facility->activations().listen([toApp](const notifications::Activation& a) {
        auto f = toApp->invokeMethod("onActivated", {{"id", a.id}, {"payload", a.payload}});
        f.onComplete([f] { (void)f.error(); });  // an app that does not listen is no fault
      }));
  // The body does not use subscription, but capturing it is what keeps activations flowing to the
  // app after this function returns.
  channel.setMethodCallHandler([facility, subscription](const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    if (call.method == "show") {
      // Only payload may be left out; it is then the empty text.
      notifications::Notification n{ui::requireArgument<int>(call, "id"),
                                    ui::requireArgument<std::string>(call, "title"),
                                    ui::requireArgument<std::string>(call, "body"),
                                    ui::optionalArgument<std::string>(call, "payload", "")};
      return answer(facility->show(std::move(n)));
    }
    if (call.method == "withdraw")
      return answer(facility->withdraw(ui::requireArgument<int>(call, "id")));
    throw ui::PlatformException(ui::kNotImplemented, "unknown method " + call.method);
  });
}

}  // namespace plugins
