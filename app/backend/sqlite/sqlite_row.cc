/*
 * Converts SQLite values, whose kind may differ from row to row, into the types the row getters
 * return. Strict readers such as requiredText and integerOrNull throw RowTypeError on a wrong
 * kind. Lenient ones such as wholeNumber and readEpochMs convert what they can, partly by way of
 * textFormOf and parseInteger, and fall back to nullopt or 0.
 */
#include "app/backend/sqlite/sqlite_row.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/backend/sqlite/row_text.h"

namespace app {

namespace {

std::string_view trim(std::string_view s) {
  auto isBlank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The number must reach to the last character: "12abc" stops after "12" and gives nullopt.
std::optional<double> parseReal(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

[[noreturn]] void wrongKind(std::string_view column, const char* wanted) {
  throw RowTypeError("column " + std::string(column) + " is not " + wanted);
}

// Cuts toward zero, so 12.9 gives 12 and -12.9 gives -12. The bounds lie just inside the 64-bit
// range, because casting a double beyond it is undefined behaviour.
std::optional<std::int64_t> truncated(double d) {
  if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

}  // namespace

std::optional<std::int64_t> parseInteger(std::string_view text) {
  text = trim(text);
  // from_chars accepts a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // A number too large for 64 bits sets ec and is refused like any other bad text.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<std::string> textFormOf(const sqlite::Value& v) {
  if (v.isNull()) return std::nullopt;
  if (v.isText()) return v.asText();
  if (v.isInteger()) return std::to_string(v.asInteger());
  if (v.isReal()) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.asReal());
    std::string s(buf, end);
    // A whole real such as 3 prints without a point and becomes "3.0". A form with an exponent
    // stays as it is, and the finite check keeps "inf" from turning into "inf.0".
    if (std::isfinite(v.asReal()) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }
  // Only bytes are left here; the bytes 1 and 2 give "[1, 2]".
  const auto& bytes = v.asBlob().bytes;
  std::string s = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(bytes[i]);
  }
  return s + "]";
}

std::int64_t readEpochMs(const sqlite::Value& v) {
  if (v.isNull()) return 0;
  if (v.isInteger()) return v.asInteger();
  if (v.isReal()) return truncated(v.asReal()).value_or(0);
  // Null has returned above, so textFormOf has a value to dereference. Bytes start with "[" in
  // text form and therefore give 0.
  return parseInteger(*textFormOf(v)).value_or(0);
}

std::optional<double> SqliteRow::readDouble(std::string_view column) const {
  const auto& v = value(column);
  if (v.isReal()) return v.asReal();
  if (v.isInteger()) return static_cast<double>(v.asInteger());
  if (v.isText()) return parseReal(v.textView());
  return std::nullopt;
}

// The view points into v and is valid only as long as that value; SqliteRow::textOrNull makes a
// copy for its callers.
std::optional<std::string_view> textOrNullOf(const sqlite::Value& v, std::string_view column) {
  if (v.isNull()) return std::nullopt;
  if (!v.isText()) wrongKind(column, "text");
  return v.textView();
}

std::optional<std::string> SqliteRow::textOrNull(std::string_view column) const {
  if (auto text = textOrNullOf(value(column), column)) return std::string(*text);
  return std::nullopt;
}

// Null is a wrong kind here too and throws.
std::string SqliteRow::requiredText(std::string_view column) const {
  const auto& v = value(column);
  if (!v.isText()) wrongKind(column, "text");
  return v.asText();
}

std::optional<std::int64_t> SqliteRow::integerOrNull(std::string_view column) const {
  const auto& v = value(column);
  if (v.isNull()) return std::nullopt;
  if (!v.isInteger()) wrongKind(column, "an integer");
  return v.asInteger();
}

std::string SqliteRow::displayText(std::string_view column) const {
  return textFormOf(value(column)).value_or("");
}

std::optional<std::string> SqliteRow::textForm(std::string_view column) const {
  return textFormOf(value(column));
}

// Unlike integerOrNull this never throws for a wrong kind: 90.7 gives 90, the text "42" gives 42,
// and letters give nullopt.
std::optional<std::int64_t> SqliteRow::wholeNumber(std::string_view column) const {
  const auto& v = value(column);
  if (v.isNull()) return std::nullopt;
  if (v.isInteger()) return v.asInteger();
  if (v.isReal()) return truncated(v.asReal());
  return parseInteger(*textFormOf(v));
}

// The reference points into this row's data. When both spellings are null, the null value is
// returned and the caller's reading rule decides what it means.
const sqlite::Value& SqliteRow::jobKey() const {
  const auto& upper = value("job_Id");
  return upper.isNull() ? value("job_id") : upper;
}

}  // namespace app
