/*
 * Turns websocket frames into checked messages, writes outgoing ones, and evaluates the filters of
 * change bindings. The parsers report bad input as nullopt instead of throwing, so callers must
 * test the result before using it. A filter goes through parseFilter once and then through matches
 * for a record; matches relies on parseFilter having stored a known operator and at least one
 * value. The functions share no state.
 */
#include "backend/server/realtime/protocol.h"

#include <cerrno>
#include <cstdlib>

namespace backend::realtime {
namespace {

bool refLike(const base::Json& v) {
  return v.is_null() || v.is_string();
}

// A value as the filter sees it: strings as they are, everything else in its JSON form.
std::optional<std::string> cellText(const base::Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return v.dump();
}

// Accepts the text only if strtod consumes it to the end without a range error: "12" is a number,
// while "12a" and "1e999" are not and get compared as bytes.
std::optional<double> number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(s.c_str(), &end);
  if (errno != 0 || end != s.c_str() + s.size()) return std::nullopt;
  return d;
}

// <0, 0, >0; numbers by value when both sides are numbers, else by bytes (ISO dates and times
// order so too).
int compare(const std::string& a, const std::string& b) {
  // "10" against "9" gives 1 by value, but "10" against "9a" gives -1 by bytes. "1.0" and "1" are
  // equal.
  auto x = number(a), y = number(b);
  if (x && y) return *x < *y ? -1 : (*x > *y ? 1 : 0);
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Splits the parenthesised list of "in". Quotes let an item hold a comma, so ("a,b",c) gives a,b
// and c. "()" is refused, but an empty item is kept: (1,) gives "1" and "".
std::optional<std::vector<std::string>> parseList(std::string_view s) {
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  if (s.empty()) return std::nullopt;
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    std::string item;
    if (i < s.size() && s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char c = s[i++];
        // A backslash takes the next character literally, so an escaped quote doesn't end the
        // item.
        if (c == '\\' && i < s.size()) {
          item += s[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          item += c;
        }
      }
      // After the closing quote only a comma or the end may follow.
      if (!closed || (i < s.size() && s[i] != ',')) return std::nullopt;
    } else {
      while (i < s.size() && s[i] != ',') item += s[i++];
    }
    out.push_back(std::move(item));
    if (i >= s.size()) break;
    ++i;  // the comma
  }
  return out;
}

}  // namespace

std::optional<PhxMessage> parseText(std::string_view text) {
  // With exceptions off, malformed JSON comes back as a discarded value, which the next check
  // turns into nullopt.
  base::Json j = base::Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array() || j.size() != 5) return std::nullopt;
  if (!refLike(j[0]) || !refLike(j[1]) || !j[2].is_string() || !j[3].is_string() ||
      !j[4].is_object())
    return std::nullopt;
  return PhxMessage{j[0], j[1], j[2].get<std::string>(), j[3].get<std::string>(), j[4]};
}

std::string encodeText(const base::Json& joinRef, const base::Json& ref, std::string_view topic,
                       std::string_view event, const base::Json& payload) {
  base::Json a = base::Json::array({joinRef, ref, std::string(topic), std::string(event), payload});
  // Invalid UTF-8 is replaced; the default handler would throw.
  return a.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

std::string encodeChange(std::string_view topic, const base::Json& ids, std::string_view dataText) {
  std::string text = "[null,null,";
  text += base::Json(std::string(topic)).dump(-1, ' ', false, base::Json::error_handler_t::replace);
  text += ",\"postgres_changes\",{\"data\":";
  // Inserted unescaped, so it must already be valid JSON.
  text += dataText;
  text += ",\"ids\":";
  text += ids.dump();
  text += "}]";
  return text;
}

std::optional<BinaryBroadcast> parseBinary(std::string_view b) {
  constexpr uint8_t kUserBroadcastPush = 3;
  // The fixed header is 7 bytes: the kind, five one-byte lengths and the encoding.
  if (b.size() < 7 || static_cast<uint8_t>(b[0]) != kUserBroadcastPush) return std::nullopt;
  size_t lens[5];
  for (int i = 0; i < 5; ++i) lens[i] = static_cast<uint8_t>(b[1 + i]);
  uint8_t encoding = static_cast<uint8_t>(b[6]);
  if (encoding > 1) return std::nullopt;
  size_t at = 7;
  std::string parts[5];
  for (int i = 0; i < 5; ++i) {
    // `at` never passes the end, so the subtraction can't wrap. Lengths 1, 1, 3, 2, 0 put the
    // payload at byte 14.
    if (b.size() - at < lens[i]) return std::nullopt;
    parts[i] = std::string(b.substr(at, lens[i]));
    at += lens[i];
  }
  BinaryBroadcast out{
      parts[0], parts[1], parts[2], parts[3], parts[4], encoding == 1, std::string(b.substr(at))};
  if (out.jsonPayload) {
    // Parsed only as a check; the original text is what gets returned. An empty payload marked as
    // JSON fails here.
    auto j = base::Json::parse(out.payload, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
  }
  if (!out.metadata.empty()) {
    auto j = base::Json::parse(out.metadata, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
  }
  return out;
}

std::string encodeBinaryBroadcast(std::string_view topic, std::string_view event,
                                  std::string_view metadata, bool jsonPayload,
                                  std::string_view payload) {
  constexpr char kUserBroadcast = 4;
  std::string out;
  out += kUserBroadcast;
  // Each length is one byte, so topic, event and metadata must each stay within 255 bytes. The
  // payload needs no length, as it runs to the end of the frame.
  out += static_cast<char>(topic.size());
  out += static_cast<char>(event.size());
  out += static_cast<char>(metadata.size());
  out += static_cast<char>(jsonPayload ? 1 : 0);
  out.append(topic);
  out.append(event);
  out.append(metadata);
  out.append(payload);
  return out;
}

std::optional<Filter> parseFilter(std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  // The first dot after "=" ends the operator, so later dots belong to the value: "n=eq.1.5" gives
  // "eq" and "1.5".
  size_t dot = text.find('.', eq + 1);
  if (dot == std::string_view::npos) return std::nullopt;
  Filter f;
  f.column = std::string(text.substr(0, eq));
  f.op = std::string(text.substr(eq + 1, dot - eq - 1));
  std::string_view value = text.substr(dot + 1);
  if (f.op == "in") {
    auto list = parseList(value);
    if (!list || list->empty()) return std::nullopt;
    f.values = std::move(*list);
    return f;
  }
  static const char* kOps[] = {"eq", "neq", "lt", "lte", "gt", "gte"};
  for (const char* op : kOps) {
    if (f.op == op) {
      f.values.emplace_back(value);
      return f;
    }
  }
  return std::nullopt;
}

bool matches(const Filter& f, const base::Json& record) {
  if (!record.is_object() || !record.contains(f.column)) return false;
  auto cell = cellText(record[f.column]);
  // This holds for "neq" too: a null cell fails every operator.
  if (!cell) return false;  // NULL compares to nothing
  if (f.op == "in") {
    for (const auto& v : f.values)
      if (compare(*cell, v) == 0) return true;
    return false;
  }
  int c = compare(*cell, f.values.front());
  if (f.op == "eq") return c == 0;
  if (f.op == "neq") return c != 0;
  if (f.op == "lt") return c < 0;
  if (f.op == "lte") return c <= 0;
  if (f.op == "gt") return c > 0;
  return c >= 0;  // gte
}

}  // namespace backend::realtime
