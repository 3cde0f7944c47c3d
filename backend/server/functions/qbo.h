#pragma once

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"

namespace backend::functions {

// The accounting service's redirect after the user allowed access: GET with "state", "code" and
// "realmId". Reached by a browser, so it needs no API key; the state is what it trusts.
Response qboOAuthCallback(const Request& request, Db& db);

}  // namespace backend::functions
