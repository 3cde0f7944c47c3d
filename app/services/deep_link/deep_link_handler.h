// Turns the links that reach the app into places in it: a sign-in return is finished, every
// other link is mapped to a router path and opened there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/config/deep_link_config.h"
#include "app/services/deep_link/deep_link_receiver.h"
#include "base/future.h"

namespace ui {
class Router;
}

namespace app {

class DeepLinkHandler {
 public:
  // The process's handler, on the app links channel.
  static DeepLinkHandler& instance();
  explicit DeepLinkHandler(std::shared_ptr<DeepLinkReceiver> receiver);
  ~DeepLinkHandler();

  // Only the first call does anything: it routes the launch link (completing when that is dealt
  // with) and then every later link, always with this router, for the rest of the run.
  base::Future<void> start(std::shared_ptr<ui::Router> router);
  // Asks for the launch link now, once: asked early in start-up, the first page can be the
  // link's own instead of the home page followed by the link's.
  void askLaunchLink();
  // The router path of the launch link once the answer is in, when it names a page; none for a
  // sign-in return, an ignored link, no link or no answer yet.
  std::optional<std::string> launchPath() const;
  bool started() const;
  bool handlingAuthCallback() const;

  // Shared with the work the handler starts, which may outlive a call.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace app
