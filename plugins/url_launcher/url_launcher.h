// The app's side of the URL launcher (no GTK).
#pragma once

#include <string>

#include "base/future.h"

namespace plugins {

inline constexpr char kUrlLauncherChannel[] = "baltrune/url_launcher";

// Opens url with the desktop's handler; fails with std::runtime_error whose text is
// "Could not launch " + url + ": " + the failure.
base::Future<void> launchUrl(std::string url);

}  // namespace plugins
