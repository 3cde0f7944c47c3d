// What the roadside screens open outside the app, and how they read the customers' photos.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace app {

// Map links and "tel:" numbers go to the desktop's own applications.
void openRoadsideLink(std::string url);

// The staff session's headers for the photos of the private roadside bucket; none for other
// addresses, so no session goes to another host.
std::vector<std::pair<std::string, std::string>> roadsidePhotoHeaders(const std::string& url);

}  // namespace app
