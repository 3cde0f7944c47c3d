#include "platform/supabase/functions.h"

#include "platform/supabase/client_core.h"
#include "platform/supabase/errors.h"

namespace supabase {

base::Future<FunctionResponse> FunctionsClient::invoke(std::string name, base::Json body,
                                                       http::Headers headers,
                                                       std::optional<base::Duration> timeLimit) {
  auto core = core_;
  http::Request r;
  r.method = http::Method::kPost;
  r.url = "/functions/v1/" + http::encodeComponent(name);
  r.headers = std::move(headers);
  r.body = body.dump();
  r.contentType = "application/json";
  http::Response response = co_await core->send(std::move(r), timeLimit);
  const std::string text = response.text();
  base::Json data;
  if (auto parsed = base::json::tryParse(text)) {
    data = std::move(*parsed);
  } else if (!text.empty()) {
    data = text;
  }
  if (!response.ok()) throw FunctionException(response.status, std::move(data), response.reason);
  co_return FunctionResponse{response.status, std::move(data)};
}

}  // namespace supabase
