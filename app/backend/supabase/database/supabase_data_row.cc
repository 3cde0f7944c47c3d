/*
 * Converts the JSON fields of backend rows to typed values and gives rows their equality, hash and
 * printed form. A field arrives either as a tree or as a view read in place; TreeValue and
 * ViewValue give both the same small interface, so one template per scalar type serves the two.
 * Null becomes an empty optional, and a value of the wrong JSON kind throws FieldTypeError. A
 * value of the right kind that cannot be represented, such as an unreadable date or an infinite
 * number, gives an empty result instead of an error.
 */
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

// Unlike toReal, this gives nothing for a non-number instead of throwing, so a coordinate sent as
// text makes the whole point null.
std::optional<double> finiteNumber(const base::Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// The integer test has to come before the general number test, because integers pass both.
const char* typeName(const base::Json& v) {
  if (v.is_null()) return "Null";
  if (v.is_boolean()) return "bool";
  if (v.is_number_integer()) return "int";
  if (v.is_number()) return "double";
  if (v.is_string()) return "String";
  if (v.is_array()) return "List";
  return "Map";
}

// The result depends on the order of the arguments and of the calls, which is what makes [1, 2]
// and [2, 1] hash apart.
std::size_t mix(std::size_t seed, std::size_t h) {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// One set of rules for both kinds of value: a tree (base::Json) and a value read in place.
struct TreeValue {
  // Only a reference is kept, so the wrapper must not outlive the value it wraps; the converters
  // build it for a single call.
  const base::Json& v;
  bool isNull() const { return v.is_null(); }
  bool isString() const { return v.is_string(); }
  bool isNumber() const { return v.is_number(); }
  bool isBool() const { return v.is_boolean(); }
  bool isInteger() const { return v.is_number_integer(); }
  // A parsed tree stores non-negative integers as unsigned, even small ones, so the kind alone
  // says nothing about size and the value has to be compared.
  bool beyondInt64() const {
    return v.is_number_unsigned() &&
           v.get<std::uint64_t>() >
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  std::int64_t integer() const { return v.get<std::int64_t>(); }
  double number() const { return v.get<double>(); }
  bool boolean() const { return v.get<bool>(); }
  std::string_view text() const { return v.get_ref<const std::string&>(); }
  const char* typeName() const { return v.type_name(); }
};

struct ViewValue {
  const supabase::JsonView& v;
  bool isNull() const { return v.isNull(); }
  bool isString() const { return v.isString(); }
  bool isNumber() const { return v.isNumber(); }
  bool isBool() const { return v.isBool(); }
  bool isInteger() const { return v.isInteger(); }
  // Here the kind alone decides: toInteger gives null for any view of the unsigned kind.
  bool beyondInt64() const { return v.kind() == supabase::JsonView::Kind::kUnsigned; }
  std::int64_t integer() const { return v.integer(); }
  double number() const { return v.number(); }
  bool boolean() const { return v.boolean(); }
  std::string_view text() const { return v.string(); }
  const char* typeName() const { return v.typeName(); }
};

template <typename V>
[[noreturn]] void wrongKindOf(const char* wanted, const V& value) {
  throw FieldTypeError(std::string("expected ") + wanted + ", got " + value.typeName());
}

template <typename V>
std::optional<std::string> toText(const V& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isString()) wrongKindOf("text", value);
  return std::string(value.text());
}

template <typename V>
std::optional<std::int64_t> toInteger(const V& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isNumber()) wrongKindOf("a number", value);
  // Integers skip the path through double, which would round large ids: 9007199254740993 would
  // come out as 9007199254740992.
  if (value.isInteger()) {
    if (value.beyondInt64()) return std::nullopt;
    return value.integer();
  }
  const double d = value.number();
  if (!std::isfinite(d)) return std::nullopt;
  // So 2.5 gives 3 and -2.5 gives -3.
  const double r = std::round(d);  // halves away from zero
  // Beyond the 64-bit range there is no integer to give.
  if (r < -9.223372036854775808e18 || r >= 9.223372036854775808e18) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

template <typename V>
std::optional<double> toReal(const V& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isNumber()) wrongKindOf("a number", value);
  const double d = value.number();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// There is no coercion: 0, 1 and "true" throw rather than turn into a boolean.
template <typename V>
std::optional<bool> toBool(const V& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isBool()) wrongKindOf("a boolean", value);
  return value.boolean();
}

template <typename V>
std::optional<base::DateTime> toDateTime(const V& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isString()) wrongKindOf("text", value);
  auto parsed = base::DateTime::tryParse(value.text());
  // Text that is no date gives null, whereas a number in a date field throws above.
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

template <typename V>
std::optional<PostgresTime> toPostgresTime(const V& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isString()) wrongKindOf("text", value);
  // Text that does not parse gives a present but empty PostgresTime, not null, so callers must
  // also check its time().
  return PostgresTime::tryParse(std::string(value.text()));
}

}  // namespace

template <>
std::optional<std::string> convertField<std::string>(const base::Json& value) {
  return toText(TreeValue{value});
}
template <>
std::optional<std::int64_t> convertField<std::int64_t>(const base::Json& value) {
  return toInteger(TreeValue{value});
}
template <>
std::optional<double> convertField<double>(const base::Json& value) {
  return toReal(TreeValue{value});
}
template <>
std::optional<bool> convertField<bool>(const base::Json& value) {
  return toBool(TreeValue{value});
}
template <>
std::optional<base::DateTime> convertField<base::DateTime>(const base::Json& value) {
  return toDateTime(TreeValue{value});
}
template <>
std::optional<PostgresTime> convertField<PostgresTime>(const base::Json& value) {
  return toPostgresTime(TreeValue{value});
}

