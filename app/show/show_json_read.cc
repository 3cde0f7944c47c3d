/*
 * Reads single columns out of a JSON row. The column readers go through member(), so an absent
 * key, a JSON null and a row that is no object all count as no value. A present value of the wrong
 * type ends in wrongType(), which throws with the key's name, except in text() and textForm(),
 * which take whatever showTextForm gives.
 */
#include "app/show/show_json_read.h"

#include <cmath>

#include "app/models/show_camera_view.h"

namespace app::show_read {

using base::Json;

const Json* member(const Json& row, const char* key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

void wrongType(const char* key) {
  throw base::JsonTypeError(std::string("field \"") + key + "\" has the wrong type");
}

std::string text(const Json& row, const char* key, std::string fallback) {
  const Json* v = member(row, key);
  // A present value without a text form gives the fallback too, rather than throwing.
  return v ? showTextForm(*v).value_or(fallback) : fallback;
}

std::optional<std::string> textForm(const Json& row, const char* key) {
  const Json* v = member(row, key);
  return v ? showTextForm(*v) : std::nullopt;
}

std::optional<std::string> optText(const Json& row, const char* key) {
  const Json* v = member(row, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key);
  return v->get<std::string>();
}

std::optional<std::int64_t> whole(const Json& row, const char* key) {
  const Json* v = member(row, key);
  if (!v) return std::nullopt;
  if (auto i = base::json::as<std::int64_t>(*v)) return i;
  if (v->is_number_float()) {
    double d = std::trunc(v->get<double>());
    // The bound sits just under 2^63, so the cast cannot overflow: -2.7 gives -2, while 1e19, NaN
    // and infinity go on to the throw.
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  wrongType(key);
}

std::optional<double> real(const Json& row, const char* key) {
  const Json* v = member(row, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key);
  return v->get<double>();
}

bool flag(const Json& row, const char* key, bool fallback) {
  const Json* v = member(row, key);
  if (!v) return fallback;
  if (!v->is_boolean()) wrongType(key);
  return v->get<bool>();
}

std::vector<Json> objectRows(const Json& answer) {
  std::vector<Json> out;
  if (answer.is_array())
    for (const Json& row : answer)
      if (row.is_object()) out.push_back(row);
  return out;
}

}  // namespace app::show_read
