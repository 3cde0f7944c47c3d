// Reading the JSON answers of Google's APIs, shared by the Drive and Photos stores.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "platform/http/http_client.h"

namespace app::google_api {

// The text at `key` of an object; nothing when absent, null or not text.
inline std::optional<std::string> textField(const base::Json& json, const char* key) {
  if (!json.is_object() || !json.contains(key) || !json[key].is_string()) return std::nullopt;
  return json[key].get<std::string>();
}

// The answer's body as JSON, null when it is not JSON.
inline base::Json parsed(const http::Response& response) {
  auto body = base::Json::parse(response.text(), nullptr, false);
  return body.is_discarded() ? base::Json(nullptr) : body;
}

}  // namespace app::google_api
