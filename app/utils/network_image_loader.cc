/*
 * Loads images over HTTP for network sources and hands other kinds to the engine's loader. A
 * network address is checked before a request is built from the image's path and headers and the
 * loader's limits. A coroutine then sends it and turns a bad status or an empty body into a failed
 * future. A caching loader wraps this one for the app.
 */
#include "app/utils/network_image_loader.h"

#include <stdexcept>
#include <string>

#include "app/utils/web_address.h"
#include "engine/widgets/local_image_loader.h"
#include "platform/http/http_client.h"

namespace app {

namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The client is shared with the request so that a loader replaced mid-load does not abort it.
base::Future<Bytes> fetch(std::shared_ptr<http::HttpClient> client, http::Request request) {
  const std::string url = request.url;
  // The coroutine owns its client and request by value, since it can outlive the call that started
  // it.
  const http::Response response = co_await client->send(std::move(request));
  if (!response.ok())
    throw std::runtime_error("image request answered " + std::to_string(response.status));
  if (response.body.empty()) throw std::runtime_error("image request answered no bytes");
  co_return std::make_shared<const std::vector<std::uint8_t>>(response.body.begin(),
                                                              response.body.end());
}

}  // namespace

NetworkImageLoader::NetworkImageLoader() : NetworkImageLoader(Options{}) {}

NetworkImageLoader::NetworkImageLoader(Options options)
    : options_(options),
      local_(ui::localImageLoader()),
      client_(std::make_shared<http::HttpClient>()) {}

NetworkImageLoader::~NetworkImageLoader() = default;

bool NetworkImageLoader::isFetchable(std::string_view url) {
  return isWebAddress(url);
}

base::Future<Bytes> NetworkImageLoader::load(const ui::ImageSource& s) {
  if (s.kind != ui::ImageSource::Kind::network) return local_->load(s);
  // A refused address comes back as an already failed future, with no request sent; callers handle
  // it like any other load error.
  if (!isFetchable(s.path))
    return base::Future<Bytes>::failed(std::make_exception_ptr(
        std::invalid_argument("images are fetched only from http and https addresses")));
  http::Request request{.method = http::Method::kGet,
                        .url = s.path,
                        .headers = s.headers,
                        .timeLimit = options_.timeLimit,
                        .maxBodyBytes = options_.maxBytes};
  return fetch(client_, std::move(request));
}

std::shared_ptr<ui::ImageLoader> makeAppImageLoader() {
  return std::make_shared<ui::CachingImageLoader>(std::make_shared<NetworkImageLoader>());
}

}  // namespace app
