/*
 * Speaks to the app links plugin over one method channel in both directions: initialLink asks it
 * for the launch link, and laterLinks answers its onLink calls by adding each url to a stream. The
 * channel's handler holds the shared state weakly, so a call that comes after the receiver is gone
 * is answered but adds nothing.
 */
#include "app/services/deep_link/deep_link_receiver.h"

#include "engine/channels/method_channel.h"

namespace app {

struct AppLinksReceiver::Shared {
  ui::MessageEndpoint* endpoint = nullptr;
  bool answering = false;
  base::StreamController<std::string> links;
};

AppLinksReceiver::AppLinksReceiver(ui::MessageEndpoint* endpoint)
    : shared_(std::make_shared<Shared>()) {
  shared_->endpoint = endpoint;
}

AppLinksReceiver::~AppLinksReceiver() = default;

base::Future<std::optional<std::string>> AppLinksReceiver::initialLink() {
  auto call = ui::MethodChannel(kAppLinksChannel, shared_->endpoint)
                  .invokeMethod("getInitialLink", base::Json::object());
  base::Json answer = co_await call;
  // An answer that is not a string, null included, counts as no link; a failed call throws to
  // whoever awaits.
  if (answer.is_string()) co_return answer.get<std::string>();
  co_return std::nullopt;
}

base::Stream<std::string> AppLinksReceiver::laterLinks() {
  if (!shared_->answering) {
    shared_->answering = true;
    std::weak_ptr<Shared> weak = shared_;
    ui::MethodChannel(kAppLinksChannel, shared_->endpoint)
        .setMethodCallHandler([weak](const ui::MethodCall& call) {
          // Wrong arguments are refused before the method name is looked at.
          ui::requireObjectArguments(call);
          if (call.method != "onLink")
            throw ui::PlatformException(ui::kNotImplemented, "unknown method " + call.method);
          const std::string url = ui::requireArgument<std::string>(call, "url");
          if (auto shared = weak.lock()) shared->links.add(url);
          return base::Future<base::Json>::ready(nullptr);
        });
  }
  return shared_->links.stream();
}

}  // namespace app
