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

#include "base/time.h"

namespace app {

class SupabaseDataRow;
class SqliteRow;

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

// The value a DateTimeRange parameter carries.
struct DateTimeRange {
  base::DateTime start;
  base::DateTime end;
  bool operator==(const DateTimeRange&) const = default;
};

// The text of a value, or nothing (also for an empty value). The value's type must match `type`:
// DateTime base::DateTime, DateTimeRange app::DateTimeRange, LatLng app::LatLng, Color ui::Color,
// WxPlace, WxUploadedFile, Json base::Json, String std::string (or a C string). Int and Double
// take any integral or floating value (also a bool or a text, written as they are).
// A row held in an any must be of one of the classes deserializeParam rebuilds; a row of any other
// class is passed as itself through the overloads below.
std::optional<std::string> serializeParam(const std::any& value, ParamType type);
std::optional<std::string> serializeParam(const SupabaseDataRow& row, ParamType type);
std::optional<std::string> serializeParam(const SqliteRow& row, ParamType type);

// The value read back: an empty any for none, else the value (a std::vector of the element type
// when isList). Int gives std::int64_t, Double double, String std::string, Bool bool, Json
// base::Json, the other types the classes serializeParam takes. rowClass picks the row class for
// the two row types (for example &typeid(JobsRow)); the value is then of that class.
std::any deserializeParam(std::string_view text, ParamType type, bool isList = false,
                          const std::type_info* rowClass = nullptr);

// Drops the entries whose value is absent; the others keep their order.
std::vector<std::pair<std::string, std::string>> withoutNulls(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& params);

}  // namespace app
