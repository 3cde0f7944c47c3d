#pragma once

#include "backend/server/core/router.h"

namespace backend::rest {

// Answers one request under /rest/v1 (tables, views and /rpc/NAME) with the current catalog.
Response handleRest(Context& ctx);

}  // namespace backend::rest
