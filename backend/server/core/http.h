#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace backend {

struct Request {
  std::string method;   // upper case; HEAD is kept as HEAD
  std::string path;     // decoded path, e.g. "/rest/v1/items"
  std::string subpath;  // the part after the route's prefix, e.g. "/items" ("" for the prefix)
  std::string rawQuery;
  // Decoded ('+' is a space), in order, repeated keys kept.
  std::vector<std::pair<std::string, std::string>> query;
  // Lower-case names; repeated headers joined with ", ".
  std::map<std::string, std::string> headers;
  std::string body;
  std::string remoteAddress;

  const std::string* header(const std::string& lowerName) const;
  std::optional<std::string> queryValue(const std::string& key) const;
  // The token of "Authorization: Bearer <token>", if any.
  std::optional<std::string> bearerToken() const;
  // The "apikey" header, else the "apikey" query parameter.
  std::optional<std::string> apiKey() const;
};

struct Response {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  static Response json(int status, const base::Json& body);
  static Response empty(int status);
  Response& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// Thrown by handlers to answer with `status` and a JSON body.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, base::Json body);
  // The dialect's error body: {"code","message","details","hint"}.
  static HttpError dialect(int status, std::string code, std::string message,
                           base::Json details = nullptr, base::Json hint = nullptr);
  int status;
  base::Json body;
};

// Splits and decodes a query string: "a=1&b=x+y" -> {{"a","1"},{"b","x y"}}.
std::vector<std::pair<std::string, std::string>> parseQueryString(const std::string& raw);

}  // namespace backend
