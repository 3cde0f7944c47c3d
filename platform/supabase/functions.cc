/*
 * Posts a JSON body to a named server function and gives back the status with the decoded answer,
 * or throws FunctionException; invoke and invokeOrdered differ only in the JSON type they turn
 * into text for send.
 */
#include "platform/supabase/functions.h"

#include "platform/supabase/client_core.h"
#include "platform/supabase/errors.h"

namespace supabase {

base::Future<FunctionResponse> FunctionsClient::invoke(std::string name, base::Json body,
                                                       http::Headers headers,
                                                       std::optional<base::Duration> timeLimit) {
  // A coroutine, so that a body that cannot be written fails the future, not the call.
  co_return co_await send(std::move(name), body.dump(), std::move(headers), timeLimit);
}

base::Future<FunctionResponse> FunctionsClient::invokeOrdered(
    std::string name, nlohmann::ordered_json body, http::Headers headers,
    std::optional<base::Duration> timeLimit) {
  co_return co_await send(std::move(name), body.dump(), std::move(headers), timeLimit);
}

base::Future<FunctionResponse> FunctionsClient::send(std::string name, std::string body,
                                                     http::Headers headers,
                                                     std::optional<base::Duration> timeLimit) {
  // From here on the coroutine uses only this copy, so the FunctionsClient may go away while the
  // request is under way.
  auto core = core_;
  http::Request r;
  r.method = http::Method::kPost;
  r.url = "/functions/v1/" + http::encodeComponent(name);
  r.headers = std::move(headers);
  r.body = std::move(body);
  r.contentType = "application/json";
  http::Response response = co_await core->send(std::move(r), timeLimit);
  const std::string text = response.text();
  base::Json data;
  // Decoded before the status is checked, so an error's details hold the server's JSON too. An
  // empty answer leaves data null.
  if (auto parsed = base::json::tryParse(text)) {
    data = std::move(*parsed);
  } else if (!text.empty()) {
    data = text;
  }
  if (!response.ok()) throw FunctionException(response.status, std::move(data), response.reason);
  co_return FunctionResponse{response.status, std::move(data)};
}

}  // namespace supabase