template <>
std::optional<std::string> convertField<std::string>(const supabase::JsonView& value) {
  return toText(ViewValue{value});
}
template <>
std::optional<std::int64_t> convertField<std::int64_t>(const supabase::JsonView& value) {
  return toInteger(ViewValue{value});
}
template <>
std::optional<double> convertField<double>(const supabase::JsonView& value) {
  return toReal(ViewValue{value});
}
template <>
std::optional<bool> convertField<bool>(const supabase::JsonView& value) {
  return toBool(ViewValue{value});
}
template <>
std::optional<base::DateTime> convertField<base::DateTime>(const supabase::JsonView& value) {
  return toDateTime(ViewValue{value});
}
template <>
std::optional<PostgresTime> convertField<PostgresTime>(const supabase::JsonView& value) {
  return toPostgresTime(ViewValue{value});
}
// Objects and lists come out as trees anyway; their rules are the tree's.
template <>
std::optional<LatLng> convertField<LatLng>(const supabase::JsonView& value) {
  return convertField<LatLng>(value.toJson());
}
template <>
std::optional<JsonMap> convertField<JsonMap>(const supabase::JsonView& value) {
  if (value.isNull()) return std::nullopt;
  // The kind is checked on the view first, so no tree is built for a value that will be refused.
  if (!value.isObject()) wrongKindOf("an object", ViewValue{value});
  return convertField<JsonMap>(value.toJson());
}
template <>
std::optional<JsonList> convertField<JsonList>(const supabase::JsonView& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isArray()) wrongKindOf("a list", ViewValue{value});
  return convertField<JsonList>(value.toJson());
}
template <>
std::optional<base::Json> convertField<base::Json>(const supabase::JsonView& value) {
  if (value.isNull()) return std::nullopt;
  return value.toJson();
}

template <>
std::optional<LatLng> convertField<LatLng>(const base::Json& value) {
  // This covers only a JSON null. The text "null" gets past it, parses to null and then throws as
  // not being an object.
  if (value.is_null()) return std::nullopt;
  base::Json object;
  // A point may also arrive as text holding a JSON object, such as "{\"lat\": 51.5, \"lng\": 0}".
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
  // The short name wins unless it is absent or null, so {"lat": null, "latitude": 51.5} gives
  // 51.5. A short name holding the wrong kind still wins, and the point becomes null.
  auto member = [&](const char* shortName, const char* longName) -> base::Json {
    auto it = object.find(shortName);
    if (it != object.end() && !it->is_null()) return *it;
    it = object.find(longName);
    return it != object.end() ? *it : base::Json();
  };
  auto lat = finiteNumber(member("lat", "latitude"));
  auto lng = finiteNumber(member("lng", "longitude"));
  // Both limits are inclusive. One bad coordinate drops the whole point, so a LatLng made here
  // never has a half-valid position.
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

// Anything but an object with at least one field becomes a default row, so a stray list or number
// is not kept.
SupabaseDataRow::SupabaseDataRow(const base::Json& data)
    : row_(data.is_object() && !data.empty() ? supabase::Row::fromJson(data) : supabase::Row()) {}

SupabaseDataRow::SupabaseDataRow(supabase::Row row)
    : row_(row.isObject() ? std::move(row) : supabase::Row()) {}

// Gives an object in either case, so equality, hash and printing need no check for an empty row.
base::Json SupabaseDataRow::data() const {
  return row_.isObject() ? row_.toJson() : base::Json::object();
}

// Compares the fields alone; tableName() plays no part, nor does it in hash().
bool SupabaseDataRow::operator==(const SupabaseDataRow& other) const {
  return data() == other.data();
}

std::size_t hashJsonValue(const base::Json& value) {
  // Numbers hash through double because the tree compares 1 and 1.0 as equal, and equal values
  // must hash alike. Large integers that round to the same double merely collide.
  if (value.is_number()) return std::hash<double>()(value.get<double>());
  if (value.is_string()) return std::hash<std::string>()(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? 0x51ed27 : 0x2b7e15;
  if (value.is_null()) return 0;
  // Different starting values keep an empty list and an empty object apart.
  std::size_t h = value.is_array() ? 0x243f6a : 0x85a308;
  if (value.is_array()) {
    for (const auto& e : value) h = mix(h, hashJsonValue(e));
  } else {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // Members are added up, so their order does not affect the hash, while mixing the key with
      // its value first ties the two together.
      h += mix(std::hash<std::string>()(it.key()), hashJsonValue(it.value()));
    }
  }
  return h;
}

std::size_t SupabaseDataRow::hash() const {
  return hashJsonValue(data());
}

std::string SupabaseDataRow::toString() const {
  std::ostringstream out;
  out << "Table: " << tableName() << "\nRow Data: {";
  const base::Json map = data();
  if (!map.empty()) {
    out << "\n";
    for (auto it = map.begin(); it != map.end(); ++it) {
      const auto& v = it.value();
      out << "  (" << typeName(v) << ") \"" << it.key()
          << "\": " << (v.is_string() ? v.get<std::string>() : v.dump()) << ",\n";
    }
  }
  out << "}";
  return out.str();
}

}  // namespace app
