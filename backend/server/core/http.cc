#include "backend/server/core/http.h"

#include <glib.h>

namespace backend {

const std::string* Request::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? nullptr : &it->second;
}

std::optional<std::string> Request::queryValue(const std::string& key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return std::nullopt;
}

std::optional<std::string> Request::bearerToken() const {
  const std::string* h = header("authorization");
  if (!h) return std::nullopt;
  if (h->size() < 7 || g_ascii_strncasecmp(h->c_str(), "bearer ", 7) != 0) return std::nullopt;
  std::string token = h->substr(7);
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  if (token.empty()) return std::nullopt;
  return token;
}

std::optional<std::string> Request::apiKey() const {
  if (const std::string* h = header("apikey"); h && !h->empty()) return *h;
  return queryValue("apikey");
}

Response Response::json(int status, const base::Json& body) {
  Response r;
  r.status = status;
  r.body = body.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  return r;
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  r.contentType.clear();
  return r;
}

HttpError::HttpError(int s, base::Json b)
    : std::runtime_error("http error " + std::to_string(s)), status(s), body(std::move(b)) {}

HttpError HttpError::dialect(int status, std::string code, std::string message, base::Json details,
                             base::Json hint) {
  return HttpError(status, base::Json{{"code", std::move(code)},
                                      {"message", std::move(message)},
                                      {"details", std::move(details)},
                                      {"hint", std::move(hint)}});
}

std::vector<std::pair<std::string, std::string>> parseQueryString(const std::string& raw) {
  std::vector<std::pair<std::string, std::string>> out;
  auto decode = [](std::string s) {
    for (auto& c : s)
      if (c == '+') c = ' ';
    char* d = g_uri_unescape_string(s.c_str(), nullptr);
    // An invalid escape is kept as written rather than dropping the parameter.
    std::string r = d ? d : s;
    g_free(d);
    return r;
  };
  size_t start = 0;
  while (start <= raw.size()) {
    size_t amp = raw.find('&', start);
    if (amp == std::string::npos) amp = raw.size();
    std::string part = raw.substr(start, amp - start);
    if (!part.empty()) {
      size_t eq = part.find('=');
      if (eq == std::string::npos)
        out.emplace_back(decode(part), "");
      else
        out.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
    }
    start = amp + 1;
  }
  return out;
}

}  // namespace backend
