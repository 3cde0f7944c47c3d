/*
 * Completes a request with the client's address, key, token and time limit before handing it to
 * the HTTP client, joining url and path as they are because the constructor has dropped url's
 * trailing slashes.
 */
#include "platform/supabase/client_core.h"

#include <strings.h>

namespace supabase {

ClientCore::ClientCore(std::string url_, std::string anonKey_, http::Headers globalHeaders_,
                       base::Duration timeLimit_)
    : url(std::move(url_)),
      anonKey(std::move(anonKey_)),
      globalHeaders(std::move(globalHeaders_)),
      timeLimit(timeLimit_) {
  while (!url.empty() && url.back() == '/') url.pop_back();
}

base::Future<http::Response> ClientCore::send(http::Request request,
                                              std::optional<base::Duration> limit) {
  request.url = url + request.url;
  bool hasAuthorization = false;
  // Header names are case-insensitive, so a request's own "authorization" also keeps the bearer
  // token out.
  for (const auto& [name, value] : request.headers)
    if (strcasecmp(name.c_str(), "Authorization") == 0) hasAuthorization = true;
  http::Headers headers = {{"apikey", anonKey}};
  // bearer may be unset: calling an empty std::function would throw, so the anonymous key stands
  // in.
  if (!hasAuthorization)
    headers.emplace_back("Authorization", "Bearer " + (bearer ? bearer() : anonKey));
  headers.insert(headers.end(), globalHeaders.begin(), globalHeaders.end());
  headers.insert(headers.end(), request.headers.begin(), request.headers.end());
  request.headers = std::move(headers);
  request.timeLimit = limit.value_or(timeLimit);
  return http.send(std::move(request));
}

}  // namespace supabase
