// Rows of a read, decoded once: each answer body is parsed into one document (a page), and a row or
// value is a view into it. The page lives as long as any row that shares it. Nothing is copied into
// a tree unless a caller asks for one (toJson).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace supabase {

class RowPage;

// One value inside a page, read in place. Valid while its page lives. Integers and reals stay
// apart: 3 is kInteger, 3.0 is kReal; integers above the signed range are kUnsigned.
class JsonView {
 public:
  enum class Kind { kNull, kBool, kInteger, kUnsigned, kReal, kString, kArray, kObject };

  JsonView() = default;  // null

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::kNull; }
  bool isBool() const { return kind_ == Kind::kBool; }
  bool isInteger() const { return kind_ == Kind::kInteger || kind_ == Kind::kUnsigned; }
  bool isNumber() const { return isInteger() || kind_ == Kind::kReal; }
  bool isString() const { return kind_ == Kind::kString; }
  bool isArray() const { return kind_ == Kind::kArray; }
  bool isObject() const { return kind_ == Kind::kObject; }

  // Each reads its own kind only (the caller checks kind first).
  bool boolean() const;
  std::int64_t integer() const;
  std::uint64_t unsignedInteger() const;
  double real() const;
  std::string_view string() const;
  // Any number as a double.
  double number() const;

  // An object's member, or nullopt when the key is absent (or this is not an object).
  std::optional<JsonView> find(std::string_view key) const;
  // Items of an array or object; 0 for scalars.
  std::size_t size() const;
  void forEachElement(const std::function<void(JsonView)>& f) const;
  void forEachMember(const std::function<void(std::string_view, JsonView)>& f) const;

  // The JSON tree of the same value, built on request.
  base::Json toJson() const;
  // The kind as nlohmann names it ("null", "boolean", "number", "string", "array", "object").
  const char* typeName() const;

 private:
  friend struct ViewAccess;
  alignas(8) unsigned char element_[16] = {};  // the parser's element handle, opaque here
  Kind kind_ = Kind::kNull;
};

// One row of a page: a view of its object and a share of the page it points into.
class Row {
 public:
  Row() = default;  // no columns
  Row(std::shared_ptr<const RowPage> page, JsonView value)
      : page_(std::move(page)), value_(value) {}
  // A one-row page made from a tree (rows built by hand, by tests, from writes' answers).
  static Row fromJson(const base::Json& object);

  // The column's value; nullopt when the row has no such column (or is not an object).
  std::optional<JsonView> find(std::string_view column) const { return value_.find(column); }
  const JsonView& value() const { return value_; }
  bool isObject() const { return value_.isObject(); }
  // The row as a tree, for callers that need one.
  base::Json toJson() const { return value_.toJson(); }

 private:
  std::shared_ptr<const RowPage> page_;
  JsonView value_;
};

// The rows of one or more pages, in the order read.
class Rows {
 public:
  Rows() = default;
  explicit Rows(std::vector<Row> rows) : rows_(std::move(rows)) {}

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const Row& operator[](std::size_t i) const { return rows_[i]; }
  const Row& front() const { return rows_.front(); }
  const Row& back() const { return rows_.back(); }
  std::vector<Row>::const_iterator begin() const { return rows_.begin(); }
  std::vector<Row>::const_iterator end() const { return rows_.end(); }
  std::vector<Row>& rows() { return rows_; }
  void append(Rows&& more);

  // The rows as one array tree. Callers not yet reading in place convert implicitly.
  base::Json toJson() const;
  operator base::Json() const { return toJson(); }  // NOLINT(google-explicit-constructor)

 private:
  std::vector<Row> rows_;
};

// A member read by the tree reader's rules (base::json::optional): nullopt when absent or null (or
// when `object` is not an object), base::JsonTypeError when of another kind. An integer refuses a
// real and one beyond its range; a real takes an integer.
template <typename T>
std::optional<T> optionalMember(const JsonView& object, std::string_view key);
template <>
std::optional<bool> optionalMember<bool>(const JsonView& object, std::string_view key);
template <>
std::optional<std::int64_t> optionalMember<std::int64_t>(const JsonView& object,
                                                         std::string_view key);
template <>
std::optional<int> optionalMember<int>(const JsonView& object, std::string_view key);
template <>
std::optional<double> optionalMember<double>(const JsonView& object, std::string_view key);
template <>
std::optional<std::string> optionalMember<std::string>(const JsonView& object,
                                                       std::string_view key);

template <typename T>
std::optional<T> optionalColumn(const Row& row, std::string_view column) {
  return optionalMember<T>(row.value(), column);
}

// The typed read of a value already looked up (nullopt: absent), by optionalMember's rules; `key`
// names it in the error.
template <typename T>
std::optional<T> typedValue(const std::optional<JsonView>& value, std::string_view key);
template <>
std::optional<bool> typedValue<bool>(const std::optional<JsonView>& value, std::string_view key);
template <>
std::optional<std::int64_t> typedValue<std::int64_t>(const std::optional<JsonView>& value,
                                                     std::string_view key);
template <>
std::optional<int> typedValue<int>(const std::optional<JsonView>& value, std::string_view key);
template <>
std::optional<double> typedValue<double>(const std::optional<JsonView>& value,
                                         std::string_view key);
template <>
std::optional<std::string> typedValue<std::string>(const std::optional<JsonView>& value,
                                                   std::string_view key);

// An object's members laid out once, for a reader that looks up many of them: each lookup then
// compares laid-out keys instead of walking the parsed object again. Valid while its page lives.
class MemberTable {
 public:
  explicit MemberTable(const JsonView& object);
  // As JsonView::find: a key given twice reads as its last value.
  std::optional<JsonView> find(std::string_view key) const;
  // As optionalMember.
  template <typename T>
  std::optional<T> get(std::string_view key) const {
    return typedValue<T>(find(key), key);
  }

 private:
  std::vector<std::pair<std::string_view, JsonView>> members_;
};

// The most an answer body may hold; a larger one fails the read rather than filling memory.
inline constexpr std::size_t kMaxAnswerBytes = 32u << 20;

// Parses an answer body, which must be a JSON array, into one page of rows. Fails with
// PostgrestException (status as given) naming what is wrong: not JSON, not UTF-8, not an array.
Rows parseRows(std::string_view body, int status = 200);
// The same for any JSON value: the document's root.
Row parseValue(std::string_view body, int status = 200);

}  // namespace supabase
