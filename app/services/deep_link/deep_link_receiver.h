// Where links reach this process: the one it was started with, and those that come later.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/stream.h"
#include "engine/channels/message_endpoint.h"

namespace app {

class DeepLinkReceiver {
 public:
  virtual ~DeepLinkReceiver() = default;
  // The link the process was started with, if any.
  virtual base::Future<std::optional<std::string>> initialLink() = 0;
  // Links that reach the running process. A link opened from outside starts a process of its own,
  // so these come from the app's own web-view windows heading back to the app.
  virtual base::Stream<std::string> laterLinks() = 0;
};

inline constexpr char kAppLinksChannel[] = "baltrune/app_links";

// The app links plugin's channel.
class AppLinksReceiver : public DeepLinkReceiver {
 public:
  // Without an endpoint, the app's endpoint in force.
  explicit AppLinksReceiver(ui::MessageEndpoint* endpoint = nullptr);
  ~AppLinksReceiver() override;

  base::Future<std::optional<std::string>> initialLink() override;
  // Starts answering the plugin's calls on first use.
  base::Stream<std::string> laterLinks() override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace app
