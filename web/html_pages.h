// The page sessions of oskendel_web: each public page's widget tree under the HTML renderer.
#pragma once

#include "web/web_server.h"

namespace web {

// A session for every public page address (isPublicPagePath), null for any other; the browser's
// client hints, when it sent them, give the first answer's width and brightness.
SessionFactory publicPageSessions();

}  // namespace web
