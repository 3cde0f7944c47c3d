#include "backend/server/rest/json_rows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace backend::rest {
namespace {

// Type OIDs fixed by PostgreSQL's catalog.
enum : unsigned int {
  kBool = 16,
  kBytea = 17,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kJson = 114,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTimestamp = 1114,
  kTimestamptz = 1184,
  kNumeric = 1700,
  kUuid = 2950,
  kJsonb = 3802,
};

bool knownOid(unsigned int oid) {
  switch (oid) {
    case kBool:
    case kBytea:
    case kName:
    case kInt8:
    case kInt2:
    case kInt4:
    case kText:
    case kJson:
    case kFloat4:
    case kFloat8:
    case kBpchar:
    case kVarchar:
    case kDate:
    case kTimestamp:
    case kTimestamptz:
    case kNumeric:
    case kUuid:
    case kJsonb:
      return true;
    default:
      return false;
  }
}

// JSON's number grammar; "NaN" and "Infinity" are not numbers there and become strings.
bool isJsonNumber(std::string_view s) {
  size_t i = 0, n = s.size();
  auto digits = [&] {
    size_t start = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i > start;
  };
  if (i < n && s[i] == '-') ++i;
  if (i < n && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

// The most a value's JSON can take: every byte escaped as \u00XX, quotes, and a timestamp's
// "T" and ":00". Values are written into room this large, so that no write checks for room.
size_t jsonRoom(size_t textLength) { return 6 * textLength + 8; }

char* put(char* p, std::string_view s) {
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Which bytes a JSON string must escape.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> e{};
  for (int c = 0; c < 0x20; ++c) e[c] = true;
  e['"'] = e['\\'] = true;
  return e;
}();

// The room a value takes at the most, counted byte by byte for a long one: six times a large
// value would be a large allocation for nothing.
size_t valueRoom(std::string_view text) {
  if (text.size() <= 4096) return jsonRoom(text.size());
  size_t room = text.size() + 8;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!kEscaped[c]) continue;
    bool shortEscape = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' ||
                       c == '\r' || c == '\t';
    room += shortEscape ? 1 : 5;
  }
  return room;
}

char* writeJsonString(char* p, std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  *p++ = '"';
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!kEscaped[c]) {
      *p++ = ch;
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '"':
        *p++ = '"';
        break;
      case '\\':
        *p++ = '\\';
        break;
      case '\b':
        *p++ = 'b';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\r':
        *p++ = 'r';
        break;
      case '\t':
        *p++ = 't';
        break;
      default:
        p = put(p, "u00");
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0xf];
    }
  }
  *p++ = '"';
  return p;
}

// "2026-01-02 03:04:05.6+05" (ISO text) -> "2026-01-02T03:04:05.6+05:00" (the JSON form: a "T",
// and the zone always with minutes). "infinity" and " BC" stay as they are.
char* writeTimestamp(char* p, std::string_view text, bool withZone) {
  size_t space = text.find(' ');
  *p++ = '"';
  if (space == std::string_view::npos) {
    p = put(p, text);
    *p++ = '"';
    return p;
  }
  std::string_view rest = text.substr(space + 1);
  std::string_view era;
  if (rest.size() > 3 && rest.substr(rest.size() - 3) == " BC") {
    era = rest.substr(rest.size() - 3);
    rest.remove_suffix(3);
  }
  p = put(p, text.substr(0, space));
  *p++ = 'T';
  p = put(p, rest);
  if (withZone) {
    size_t sign = rest.find_last_of("+-");
    if (sign != std::string_view::npos && rest.size() - sign == 3) p = put(p, ":00");
  }
  p = put(p, era);
  *p++ = '"';
  return p;
}

char* writeJsonValue(char* p, unsigned int typeOid, std::string_view text) {
  switch (typeOid) {
    case kBool:
      return put(p, text == "t" ? "true" : "false");
    case kInt2:
    case kInt4:
    case kInt8:
      return put(p, text);
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return isJsonNumber(text) ? put(p, text) : writeJsonString(p, text);
    case kJson:
    case kJsonb:
      return put(p, text);
    case kTimestamp:
      return writeTimestamp(p, text, false);
    case kTimestamptz:
      return writeTimestamp(p, text, true);
    default:
      return writeJsonString(p, text);
  }
}

