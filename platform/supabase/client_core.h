// What every part of the backend client shares: the endpoint, the HTTP session and the headers that
// go on every request.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/http/http_client.h"

namespace supabase {

struct ClientCore {
  ClientCore(std::string url, std::string anonKey, http::Headers globalHeaders,
             base::Duration timeLimit);

  std::string url;  // without a trailing "/"
  std::string anonKey;
  http::Headers globalHeaders;  // e.g. "X-Client-Info: baltrune"
  base::Duration timeLimit;
  http::HttpClient http;
  // The bearer token for data requests: the session's access token, else the anonymous key.
  std::function<std::string()> bearer;

  // Sends to url + path, adding "apikey", the global headers and, unless the request names its own,
  // "Authorization: Bearer <bearer()>". The time limit is the client's unless one is given.
  base::Future<http::Response> send(http::Request request,
                                    std::optional<base::Duration> limit = std::nullopt);
};

}  // namespace supabase
