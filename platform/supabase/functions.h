// Server functions: POST <url>/functions/v1/<name> with a JSON body.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/future.h"
#include "base/json.h"
#include "platform/http/http_client.h"

namespace supabase {

struct ClientCore;

struct FunctionResponse {
  int status = 0;
  base::Json data;  // parsed JSON, or the text as a JSON string when the answer is not JSON
};

class FunctionsClient {
 public:
  explicit FunctionsClient(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}
  // A status outside 2xx raises FunctionException. Without a time limit, the client's applies.
  base::Future<FunctionResponse> invoke(std::string name, base::Json body = base::Json::object(),
                                        http::Headers headers = {},
                                        std::optional<base::Duration> timeLimit = std::nullopt);
  // The same with the body's keys on the wire in the order they were added, for functions whose
  // callers fix that order.
  base::Future<FunctionResponse> invokeOrdered(
      std::string name, nlohmann::ordered_json body, http::Headers headers = {},
      std::optional<base::Duration> timeLimit = std::nullopt);

 private:
  base::Future<FunctionResponse> send(std::string name, std::string body, http::Headers headers,
                                      std::optional<base::Duration> timeLimit);
  std::shared_ptr<ClientCore> core_;
};

}  // namespace supabase
