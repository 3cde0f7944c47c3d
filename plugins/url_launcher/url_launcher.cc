/*
 * Sends "launch" over the app's channel and waits for the answer in a coroutine that rewrites a
 * platform error as plain text.
 */
#include "plugins/url_launcher/url_launcher.h"

#include <stdexcept>

#include "engine/channels/method_channel.h"

namespace plugins {
namespace {

base::Future<void> rewordFailure(base::Future<base::Json> call, std::string url) {
  try {
    co_await call;
  } catch (const ui::PlatformException& e) {
    throw std::runtime_error("Could not launch " + url + ": " + e.message());
  }
}

}  // namespace

base::Future<void> launchUrl(std::string url) {
  // args gets its own copy of url, which leaves the original free to be moved into the coroutine.
  base::Json args = {{"url", url}};
  return rewordFailure(ui::MethodChannel(kUrlLauncherChannel).invokeMethod("launch", args),
                       std::move(url));
}

}  // namespace plugins
