#pragma once

// The answers of the workers' own HTTP layer: status line and headers, the refusals.
#include <exception>
#include <string>
#include <string_view>

#include "backend/server/core/http.h"

namespace backend::http {

// Answers with these statuses carry no body (1xx, 204, 304).
bool bodyless(int status);
// The status line and headers of an answer (for HEAD too: the length is that of the body, which
// is then not sent).
std::string responseHead(const Response& response, bool keepAlive);
// The answer for a request the parser refused: no body (as a refused path gets before any
// routing), but the dialect's error for a body that is too large.
Response errorResponse(int status);
// Prints what escaped a handler and answers 500 with the dialect's error body.
Response internalError(const Request& request, const std::exception& e);
// The interim answer to "Expect: 100-continue".
inline constexpr std::string_view kContinueHead = "HTTP/1.1 100 Continue\r\n\r\n";
// The answer to a websocket upgrade that no upgrade handler took.
Response upgradeRefusal();

}  // namespace backend::http
