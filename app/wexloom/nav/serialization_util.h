// The one text form of every route-parameter type, and the small helpers screens use around
// navigation. Neither conversion throws: a failure prints one console line and gives nothing.
#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace app {

enum class ParamType {
  Int,
  Double,
  String,
  Bool,
  DateTime,
  DateTimeRange,
  LatLng,
  Color,
  WxPlace,
  WxUploadedFile,
  Json,
  SupabaseDataRow,
  SqliteRow,
};

// The text of a value, or nothing (also for an empty value). The value's type must match `type`
// (Int and Double take any integral or floating value).
std::optional<std::string> serializeParam(const std::any& value, ParamType type);

// The value read back: an empty any for none, else the value (a std::vector of the element type
// when isList). Int gives std::int64_t, Double double, String std::string, Bool bool, Json
// base::Json. rowClass picks the row class for the two row types.
std::any deserializeParam(std::string_view text, ParamType type, bool isList = false,
                          const std::type_info* rowClass = nullptr);

// Drops the entries whose value is absent; the others keep their order.
std::vector<std::pair<std::string, std::string>> withoutNulls(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& params);

}  // namespace app