// Appends through `write`, given room for `room` bytes.
template <typename Write>
void appendWritten(std::string& out, size_t room, Write&& write) {
  size_t used = out.size();
  out.resize(used + room);
  char* end = write(out.data() + used);
  out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace

bool selectsAsText(const std::string& formatType) {
  // The type name without its modifier: "numeric(10,2)", "timestamp(3) with time zone".
  std::string base;
  for (size_t i = 0; i < formatType.size(); ++i) {
    if (formatType[i] == '(') {
      i = formatType.find(')', i);
      if (i == std::string::npos) return false;
      continue;
    }
    base += formatType[i];
  }
  static const char* const kTypes[] = {"boolean",
                                       "smallint",
                                       "integer",
                                       "bigint",
                                       "real",
                                       "double precision",
                                       "numeric",
                                       "json",
                                       "jsonb",
                                       "text",
                                       "character varying",
                                       "character",
                                       "bpchar",
                                       "uuid",
                                       "bytea",
                                       "name",
                                       "date",
                                       "timestamp without time zone",
                                       "timestamp with time zone"};
  for (const char* t : kTypes)
    if (base == t) return true;
  return false;
}

void appendJsonString(std::string& out, std::string_view text) {
  appendWritten(out, valueRoom(text), [&](char* p) { return writeJsonString(p, text); });
}

void appendJsonValue(std::string& out, unsigned int typeOid, std::string_view text) {
  appendWritten(out, valueRoom(text), [&](char* p) { return writeJsonValue(p, typeOid, text); });
}

std::optional<std::string> rowsToJson(const PgResult& result, bool firstOnly) {
  PGresult* r = result.raw();
  int rows = result.rows(), columns = result.columns();
  std::vector<std::string> keys(static_cast<size_t>(columns));
  std::vector<unsigned int> types(static_cast<size_t>(columns));
  size_t keysSize = 0;
  for (int c = 0; c < columns; ++c) {
    types[c] = PQftype(r, c);
    if (!knownOid(types[c])) return std::nullopt;
    // The comma before each key but the first is written with it.
    if (c) keys[c] += ',';
    appendJsonString(keys[c], PQfname(r, c));
    keys[c] += ':';
    keysSize += keys[c].size();
  }
  if (firstOnly) rows = std::min(rows, 1);
  // Room for each row is made before it is written (its keys, its values at their longest, the
  // braces and the comma after the row before), in a buffer that is not filled first.
  size_t capacity = static_cast<size_t>(rows) * (keysSize + 16 * static_cast<size_t>(columns)) + 16;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  char* p = buffer.get();
  std::vector<size_t> lengths(static_cast<size_t>(columns));
  if (!firstOnly) *p++ = '[';
  for (int row = 0; row < rows; ++row) {
    size_t room = keysSize + 4;
    for (int c = 0; c < columns; ++c) {
      lengths[c] = static_cast<size_t>(PQgetlength(r, row, c));
      room += lengths[c] <= 4096 ? jsonRoom(lengths[c])
                                 : valueRoom({PQgetvalue(r, row, c), lengths[c]});
    }
    size_t used = static_cast<size_t>(p - buffer.get());
    if (capacity - used < room) {
      capacity = std::max(capacity * 2, used + room);
      auto larger = std::make_unique_for_overwrite<char[]>(capacity);
      std::memcpy(larger.get(), buffer.get(), used);
      buffer = std::move(larger);
      p = buffer.get() + used;
    }
    if (row) *p++ = ',';
    *p++ = '{';
    for (int c = 0; c < columns; ++c) {
      p = put(p, keys[c]);
      // Only an empty value can be NULL.
      if (lengths[c] == 0 && PQgetisnull(r, row, c))
        p = put(p, "null");
      else
        p = writeJsonValue(p, types[c], {PQgetvalue(r, row, c), lengths[c]});
    }
    *p++ = '}';
  }
  // The closing bracket goes in the buffer (its room is in the 16 spare bytes), so the text is
  // copied once, not copied again to grow the string by a byte.
  if (!firstOnly) *p++ = ']';
  return std::string(buffer.get(), static_cast<size_t>(p - buffer.get()));
}

}  // namespace backend::rest
