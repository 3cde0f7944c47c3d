#pragma once

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"

namespace backend::functions {

// A campaign recipient's unsubscribe link, GET with "token", opened by a browser without an API
// key: the client stops receiving marketing e-mail.
Response marketingUnsubscribe(const Request& request, Db& db);

}  // namespace backend::functions
