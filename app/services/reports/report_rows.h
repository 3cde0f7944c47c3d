// Lenient reads of backend rows for the reports and planning: a column of another kind, or text
// that does not read as a number or a date, counts as missing.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/supabase/rows.h"

namespace app::report_rows {

// Build orders still to make, and purchase orders still to come.
inline const std::vector<base::Json> kOpenBuildStatuses = {"planned", "in_progress", "draft"};
inline const std::vector<base::Json> kOpenOrderStatuses = {"sent", "confirmed",
                                                           "partially_received"};

// The current organization's id; none without one or with an empty one.
inline std::optional<std::string> organization() {
  auto org = AuthService::instance().currentOrganizationId();
  if (!org || org->empty()) return std::nullopt;
  return org;
}

inline std::optional<double> number(const supabase::JsonView& object, std::string_view column) {
  const auto value = object.find(column);
  if (!value) return std::nullopt;
  if (value->isNumber()) return value->number();
  if (value->isString()) {
    const std::string_view text = value->string();
    double out = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error == std::errc() && end == text.data() + text.size()) return out;
  }
  return std::nullopt;
}

inline std::optional<std::int64_t> integer(const supabase::JsonView& object,
                                           std::string_view column) {
  const auto value = object.find(column);
  if (!value) return std::nullopt;
  if (value->isInteger()) return value->integer();
  return std::nullopt;
}

inline std::optional<std::string> text(const supabase::JsonView& object, std::string_view column) {
  const auto value = object.find(column);
  if (!value || !value->isString()) return std::nullopt;
  return std::string(value->string());
}

inline std::optional<base::DateTime> date(const supabase::JsonView& object,
                                          std::string_view column) {
  const auto value = text(object, column);
  if (!value) return std::nullopt;
  return base::DateTime::tryParse(*value);
}

inline std::optional<double> number(const supabase::Row& row, std::string_view column) {
  return number(row.value(), column);
}
inline std::optional<std::int64_t> integer(const supabase::Row& row, std::string_view column) {
  return integer(row.value(), column);
}
inline std::optional<std::string> text(const supabase::Row& row, std::string_view column) {
  return text(row.value(), column);
}
inline std::optional<base::DateTime> date(const supabase::Row& row, std::string_view column) {
  return date(row.value(), column);
}

}  // namespace app::report_rows
