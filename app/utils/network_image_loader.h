// Network images for the whole app: http and https addresses fetched with platform/http, the
// request headers of the image passed on, bodies past a size cap refused. Assets and in-memory
// images go to the engine's own loader.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/clock.h"
#include "engine/widgets/text.h"

namespace http {
class HttpClient;
}

namespace app {

class NetworkImageLoader : public ui::ImageLoader {
 public:
  struct Options {
    std::size_t maxBytes = 25 * 1024 * 1024;
    base::Duration timeLimit = std::chrono::seconds(30);
  };
  NetworkImageLoader();
  explicit NetworkImageLoader(Options options);
  ~NetworkImageLoader() override;

  base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> load(
      const ui::ImageSource& s) override;

  // Whether an image may be fetched from this address: http or https with a host.
  static bool isFetchable(std::string_view url);

 private:
  Options options_;
  std::shared_ptr<ui::ImageLoader> local_;
  std::shared_ptr<http::HttpClient> client_;
};

// What the app installs at start: the network loader behind the engine's cache.
std::shared_ptr<ui::ImageLoader> makeAppImageLoader();

}  // namespace app
