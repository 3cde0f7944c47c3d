/*
 * Turns part fields and typed queries into comparable text and grades how well they match.
 * normalize is the base: compact, tokens and score build on its output, so case and spacing no
 * longer matter by the time anything is compared. score keeps the highest grade that a single test
 * earns instead of adding grades up, then may add a small digit bonus. No state is kept between
 * calls.
 */
#include "app/backend/sqlite/part_search.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cctype>

namespace app {

namespace {

// Knows lower case only, so callers must pass normalised text; bytes of non-ASCII characters fail
// the test too.
bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool PartSearch::isBlank(std::string_view text) {
  return normalize(std::string(text)).empty();
}

namespace {

// The same result as the ICU path for plain ASCII, which most part data is, without converting to
// UTF-16 and back: every candidate of a duplicate check is normalised field by field.
bool normalizeAscii(const std::string& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  bool pendingSpace = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return false;
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      // Whitespace is remembered, not written: a leading run is forgotten because out is still
      // empty, and a trailing run has no later character to bring it out.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return true;
}

}  // namespace

std::string PartSearch::normalize(const std::optional<std::string>& text) {
  if (!text || text->empty()) return "";
  if (std::string ascii; normalizeAscii(*text, ascii)) return ascii;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(*text);
  // The root locale keeps the result independent of the device language; Turkish rules, for one,
  // would lower "I" to a dotless letter and disagree with the ASCII path.
  u.toLower(icu::Locale::getRoot());
  icu::UnicodeString out;
  bool pendingSpace = false;
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    // Advances one or two UTF-16 units, so a surrogate pair is read as one character.
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c)) {
      pendingSpace = !out.isEmpty();
      continue;
    }
    if (pendingSpace) out.append(UChar32(' '));
    pendingSpace = false;
    out.append(c);
  }
  std::string result;
  out.toUTF8String(result);
  return result;
}

std::string PartSearch::compact(const std::optional<std::string>& text) {
  std::string n = normalize(text);
  std::string out;
  for (char c : n)
    if (isAsciiAlnum(c)) out += c;
  return out;
}

std::vector<std::string> PartSearch::tokens(const std::optional<std::string>& text) {
  std::string n = normalize(text);
  std::vector<std::string> out;
  std::string piece;
  auto flush = [&] {
    // Single characters are dropped, as they would match almost any part.
    if (piece.size() >= 2) out.push_back(piece);
    piece.clear();
  };
  for (char c : n) {
    if (isAsciiAlnum(c)) {
      piece += c;
    } else {
      flush();
    }
  }
  flush();
  return out;
}

std::vector<std::string> PartSearch::barcodeVariants(std::string_view text) {
  std::string t(text);
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  t.erase(t.begin(), std::find_if(t.begin(), t.end(), notSpace));
  t.erase(std::find_if(t.rbegin(), t.rend(), notSpace).base(), t.end());
  std::vector<std::string> out;
  if (t.empty()) return out;
  // Drops empty and repeated forms, so the list stays unique and in order of discovery, with the
  // trimmed text first.
  auto add = [&](std::string v) {
    if (v.empty() || std::find(out.begin(), out.end(), v) != out.end()) return;
    out.push_back(std::move(v));
  };
  add(t);
  add(normalize(t));
  std::string d;
  for (char c : t)
    if (isDigit(c)) d += c;
  if (!d.empty()) {
    add(d);
    // A 12-digit code and the same code with a leading zero are treated as one, in both
    // directions.
    if (d.size() == 12) add("0" + d);
    if (d.size() == 13 && d[0] == '0') add(d.substr(1));
    if (d.size() >= 9 && d[0] == '0') {
      auto firstNonZero = d.find_first_not_of('0');
      // An all-zero code has nothing left after stripping; the empty string is then refused by
      // add.
      add(firstNonZero == std::string::npos ? std::string() : d.substr(firstNonZero));
    }
  }
  return out;
}

std::string PartSearch::escapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass, so a backslash added here is not escaped again.
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

std::string likeContains(std::string_view text) {
  return "%" + PartSearch::escapeLike(text) + "%";
}

int PartSearch::score(const std::optional<std::string>& description,
                      const std::optional<std::string>& manufacturerPartNumber,
                      const std::optional<std::string>& partNumber, std::string_view query,
                      const PartSearchFields& more) {
  const std::string q = normalize(std::string(query));
  if (q.empty()) return 1;
  const std::string c = compact(q);
  const auto words = tokens(q);
  const auto variants = barcodeVariants(query);
  const std::string nPN = normalize(partNumber), nMfg = normalize(manufacturerPartNumber),
                    nDesc = normalize(description), nBar = normalize(more.barcode),
                    nType = normalize(more.partType), nNotes = normalize(more.notes);
  const std::string cPN = compact(nPN), cMfg = compact(nMfg), cBar = compact(nBar);

  int s = 0;
  auto raise = [&s](bool holds, int value) {
    if (holds && value > s) s = value;
  };
  for (const auto& v : variants) {
    const std::string nv = normalize(v), cv = compact(v);
    raise(!nBar.empty() && (nBar == nv || cBar == cv), 1000);
    raise(!nPN.empty() && (nPN == nv || cPN == cv), 950);
    raise(!nMfg.empty() && (nMfg == nv || cMfg == cv), 920);
  }
  // A query such as "--" compacts to nothing, which would equal the empty compact barcode of a
  // part that has none.
  if (!c.empty()) {
    // One or two characters are too common inside codes for prefix and substring tests.
    const bool long3 = c.size() >= 3;
    raise(cBar == c, 1000);
    raise(cPN == c, 950);
    raise(cMfg == c, 920);
    raise(long3 && startsWith(cPN, c), 850);
    raise(long3 && startsWith(cMfg, c), 820);
    raise(long3 && contains(cPN, c), 700);
    raise(long3 && contains(cMfg, c), 680);
  }
  raise(nBar == q, 1000);
  raise(nPN == q, 950);
  raise(nMfg == q, 920);
  raise(startsWith(nPN, q), 800);
  raise(startsWith(nMfg, q), 780);
  raise(nDesc == q, 750);
  raise(startsWith(nDesc, q), 650);
  raise(contains(nPN, q), 600);
  raise(contains(nMfg, q), 580);
  raise(contains(nBar, q), 560);
  raise(contains(nDesc, q), 500);
  raise(contains(nType, q), 350);
  raise(contains(nNotes, q), 250);
  if (words.size() >= 2) {
    // The joining spaces stop a word from matching across the end of one field and the start of
    // the next.
    const std::string haystack = nPN + " " + nMfg + " " + nDesc + " " + nType;
    std::size_t found = 0;
    for (const auto& w : words)
      if (contains(haystack, w)) ++found;
    if (found == words.size()) {
      raise(true, 720);
    } else if (found > 0) {
      // Multiplies before the integer division; two of three words give 400 + 240 / 3 = 480.
      raise(true, 400 + static_cast<int>(120 * found / words.size()));
    }
  }
  const bool hasDigit = std::any_of(q.begin(), q.end(), isDigit);
  // Needs an earlier match: "12" lies inside the compact form of "A1-2B", but that alone leaves
  // the score at 0.
  if (hasDigit && s > 0 && (contains(cPN, c) || contains(cBar, c))) s += 15;
  return s;
}

}  // namespace app
