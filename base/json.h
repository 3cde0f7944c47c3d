// JSON on nlohmann::json, with typed reads that tell an absent key from a value of the wrong type.
// Integers and reals stay distinct: 3 and 3.0 are different values here and on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

using Json = nlohmann::json;

enum class FieldStatus { kOk, kAbsent, kNull, kWrongType };

template <typename T>
struct JsonField {
  FieldStatus status = FieldStatus::kAbsent;
  std::optional<T> value;

  bool ok() const { return status == FieldStatus::kOk; }
  bool absent() const { return status == FieldStatus::kAbsent; }
  bool isNull() const { return status == FieldStatus::kNull; }
  bool wrongType() const { return status == FieldStatus::kWrongType; }
  T valueOr(T fallback) const { return value ? *value : std::move(fallback); }
};

class JsonTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json {

// Type tests that keep integers and reals apart.
inline bool isInteger(const Json& v) { return v.is_number_integer(); }
inline bool isReal(const Json& v) { return v.is_number_float(); }

template <typename T>
std::optional<T> as(const Json& v);

template <>
inline std::optional<bool> as<bool>(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return std::nullopt;
}
template <>
inline std::optional<std::int64_t> as<std::int64_t>(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}
template <>
inline std::optional<int> as<int>(const Json& v) {
  auto i = as<std::int64_t>(v);
  if (!i || *i < INT32_MIN || *i > INT32_MAX) return std::nullopt;
  return static_cast<int>(*i);
}
// A real accepts integers too (JSON writers drop ".0").
template <>
inline std::optional<double> as<double>(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}
template <>
inline std::optional<std::string> as<std::string>(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}
template <>
inline std::optional<Json> as<Json>(const Json& v) {
  return v;
}

// Reads obj[key] as T, telling absent, null and wrong type apart.
template <typename T>
JsonField<T> field(const Json& obj, std::string_view key) {
  JsonField<T> out;
  if (!obj.is_object()) return out;
  auto it = obj.find(key);
  if (it == obj.end()) return out;
  if (it->is_null()) {
    out.status = FieldStatus::kNull;
    return out;
  }
  out.value = as<T>(*it);
  out.status = out.value ? FieldStatus::kOk : FieldStatus::kWrongType;
  return out;
}

// Like field(), but absent or null gives nullopt and a wrong type throws JsonTypeError.
template <typename T>
std::optional<T> optional(const Json& obj, std::string_view key) {
  auto f = field<T>(obj, key);
  if (f.wrongType()) throw JsonTypeError("field \"" + std::string(key) + "\" has the wrong type");
  return f.value;
}

// Parses text; nullopt for malformed JSON instead of an exception.
inline std::optional<Json> tryParse(std::string_view text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// How deep JSON from a client may nest: far more than any real document, little enough that
// nothing recursing over the value (dumping, PostgreSQL's own parser) runs out of stack.
inline constexpr int kMaxClientDepth = 256;

// Whether arrays and objects in `text` nest at most `maxDepth` deep. Strings are skipped;
// anything malformed is left to the parser.
inline bool nestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Like tryParse, and nullopt for text nested deeper than `maxDepth`: what a server parses from
// a request (bodies, token payloads) goes through this.
inline std::optional<Json> tryParseLimited(std::string_view text, int maxDepth = kMaxClientDepth) {
  if (!nestingWithin(text, maxDepth)) return std::nullopt;
  return tryParse(text);
}

}  // namespace json
}  // namespace base
