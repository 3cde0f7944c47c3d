// The app's public routes as pages of oskendel_web: the client portal, the machine status page,
// the public quote form and the booking page, each run headless through the same screens as in
// the app, with nobody signed in.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/widget.h"
#include "web/web_server.h"

namespace web {

// Whether the path is one of the public pages: "/portal/:token", "/machine/:token",
// "/quote/:slug" or "/book/:orgSlug", the segment non-empty.
bool isPublicPagePath(std::string_view path);

// The app's location of a request: its path and query, the query encoded again.
std::string locationOf(const PageRequest& request);

// The page's widget tree: the app's theme (light and dark, following the browser), language and
// a router that holds the public routes only, so nothing on the page can open another screen.
ui::Widget publicPageRoot(const std::string& location);

}  // namespace web
