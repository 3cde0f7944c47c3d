// The desktop's link opener as tests see it: it answers on the hub's platform side, records each
// address it is asked to open and refuses all of them while `refuse` is set (those starting
// with one of `refusedPrefixes` always); while `hold` is set each open waits until `release` is
// completed.
#pragma once

#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "plugins/url_launcher/url_launcher.h"

namespace plugins::testing {

class FakeUrlLauncher {
 public:
  explicit FakeUrlLauncher(ui::MessageHub& hub) : channel_(kUrlLauncherChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const ui::MethodCall& call) -> base::Future<base::Json> {
      const auto url = ui::requireArgument<std::string>(call, "url");
      opened.push_back(url);
      if (hold) co_await release.future();
      for (const auto& prefix : refusedPrefixes)
        if (url.starts_with(prefix))
          throw ui::PlatformException("no_handler", "no application for this address");
      if (refuse) throw ui::PlatformException("no_handler", "no application for this address");
      co_return base::Json();
    });
  }
  FakeUrlLauncher(const FakeUrlLauncher&) = delete;
  FakeUrlLauncher& operator=(const FakeUrlLauncher&) = delete;

  std::vector<std::string> opened;
  bool refuse = false;
  // Addresses starting with one of these are refused (an app that is not installed: "waze:").
  std::vector<std::string> refusedPrefixes;
  bool hold = false;
  base::Completer<void> release;

 private:
  ui::MethodChannel channel_;
};

}  // namespace plugins::testing
