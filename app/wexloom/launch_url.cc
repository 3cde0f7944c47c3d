/*
 * Checks that the text parses as an absolute URI, hands it to the launcher plugin and gives both
 * kinds of failure one wording.
 */
#include "app/wexloom/launch_url.h"

#include <glib.h>

#include <stdexcept>

#include "plugins/url_launcher/url_launcher.h"

namespace app {

// Taken by value: url lives in the coroutine frame and is still there for the message after the
// wait.
base::Future<void> launchURL(std::string url) {
  GError* error = nullptr;
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, &error)) {
    std::string why = error ? error->message : "not an address";
    if (error) g_error_free(error);
    throw std::runtime_error("Could not launch " + url + ": " + why);
  }
  std::optional<std::string> failure;
  try {
    co_await plugins::launchUrl(url);
  } catch (const std::exception& e) {
    std::string text = e.what();
    // The launcher already words its own failures; anything else gets the same wording.
    failure =
        text.rfind("Could not launch ", 0) == 0 ? text : "Could not launch " + url + ": " + text;
  }
  if (failure) throw std::runtime_error(*failure);
}

}  // namespace app
