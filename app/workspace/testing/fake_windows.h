// A stand-in for the multi-window plugin on its channel: it records what it was asked and
// answers only while `supported`.
#pragma once

#include <vector>

#include "base/json.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"

namespace app::testing {

class FakeWindows {
 public:
  explicit FakeWindows(ui::MessageHub& hub) : channel_("baltrune/multi_window", &hub.platform()) {
    channel_.setMethodCallHandler([this](const ui::MethodCall& call) -> base::Future<base::Json> {
      calls.push_back({{"method", call.method}, {"arguments", call.arguments}});
      if (!supported) throw ui::PlatformException("no_handler", "no windows here");
      if (call.method == "currentWindow") co_return current;
      if (call.method == "createWindow") co_return base::Json{{"windowId", 4242}};
      co_return base::Json();
    });
  }
  // The arguments of every createWindow call.
  std::vector<base::Json> created() const {
    std::vector<base::Json> out;
    for (const auto& c : calls) {
      if (c["method"] == "createWindow") out.push_back(c["arguments"]);
    }
    return out;
  }
  std::vector<base::Json> calls;
  bool supported = true;
  // What currentWindow answers: the main window unless a test makes this a further one.
  base::Json current{{"windowId", 0}, {"arguments", ""}};

 private:
  ui::MethodChannel channel_;
};

}  // namespace app::testing
