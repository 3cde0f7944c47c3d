#include "app/backend/supabase/database/supabase_data_row.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace app {
namespace {

[[noreturn]] void wrongKind(const char* wanted, const base::Json& value) {
  throw FieldTypeError(std::string("expected ") + wanted + ", got " + value.type_name());
}

std::optional<double> finiteNumber(const base::Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

const char* typeName(const base::Json& v) {
  if (v.is_null()) return "Null";
  if (v.is_boolean()) return "bool";
  if (v.is_number_integer()) return "int";
  if (v.is_number()) return "double";
  if (v.is_string()) return "String";
  if (v.is_array()) return "List";
  return "Map";
}

std::size_t mix(std::size_t seed, std::size_t h) {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

template <>
std::optional<std::string> convertField<std::string>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) wrongKind("text", value);
  return value.get<std::string>();
}

template <>
std::optional<std::int64_t> convertField<std::int64_t>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) wrongKind("a number", value);
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return value.get<std::int64_t>();
  }
  const double d = value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  const double r = std::round(d);  // halves away from zero
  // Beyond the 64-bit range there is no integer to give.
  if (r < -9.223372036854775808e18 || r >= 9.223372036854775808e18) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

template <>
std::optional<double> convertField<double>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) wrongKind("a number", value);
  return finiteNumber(value);
}

template <>
std::optional<bool> convertField<bool>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_boolean()) wrongKind("a boolean", value);
  return value.get<bool>();
}

template <>
std::optional<base::DateTime> convertField<base::DateTime>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) wrongKind("text", value);
  auto parsed = base::DateTime::tryParse(value.get<std::string>());
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

template <>
std::optional<PostgresTime> convertField<PostgresTime>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) wrongKind("text", value);
  return PostgresTime::tryParse(value.get<std::string>());
}

template <>
std::optional<LatLng> convertField<LatLng>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  base::Json object;
  if (value.is_string()) {
    try {
      object = base::Json::parse(value.get<std::string>());
    } catch (const base::Json::parse_error& e) {
      throw FieldTypeError(std::string("not a JSON object: ") + e.what());
    }
  } else {
    object = value;
  }
  if (!object.is_object()) wrongKind("an object", object);
  auto member = [&](const char* shortName, const char* longName) -> base::Json {
    auto it = object.find(shortName);
    if (it != object.end() && !it->is_null()) return *it;
    it = object.find(longName);
    return it != object.end() ? *it : base::Json();
  };
  auto lat = finiteNumber(member("lat", "latitude"));
  auto lng = finiteNumber(member("lng", "longitude"));
  if (!lat || !lng || *lat < -90 || *lat > 90 || *lng < -180 || *lng > 180) return std::nullopt;
  return LatLng(*lat, *lng);
}

template <>
std::optional<JsonMap> convertField<JsonMap>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) wrongKind("an object", value);
  return value.get<JsonMap>();
}

template <>
std::optional<JsonList> convertField<JsonList>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_array()) wrongKind("a list", value);
  return value.get<JsonList>();
}

template <>
std::optional<base::Json> convertField<base::Json>(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  return value;
}

SupabaseDataRow::SupabaseDataRow(base::Json data)
    : data_(data.is_object() ? std::move(data) : base::Json::object()) {}

bool SupabaseDataRow::operator==(const SupabaseDataRow& other) const {
  return data_ == other.data_;
}

std::size_t hashJsonValue(const base::Json& value) {
  if (value.is_number()) return std::hash<double>()(value.get<double>());
  if (value.is_string()) return std::hash<std::string>()(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? 0x51ed27 : 0x2b7e15;
  if (value.is_null()) return 0;
  std::size_t h = value.is_array() ? 0x243f6a : 0x85a308;
  if (value.is_array()) {
    for (const auto& e : value) h = mix(h, hashJsonValue(e));
  } else {
    for (auto it = value.begin(); it != value.end(); ++it) {
      h += mix(std::hash<std::string>()(it.key()), hashJsonValue(it.value()));
    }
  }
  return h;
}

std::size_t SupabaseDataRow::hash() const {
  return hashJsonValue(data_);
}

std::string SupabaseDataRow::toString() const {
  std::ostringstream out;
  out << "Table: " << tableName() << "\nRow Data: {";
  if (!data_.empty()) {
    out << "\n";
    for (auto it = data_.begin(); it != data_.end(); ++it) {
      const auto& v = it.value();
      out << "  (" << typeName(v) << ") \"" << it.key()
          << "\": " << (v.is_string() ? v.get<std::string>() : v.dump()) << ",\n";
    }
  }
  out << "}";
  return out.str();
}

}  // namespace app
