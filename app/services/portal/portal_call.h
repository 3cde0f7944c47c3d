// The customer's side of the portal: server functions called with the portal token. An answer
// counts only when it is a JSON object whose "ok" is exactly true; a status outside 2xx raises.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"

namespace app {

// The answer's body; raises on transport failures and statuses outside 2xx.
base::Future<base::Json> invokePortalFunction(std::string name, base::Json body);

bool portalAnswerOk(const base::Json& answer);
// The answer's "error" when it is text.
std::optional<std::string> portalAnswerError(const base::Json& answer);

}  // namespace app
