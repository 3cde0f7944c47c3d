/*
 * Splits location text into path and query, and converts between raw text and percent-encoded
 * text. Location keeps both parts encoded; decoding happens when queryParameters is called, after
 * the separators have been found. buildQuery goes the other way, encoding each name and value
 * before joining them.
 */
#include "engine/router/location.h"

namespace ui {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string encode(std::string_view text, const char* blank) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // The unsigned cast keeps bytes above 127 positive, so the shift gives a valid index: 0xC3
    // gives 12 and 3, written "%C3".
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += blank;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Location Location::parse(std::string_view text) {
  // The fragment is cut first, so a "?" inside it starts no query: "/help#a?b" has path "/help"
  // and an empty query.
  if (auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  Location loc;
  std::string_view path = text;
  if (auto q = text.find('?'); q != std::string_view::npos) {
    path = text.substr(0, q);
    loc.query = std::string(text.substr(q + 1));
  }
  loc.path = std::string(path);
  // The leading slash is added before trailing ones are stripped, and stripping stops at one
  // character, so "" and "//" both end as "/".
  if (loc.path.empty() || loc.path.front() != '/') loc.path.insert(loc.path.begin(), '/');
  while (loc.path.size() > 1 && loc.path.back() == '/') loc.path.pop_back();
  return loc;
}

std::string Location::text() const {
  return query.empty() ? path : path + "?" + query;
}

std::map<std::string, std::string> Location::queryParameters() const {
  std::map<std::string, std::string> out;
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    // Splits at the first "=" of the still-encoded piece, so an encoded "%26" or "%3D" stays
    // inside its value and later "=" signs belong to the value.
    auto eq = piece.find('=');
    if (eq == 0) continue;  // no name
    if (eq == std::string_view::npos) {
      out[decodeQueryComponent(piece)] = "";
    } else {
      out[decodeQueryComponent(piece.substr(0, eq))] = decodeQueryComponent(piece.substr(eq + 1));
    }
  }
  return out;
}

std::string encodeQueryComponent(std::string_view text) {
  return encode(text, "+");
}
std::string encodePathComponent(std::string_view text) {
  return encode(text, "%20");
}

// Works in a single pass and doesn't decode its own output: "%2541" becomes "%41", not "A".
std::string decodePercent(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        // Skips the plus handling below, so "%2B" yields a real "+" even when plusIsBlank is set.
        continue;
      }
    }
    out += (plusIsBlank && c == '+') ? ' ' : c;
  }
  return out;
}

std::string buildQuery(const QueryParams& params) {
  std::string out;
  for (const auto& [name, value] : params) {
    if (!value) continue;
    // Tests the output, not the position, so a skipped first entry leaves no leading "&". A
    // present but empty value is still written, as "name=".
    if (!out.empty()) out += '&';
    out += encodeQueryComponent(name);
    out += '=';
    out += encodeQueryComponent(*value);
  }
  return out;
}

}  // namespace ui
