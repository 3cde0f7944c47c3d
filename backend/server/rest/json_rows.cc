#include "backend/server/rest/json_rows.h"

#include <algorithm>
#include <cctype>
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

// "2026-01-02 03:04:05.6+05" (ISO text) -> "2026-01-02T03:04:05.6+05:00" (the JSON form: a "T",
// and the zone always with minutes). "infinity" and " BC" stay as they are.
void appendTimestamp(std::string& out, std::string_view text, bool withZone) {
  size_t space = text.find(' ');
  out += '"';
  if (space == std::string_view::npos) {
    out.append(text);
    out += '"';
    return;
  }
  std::string_view rest = text.substr(space + 1);
  std::string_view era;
  if (rest.size() > 3 && rest.substr(rest.size() - 3) == " BC") {
    era = rest.substr(rest.size() - 3);
    rest.remove_suffix(3);
  }
  out.append(text.substr(0, space));
  out += 'T';
  out.append(rest);
  if (withZone) {
    size_t sign = rest.find_last_of("+-");
    if (sign != std::string_view::npos && rest.size() - sign == 3) out += ":00";
  }
  out.append(era);
  out += '"';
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
  static const char* kHex = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the characters not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void appendJsonValue(std::string& out, unsigned int typeOid, std::string_view text) {
  switch (typeOid) {
    case kBool:
      out += text == "t" ? "true" : "false";
      return;
    case kInt2:
    case kInt4:
    case kInt8:
      out.append(text);
      return;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      if (isJsonNumber(text))
        out.append(text);
      else
        appendJsonString(out, text);
      return;
    case kJson:
    case kJsonb:
      out.append(text);
      return;
    case kTimestamp:
      appendTimestamp(out, text, false);
      return;
    case kTimestamptz:
      appendTimestamp(out, text, true);
      return;
    default:
      appendJsonString(out, text);
  }
}

std::optional<std::string> rowsToJson(const PgResult& result, bool firstOnly) {
  PGresult* r = result.raw();
  int rows = result.rows(), columns = result.columns();
  std::vector<std::string> keys(static_cast<size_t>(columns));
  std::vector<unsigned int> types(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    types[c] = PQftype(r, c);
    if (!knownOid(types[c])) return std::nullopt;
    appendJsonString(keys[c], PQfname(r, c));
    keys[c] += ':';
  }
  std::string out;
  if (firstOnly) rows = std::min(rows, 1);
  size_t perRow = 2;
  for (int c = 0; c < columns; ++c) perRow += keys[c].size() + 16;
  out.reserve(perRow * static_cast<size_t>(rows) + 2);
  if (!firstOnly) out += '[';
  for (int row = 0; row < rows; ++row) {
    if (row) out += ',';
    out += '{';
    for (int c = 0; c < columns; ++c) {
      if (c) out += ',';
      out += keys[c];
      int length = PQgetlength(r, row, c);
      // Only an empty value can be NULL.
      if (length == 0 && PQgetisnull(r, row, c))
        out += "null";
      else
        appendJsonValue(out, types[c], {PQgetvalue(r, row, c), static_cast<size_t>(length)});
    }
    out += '}';
  }
  if (!firstOnly) out += ']';
  return out;
}

}  // namespace backend::rest
