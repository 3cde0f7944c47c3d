// The desktop's link opener as tests see it: it answers on the hub's platform side, records each
// address it is asked to open and refuses all of them while `refuse` is set; while `hold` is set
// each open waits until `release` is completed.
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
      opened.push_back(ui::requireArgument<std::string>(call, "url"));
      if (hold) co_await release.future();
      if (refuse) throw ui::PlatformException("no_handler", "no application for this address");
      co_return base::Json();
    });
  }
  FakeUrlLauncher(const FakeUrlLauncher&) = delete;
  FakeUrlLauncher& operator=(const FakeUrlLauncher&) = delete;

  std::vector<std::string> opened;
  bool refuse = false;
  bool hold = false;
  base::Completer<void> release;

 private:
  ui::MethodChannel channel_;
};

}  // namespace plugins::testing
