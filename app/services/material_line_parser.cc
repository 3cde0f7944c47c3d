/*
 * Turns pasted text or CSV into material lines with a title, quantity, unit and price. parse tries
 * the CSV path when the file name or the text suggests it, and reads line by line when that path
 * yields nothing. For a line of text, readLine takes off the bullet, the price and the quantity in
 * turn, each step working on what the last one left. For CSV, RowReader hands rows to readCsv,
 * which reads them by named columns or collects them to guess the columns from their contents.
 * Merging duplicates is a separate step that parse does not run.
 */
#include "app/services/material_line_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <span>
#include <unordered_map>

#include "app/services/material_noise_words.h"
#include "app/utils/ecma_regex.h"
#include "app/utils/real_text.h"
#include "app/utils/string_key_table.h"
#include "app/utils/unicode_text.h"
#include "platform/csv/csv_reader.h"

namespace app {
namespace {

using Opt = std::optional<std::string>;

// Compiled on first use, shared by every caller (a search keeps its own match data).
const EcmaRegex& atPrice() {
  // "Stud @ 3.50 ea" gives 3.50; the dollar sign is optional because the "@" already marks a
  // price. Thousands commas do not fit here: "@ $1,250.00" is left to trailingPrice, which accepts
  // an "@" too.
  static const EcmaRegex r(R"(\s*@\s*\$?\s*(\d+(?:\.\d{1,2})?)\s*(?:ea\.?|each)?\s*$)",
                           {.ignoreCase = true});
  return r;
}
const EcmaRegex& trailingPrice() {
  // Without an "@" to rely on, the dollar sign is required, so a number at the end can still be a
  // quantity. The first form takes commas between groups of three digits, the second takes plain
  // digits such as 1250. A trailing "/box" or "each" is matched so that it goes away with the
  // price.
  static const EcmaRegex r(
      R"(\s*[-–—@]?\s*\$\s*(\d{1,3}(?:,\d{3})*(?:\.\d{1,2})?|\d+(?:\.\d{1,2})?)\s*(?:/\s*\w+|ea\.?|each)?\s*$)",
      {.ignoreCase = true});
  return r;
}
const EcmaRegex& parenQty() {
  static const EcmaRegex r(R"(^\(\s*(\d+(?:\.\d+)?)\s*\)\s*(.{2,})$)");
  return r;
}
const EcmaRegex& labelledQty() {
  static const EcmaRegex r(R"(^qty\.?\s*:?\s*(\d+(?:\.\d+)?)\s*[-–—:]?\s*(.{2,})$)",
                           {.ignoreCase = true});
  return r;
}
const EcmaRegex& leadingQty() {
  // White space is required after the number and its optional "x", so "2x4 stud" does not match.
  // "2 x 4 stud" does, which is why readLine also asks startsWithDimension.
  static const EcmaRegex r(R"(^(\d+(?:\.\d+)?)\s*(?:x|@)?\s+(.{2,})$)", {.ignoreCase = true});
  return r;
}
const EcmaRegex& trailingQty() {
  // The title is matched as short as possible, so a dash or "x" standing before the number goes to
  // the separator: "Screws - 12 boxes" gives "Screws", 12 and "boxes".
  static const EcmaRegex r(
      R"(^(.{2,}?)\s+(?:[-–—x×]\s+)?(\d+(?:\.\d+)?)\s*(ea|each|pc|pcs|piece|pieces|sheet|sheets|bag|bags|box|boxes|roll|rolls|bundle|bundles|gal|gallon|gallons|qt|lb|lbs|ft|feet|lf|sf|sqft|yd|yds|tube|tubes|case|cases|pair|pairs|set|sets|bd|bdl)?$)",
      {.ignoreCase = true});
  return r;
}
const EcmaRegex& bulletPattern() {
  // White space must follow the mark, so "3. Stud" loses its list number while "1.5 inch pipe"
  // keeps its size.
  static const EcmaRegex r(R"(^\s*(?:[-*•·▪o]|\d+[.)])\s+)");
  return r;
}
const EcmaRegex& spaceRun() {
  static const EcmaRegex r(R"(\s{2,})");
  return r;
}
const EcmaRegex& dimensionByX() {
  static const EcmaRegex r(R"(^\d+(?:\.\d+)?\s*[xX×]\s*\d)");
  return r;
}
const EcmaRegex& dimensionBySlash() {
  // Catches a spaced fraction: in "1 / 2 pipe" the leading 1 would otherwise pass for a quantity.
  static const EcmaRegex r(R"(^\d+\s*/\s*\d)");
  return r;
}
const EcmaRegex& leadingUnitWord() {
  static const EcmaRegex r(R"(^([A-Za-z]{1,6})\.?\s+(.{2,})$)");
  return r;
}
const EcmaRegex& leadingOf() {
  static const EcmaRegex r(R"(^of\s+)", {.ignoreCase = true});
  return r;
}
const EcmaRegex& moneyCell() {
  // The dollar sign is optional here, so a plain "12" matches as well; looksLikeMoney then asks
  // for a dollar sign or a point.
  static const EcmaRegex r(R"(^\$?\s*\d{1,3}(?:,\d{3})*(?:\.\d{1,2})?$)");
  return r;
}

const std::unordered_map<std::string, std::string>& unitSynonyms() {
  // Built on first use and kept until the process ends, so that references to it stay valid. The
  // keys are lower case, and callers lower-case a word before looking it up.
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string, std::string>();
    const std::pair<const char*, std::vector<const char*>> rows[] = {
        {"ea", {"ea", "each"}},
        {"pc", {"pc", "pcs", "piece", "pieces"}},
        {"sheet", {"sheet", "sheets"}},
        {"bag", {"bag", "bags"}},
        {"box", {"box", "boxes"}},
        {"roll", {"roll", "rolls"}},
        {"bundle", {"bundle", "bundles"}},
        {"gal", {"gal", "gallon", "gallons"}},
        {"qt", {"qt"}},
        {"lb", {"lb", "lbs"}},
        {"ft", {"ft", "feet"}},
        {"lf", {"lf"}},
        {"sf", {"sf", "sqft"}},
        {"yd", {"yd", "yds"}},
        {"tube", {"tube", "tubes"}},
        {"case", {"case", "cases"}},
        {"pair", {"pair", "pairs"}},
        {"set", {"set", "sets"}},
    };
    for (const auto& [canonical, forms] : rows)
      for (const char* form : forms) t->emplace(form, canonical);
    return t;
  }();
  return *table;
}

// One code point at i (advancing i); a malformed byte counts as one unit of its own.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte tell the length: 110 means two bytes, 1110 three, 11110 four;
  // a stray continuation byte gives 0. For the en dash, E2 80 93, the result is three bytes and
  // the code point 0x2013. The caller must pass an i inside the text.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    // Only the bad lead byte is skipped, so a good character right after it is still read.
    if ((cb & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  i += n;
  return c;
}

// The white space of the patterns' \s.
bool isPatternSpace(char32_t c) {
  return c == '\t' || c == '\n' || c == 0x0B || c == '\f' || c == '\r' || c == ' ' || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Separators around titles: white space, hyphen, en and em dash, ":", "," and ".".
bool isTitleEdge(char32_t c) {
  return isPatternSpace(c) || c == '-' || c == 0x2013 || c == 0x2014 || c == ':' || c == ',' ||
         c == '.';
}
// What may trail a line once its price is gone: also the middle dot and the bullet, no comma.
bool isLineTail(char32_t c) {
  return isPatternSpace(c) || c == '.' || c == 0xB7 || c == 0x2022 || c == '-' || c == 0x2013 ||
         c == 0x2014 || c == ':';
}

// Walked by hand rather than with a pattern: a search for a run at the end retries at every
// start, which grows with the square of a long run.
std::string_view stripTrailing(std::string_view s, bool (*in)(char32_t)) {
  // A single forward pass remembers where the latest run of matching characters began; it counts
  // only if the text ends inside it. In "Stud - " the run starts at byte 4, which leaves "Stud".
  std::size_t runStart = 0, i = 0;
  bool inRun = false;
  while (i < s.size()) {
    const std::size_t at = i;
    const bool member = in(nextCodePoint(s, i));
    if (member && !inRun) runStart = at;
    inRun = member;
  }
  return inRun ? s.substr(0, runStart) : s;
}
std::string_view stripLeading(std::string_view s, bool (*in)(char32_t)) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Reads ahead with a copy of the position, so the first character that is not stripped stays
    // in the result.
    std::size_t next = i;
    if (!in(nextCodePoint(s, next))) break;
    i = next;
  }
  return s.substr(i);
}

// Counts UTF-16 units: a code point above 0xFFFF takes two, and a malformed byte counts as one.
std::size_t utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) n += nextCodePoint(s, i) > 0xFFFF ? 2 : 1;
  return n;
}

std::string_view trimmedWalk(std::string_view s) {
  std::size_t b = 0;
  while (const std::size_t n = whiteSpaceLengthAt(s, b)) b += n;
  std::size_t e = s.size();
  while (e > b) {
    // Steps back over continuation bytes to the start of the last character, since white space can
    // be several bytes long. It is dropped only when it reaches exactly to the current end.
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const std::size_t n = whiteSpaceLengthAt(s, start);
    if (n == 0 || start + n != e) break;
    e = start;
  }
  return s.substr(b, e - b);
}
// The text without white space at either end, as trimText gives it, without a copy.
inline std::string_view trimmed(std::string_view s) {
  // Ends that are ASCII and not white space need no walk (most cells and lines).
  auto plain = [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x80 && c != ' ' && (c < 0x09 || c > 0x0D);
  };
  // A byte of 0x80 or more may belong to a wide space, so it sends the text to the full walk. The
  // result is a view into s and must not outlive it.
  if (s.empty() || (plain(s.front()) && plain(s.back()))) return s;
  return trimmedWalk(s);
}

std::string lower(std::string_view s) {
  return toLowerText(s);
}

bool isBlank(const Opt& s) {
  return !s || trimmed(*s).empty();
}

std::string replaceAll(const EcmaRegex& r, std::string_view text, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  // Only used with patterns that never match empty text.
  while (auto m = r.find(text, from)) {
    // An empty match would leave the position where it is and loop for ever; the rest of the text
    // is then copied unchanged.
    if (m->end == m->start) break;
    out.append(text.substr(from, m->start - from));
    out.append(with);
    from = m->end;
  }
  if (from < text.size()) out.append(text.substr(from));
  return out;
}

// Digits with at most one point (".5" and "5." read); anything else does not.
std::optional<double> readDecimal(std::string_view s) {
  bool point = false;
  std::int64_t digits = 0;
  std::size_t count = 0, fraction = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      // Stopping at 18 digits keeps the integer from overflowing. The count goes on, and a longer
      // number is converted from its text further down.
      if (count < 18) digits = digits * 10 + (c - '0');
      ++count;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // A lone "." or an empty text has no digit and is no number.
  if (count == 0) return std::nullopt;
  // Up to 15 digits are exact in a double, and so is 10^k: their quotient is the correctly
  // rounded value, as the general conversion gives it.
  static constexpr double kTens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // "12.50" gives the digits 1250 with two after the point, so 1250 / 100 = 12.5. The fraction is
  // never longer than the count, so the index stays within the table.
  if (count <= 15) return static_cast<double>(digits) / kTens[fraction];
  std::string padded;
  if (s.front() == '.') {
    padded = "0" + std::string(s);
    s = padded;
  }
  double value = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  if (res.ec != std::errc() && res.ec != std::errc::result_out_of_range) return std::nullopt;
  return value;
}

// Only for a group that took part in the match: it is dereferenced without a check.
double groupNumber(const EcmaRegex::Match& m, std::size_t g) {
  return readDecimal(*m.group(g)).value_or(0);
}

bool hasAsciiLetter(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Decides what cannot be a material: at most one character, a line starting with a noise word, or
// text without an ASCII letter, such as "12 - 34". readLine asks again after each cut, because
// removing a price or a quantity can leave such a remainder.
bool isNoiseLine(std::string_view text) {
  const std::string_view t = trimmed(text);
  if (t.size() <= 4 && utf16Length(t) <= 1) return true;  // one character takes at most 4 bytes
  if (startsWithNoiseWord(t)) return true;
  // Digits, spaces and - / . : # ( ) alone hold no letter either.
  return !hasAsciiLetter(t);
}

// Digits with at most one point or comma between them: "12", "3.5" and "3,5" pass, while ".5",
// "5." and "1,250.00" do not.
bool isBareNumber(std::string_view s) {
  const std::string_view t = trimmed(s);
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i == t.size()) return true;
  if (t[i] != '.' && t[i] != ',') return false;
  ++i;
  return digits() && i == t.size();
}

bool startsWithDimension(std::string_view s) {
  return dimensionByX().contains(s) || dimensionBySlash().contains(s);
}

Opt normalizeUnit(const Opt& unit) {
  if (isBlank(unit)) return std::nullopt;
  std::string u = lower(trimText(*unit));
  const auto& table = unitSynonyms();
  // Known forms become one spelling, "Boxes" to "box"; a word that is not in the table comes back
  // in lower case.
  if (auto it = table.find(u); it != table.end()) return it->second;
  return u;
}

struct TitleAndUnit {
  std::string title;
  Opt unit;
};

// Takes the unit off the text that follows a leading quantity: "boxes of drywall screws" gives
// "box" and "drywall screws". A first word that is not a known unit belongs to the title, and the
// text comes back whole with no unit.
TitleAndUnit splitLeadingUnit(const std::string& rest) {
  if (auto m = leadingUnitWord().find(rest)) {
    const auto& table = unitSynonyms();
    if (auto it = table.find(lower(*m->group(1))); it != table.end()) {
      const std::string& after = *m->group(2);
      std::string title = after;
      if (auto of = leadingOf().find(after)) title = after.substr(of->end);
      title = trimText(title);
      // If nothing is left after dropping "of", the title goes back to the text that still has it.
      if (title.empty()) title = trimText(after);
      return {title, it->second};
    }
  }
  return {rest, std::nullopt};
}

std::string stripBullet(std::string_view line) {
  std::string s(line);
  // One mark is removed, not a series of them. Runs of white space shrink to one space afterwards,
  // so the patterns in readLine see even spacing.
  if (auto m = bulletPattern().find(s)) s.erase(0, m->end);
  return trimText(replaceAll(spaceRun(), s, " "));
}

// Meaningful lines of a text, at most `limit` of them.
std::vector<std::string> meaningfulLines(std::string_view text, std::size_t limit = SIZE_MAX) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size() && out.size() < limit) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    std::string line(trimmed(text.substr(start, end - start)));
    // Blank lines do not count towards the limit, so a caller asking for one line gets the first
    // that has text.
    if (!line.empty()) out.push_back(std::move(line));
    if (end >= text.size()) break;
    // "\r\n" is one break; a lone "\r" or "\n" is one too.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return out;
}

// A doubled quote inside a quoted cell flips the state twice and so changes nothing. The line
// "Caulk, white",2 with its first cell quoted has one comma outside the quotes.
std::size_t countOutsideQuotes(std::string_view line, char delimiter) {
  bool quoted = false;
  std::size_t n = 0;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == delimiter && !quoted) {
      ++n;
    }
  }
  return n;
}

constexpr char kDelimiters[] = {',', '\t', ';'};

char bestDelimiter(std::string_view text) {
  const auto first = meaningfulLines(text, 1);
  if (first.empty()) return ',';
  char best = ',';
  std::size_t bestCount = 0;
  for (char d : kDelimiters) {
    const std::size_t n = countOutsideQuotes(first[0], d);
    // Only a higher count replaces the choice, so a tie goes to the delimiter listed first, and a
    // line with none of them is read as comma-separated.
    if (n > bestCount) {
      best = d;
      bestCount = n;
    }
  }
  return best;
}

std::string normalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Finds the column for one field. The headers must already be trimmed and in lower case, as the
// aliases are. A column once found is marked in `taken`, so that a later field cannot claim it
// again.
std::optional<std::size_t> column(const std::vector<std::string>& headers,
                                  std::initializer_list<const char*> aliases,
                                  std::vector<bool>& taken) {
  auto take = [&](std::size_t i) {
    taken[i] = true;
    return std::optional<std::size_t>(i);
  };
  // Exact names are tried for all aliases before any partial one, and the order of the aliases
  // outweighs that of the columns. With the headers "item" and "description", the description
  // field takes the second, as its alias comes first.
  for (std::string_view alias : aliases)
    for (std::size_t i = 0; i < headers.size(); ++i)
      if (!taken[i] && headers[i] == alias) return take(i);
  // The partial pass accepts decorated headers: "unit price ($)" contains "unit price".
  for (std::string_view alias : aliases)
    for (std::size_t i = 0; i < headers.size(); ++i)
      if (!taken[i] && !headers[i].empty() && headers[i].find(alias) != std::string::npos)
        return take(i);
  return std::nullopt;
}

std::optional<double> parseMoney(std::string_view s) {
  const std::string_view t = trimmed(s);
  if (t.empty()) return std::nullopt;
  // A leading minus or enclosing parentheses mean a negative amount. The sign is read here because
  // the copy below keeps only digits and points: "($12.50)" becomes 12.50 and then -12.5.
  const bool negative = t.front() == '-' || (t.front() == '(' && t.back() == ')');
  // The digits and points, kept on the stack for a cell of usual length.
  char small[32];
  std::string large;
  char* kept = small;
  if (t.size() > sizeof small) {
    large.resize(t.size());
    kept = large.data();
  }
  std::size_t n = 0;
  for (char c : t)
    if ((c >= '0' && c <= '9') || c == '.') kept[n++] = c;
  if (n == 0) return std::nullopt;
  // Two points, as in "1.2.3", make the cell unreadable rather than a wrong amount.
  const auto value = readDecimal(std::string_view(kept, n));
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

// A whole number and a fraction ("1 1/2", "2 3/4 boxes"), which dropping the space would read as
// 11/2 or 23/4.
std::optional<double> mixedNumber(std::string_view t) {
  // Traced for "2 3/4 boxes": whole 2, a space, numerator 3, the slash, denominator 4, so 2.75.
  // Spaces around the slash are allowed, but the one after the whole number is required, so a
  // plain "3/4" is not read here.
  std::size_t i = 0;
  auto number = [&]() -> std::optional<double> {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == from) return std::nullopt;
    return readDecimal(t.substr(from, i - from));
  };
  auto spaces = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] == ' ') ++i;
    return i > from;
  };
  const auto whole = number();
  if (!whole || !spaces()) return std::nullopt;
  const auto numerator = number();
  spaces();
  if (!numerator || i >= t.size() || t[i] != '/') return std::nullopt;
  ++i;
  spaces();
  const auto denominator = number();
  if (!denominator || *denominator == 0) return std::nullopt;
  // Another point or slash right after the denominator, as in "1 1/2/3", means that this was no
  // simple fraction.
  if (i < t.size() && (t[i] == '.' || t[i] == '/')) return std::nullopt;
  return *whole + *numerator / *denominator;
}

std::optional<double> parseQuantity(std::string_view s) {
  const std::string_view t = trimmed(s);
  if (t.empty()) return std::nullopt;
  // Digits and points alone (most cells) read as they stand: no whole number before a fraction,
  // nothing to leave out.
  if (std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
    return readDecimal(t);
  // This has to come before the characters are filtered, since the space between the whole number
  // and the fraction is lost there.
  if (const auto mixed = mixedNumber(t)) return mixed;
  std::string kept;
  for (char c : t)
    if ((c >= '0' && c <= '9') || c == '.' || c == '/') kept.push_back(c);
  if (kept.empty()) return std::nullopt;
  const std::size_t slash = kept.find('/');
  // A fraction needs one slash with digits on both sides and no point: "3/4" gives 0.75.
  if (slash != std::string::npos && slash > 0 && slash + 1 < kept.size() &&
      kept.find_first_not_of("0123456789/") == std::string::npos &&
      kept.find('/', slash + 1) == std::string::npos) {
    const auto numerator = readDecimal(kept.substr(0, slash));
    const auto denominator = readDecimal(kept.substr(slash + 1));
    if (numerator && denominator && *denominator != 0) return *numerator / *denominator;
  }
  // Any other slash is only punctuation: "12 pcs/box" leaves "12/", which reads as 12.
  std::erase(kept, '/');
  return readDecimal(kept);
}

bool looksLikeMoney(std::string_view s) {
  const std::string_view t = trimmed(s);
  if (t.empty() || !moneyCell().contains(t)) return false;
  // A plain "12" could be a count, so a column of such cells is not taken for prices.
  return t.find('$') != std::string::npos || t.find('.') != std::string::npos;
}

// One row's cells; valid while the reader is on that row.
using Cells = std::span<const std::string_view>;

// A row's cells joined with ", ", trimmed.
template <typename Row>
std::string joinedRow(const Row& row) {
  std::size_t size = 0;
  for (const auto& cell : row) size += cell.size() + 2;
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += ", ";
    out += row[i];
  }
  const std::string_view t = trimmed(out);
  return t.size() == out.size() ? out : std::string(t);
}

template <typename Row>
std::string_view cellView(const Row& row, std::optional<std::size_t> col) {
  if (!col || *col >= row.size()) return {};
  return trimmed(row[*col]);
}
template <typename Row>
std::string cellOf(const Row& row, std::optional<std::size_t> col) {
  return std::string(cellView(row, col));
}

// Guesses the columns from their contents: the first column of bare numbers is the quantity, the
// first other one that looks like money is the price, and the widest of the rest is the
// description. Rows may differ in length; a missing cell is passed over.
std::vector<MaterialLine> parseHeaderlessCsv(const std::vector<csv::Record>& rows) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  // With a single column there is nothing to tell apart; the empty result lets parse read the text
  // line by line.
  if (width < 2) return {};
  std::optional<std::size_t> qtyCol, priceCol, descCol;
  long long best = -1;
  for (std::size_t col = 0; col < width; ++col) {
    std::vector<std::string> values;
    for (const auto& row : rows) {
      if (col >= row.size()) continue;
      std::string v(trimmed(row[col]));
      if (!v.empty()) values.push_back(std::move(v));
    }
    // The checks below hold trivially for an empty list, so a blank column would otherwise be
    // taken as the quantity.
    if (values.empty()) continue;
    // Tested before money, so for the columns "12" and "4.50" the first is the quantity and the
    // second, with that place filled, the price.
    if (!qtyCol && std::all_of(values.begin(), values.end(), isBareNumber)) {
      qtyCol = col;
      continue;
    }
    if (!priceCol && std::all_of(values.begin(), values.end(),
                                 [](const std::string& v) { return looksLikeMoney(v); })) {
      priceCol = col;
      continue;
    }
    std::size_t total = 0;
    for (const auto& v : values) total += utf16Length(v);
    const auto average = static_cast<long long>(total / values.size());
    // Only a longer average replaces the choice, so the leftmost of equally wide columns stays.
    if (average > best) {
      best = average;
      descCol = col;
    }
  }
  if (!descCol) return {};
  std::vector<MaterialLine> out;
  for (const auto& row : rows) {
    std::string title = cellOf(row, descCol);
    if (title.empty() || isNoiseLine(title)) continue;
    MaterialLine line;
    line.title = std::move(title);
    // Without a quantity column the cell reads as empty and the quantity is 1.
    line.quantity = parseQuantity(cellOf(row, qtyCol)).value_or(1);
    line.unitPrice = parseMoney(cellOf(row, priceCol));
    line.rawText = joinedRow(row);
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace

namespace {

// Traced for "- 12 boxes of drywall screws @ $8.50 ea": the bullet goes, the price 8.5 is cut off
// with its "@", the leading 12 becomes the quantity, and "boxes of" gives the unit "box", leaving
// the title "drywall screws".
std::optional<MaterialLine> readLine(std::string_view input) {
  const std::string raw = trimText(input);
  std::string text = stripBullet(raw);
  if (text.empty() || isNoiseLine(text)) return std::nullopt;

  std::optional<double> unitPrice;
  // The price is removed before the quantity is sought, because trailingQty expects its number at
  // the very end of the text.
  if (auto m = atPrice().find(text)) {
    unitPrice = readDecimal(*m->group(1));
    text = trimText(std::string_view(text).substr(0, m->start));
  } else if (auto m = trailingPrice().find(text)) {
    std::string amount = *m->group(1);
    // readDecimal refuses commas, so "1,250.00" is made "1250.00" first.
    std::erase(amount, ',');
    unitPrice = readDecimal(amount);
    text = trimText(std::string_view(text).substr(0, m->start));
  }

  text = trimText(stripTrailing(text, isLineTail));
  if (text.empty() || isNoiseLine(text)) return std::nullopt;

  double quantity = 1;
  Opt unit;
  std::string rest;
  // The more explicit forms come first: a number in parentheses, then one labelled "qty", then a
  // leading one, and a trailing one last. The first that fits decides, and only the last two yield
  // a unit.
  if (auto m = parenQty().find(text)) {
    quantity = groupNumber(*m, 1);
    rest = trimText(*m->group(2));
  } else if (auto m = labelledQty().find(text)) {
    quantity = groupNumber(*m, 1);
    rest = trimText(*m->group(2));
  } else if (auto lead = leadingQty().find(text); lead && !startsWithDimension(text)) {
    quantity = groupNumber(*lead, 1);
    auto split = splitLeadingUnit(trimText(*lead->group(2)));
    rest = std::move(split.title);
    unit = std::move(split.unit);
  } else {
    // "2x4 stud - 12 pcs" arrives here, as its leading 2 is no quantity, and gives "2x4 stud", 12
    // and "pc". A head that is itself a bare number is no title, so the whole text is kept then.
    const auto m = trailingQty().find(text);
    const std::string head = m ? trimText(*m->group(1)) : std::string();
    if (m && !head.empty() && !isBareNumber(head)) {
      rest = head;
      quantity = groupNumber(*m, 2);
      unit = normalizeUnit(m->group(3));
    } else {
      rest = text;
    }
  }

  std::string title = trimText(stripTrailing(stripLeading(rest, isTitleEdge), isTitleEdge));
  if (title.empty() || isBareNumber(title) || isNoiseLine(title)) return std::nullopt;
  // A quantity of zero becomes 1, so a line read from text has a positive quantity.
  if (!(quantity > 0)) quantity = 1;

  MaterialLine line;
  line.title = std::move(title);
  line.quantity = quantity;
  line.unit = std::move(unit);
  line.unitPrice = unitPrice;
  line.rawText = raw;
  return line;
}

// Positions in the header row; an unset one means that there is no such column. named() tests for
// presence, so position 0 counts. A price or a store alone does not make the first row a header.
struct HeaderColumns {
  std::optional<std::size_t> description, quantity, part, price, total, unit, store;
  bool named() const { return description || part || quantity; }
};

// The order of the calls is a priority, since each column can be taken once. The price is sought
// before the unit: otherwise, without a column called "unit", the partial match on "unit" would
// claim "unit price".
HeaderColumns headerColumns(Cells first) {
  std::vector<std::string> headers;
  for (const auto& cell : first) headers.push_back(trimText(lower(cell)));
  std::vector<bool> taken(headers.size(), false);
  HeaderColumns c;
  c.description = column(headers,
                         {"description", "item", "material", "product", "name", "part name",
                          "what to buy", "title", "line item", "item description", "materials"},
                         taken);
  c.quantity = column(
      headers,
      {"quantity", "qty", "count", "pieces", "pcs", "amount", "needed", "order qty", "qty needed"},
      taken);
  c.part = column(
      headers,
      {"part number", "partnumber", "part no", "part #", "part", "sku", "item number", "item no",
       "item #", "model", "mfg part number", "manufacturer part number", "catalog", "upc"},
      taken);
  c.price = column(headers,
                   {"unit price", "unitprice", "price each", "each", "unit cost", "price", "cost",
                    "estimate", "estimated cost", "est cost", "est", "rate"},
                   taken);
  c.total = column(headers,
                   {"total", "line total", "extended", "ext price", "extended price", "amount due",
                    "total cost", "subtotal"},
                   taken);
  c.unit = column(headers, {"unit", "uom", "units", "measure", "unit of measure"}, taken);
  c.store = column(headers,
                   {"store", "vendor", "supplier", "source", "where", "seller", "merchant"}, taken);
  return c;
}

// The row's line added to `out`, built in place; `joined`: the row's cells joined with ", ".
void addHeaderRow(Cells row, std::string_view joined, const HeaderColumns& c,
                  std::vector<MaterialLine>& out) {
  // These are views into the reader's joined text, which the next row overwrites; what the line
  // keeps is copied below.
  const std::string_view description = cellView(row, c.description);
  const std::string_view part = cellView(row, c.part);
  if (description.empty() && part.empty()) return;
  if (isNoiseLine(description.empty() ? part : description)) return;
  MaterialLine& line = out.emplace_back();
  line.quantity = parseQuantity(cellView(row, c.quantity)).value_or(1);
  line.unitPrice = parseMoney(cellView(row, c.price));
  // Without a unit price the total is divided: 45 for a quantity of 10 gives 4.5. The quantity
  // cell may read as 0, hence the check before dividing.
  if (!line.unitPrice && c.total && line.quantity > 0) {
    if (const auto total = parseMoney(cellView(row, c.total)))
      line.unitPrice = *total / line.quantity;
  }
  // Built in place: a cell made an optional first was a copy and a move each.
  if (const auto unit = cellView(row, c.unit); !unit.empty()) line.unit.emplace(unit);
  if (const auto store = cellView(row, c.store); !store.empty()) line.store.emplace(store);
  line.rawText.emplace(trimmed(joined));
  // A row with only a part number uses it as the title too, so the title is not empty.
  line.title.assign(description.empty() ? part : description);
  if (!part.empty()) line.partNumber.emplace(part);
}

// Rows handed on one at a time as the reader goes, blank ones left out, with the row's cells
// joined by ", ": the cells are kept in that one joined text, reused from row to row.
template <typename OnRow>
class RowReader : public csv::RecordSink {
 public:
  explicit RowReader(OnRow onRow) : onRow_(std::move(onRow)) {}

  void cell(std::string_view text) override {
    // Tests the list of cells, not the joined text, so an empty first cell still gets its
    // separator.
    if (!spans_.empty()) joined_ += ", ";
    // Offsets are stored instead of views because appending may move the joined text. The views
    // are made in endRecord, once the row is complete.
    spans_.emplace_back(joined_.size(), text.size());
    joined_.append(text);
  }
  void endRecord() override {
    views_.clear();
    for (const auto& [at, size] : spans_) views_.push_back(std::string_view(joined_).substr(at, size));
    const Cells row(views_);
    if (std::any_of(row.begin(), row.end(),
                    [](std::string_view cell) { return !trimmed(cell).empty(); }))
      onRow_(row, std::string_view(joined_));
    // Cleared after blank rows too, or their separators would run into the next row. The row and
    // the joined text are valid only during the onRow_ call.
    spans_.clear();
    joined_.clear();
  }

 private:
  OnRow onRow_;
  std::string joined_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  std::vector<std::string_view> views_;
};

// The first row names the columns when it names a description, part number or quantity;
// otherwise every row is data, read once all are in.
std::vector<MaterialLine> readCsv(std::string_view text) {
  // Declared outside the branch because `text` may point into it for the rest of the function; the
  // copy is made only when there is a "\r".
  std::string normalized;
  if (text.find('\r') != std::string_view::npos) {
    normalized = normalizeLineEnds(text);
    text = normalized;
  }
  csv::ReadOptions options;
  options.separator = bestDelimiter(text);
  std::optional<HeaderColumns> columns;
  std::vector<csv::Record> unnamed;
  std::vector<MaterialLine> out;
  // About one line per row: growing by doubling moved every line several times. Capped, so that
  // a text of blank lines reserves no more than a real take-off.
  out.reserve(std::min<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1, 20000));
  RowReader reader([&](Cells row, std::string_view joined) {
    // The first row that is not blank decides. If it names no columns it is not skipped as a
    // header but goes on to the branch below as data.
    if (!columns) {
      columns = headerColumns(row);
      if (columns->named()) return;
    }
    if (!columns->named()) {
      // The cells are copied, since the row's views end with this call while the guess needs the
      // rows together.
      unnamed.emplace_back(row.begin(), row.end());
    } else {
      addHeaderRow(row, joined, *columns, out);
    }
  });
  csv::readRecords(text, options, reader);
  // `columns` is still unset when there was no row with text; the result is then the empty `out`.
  if (columns && !columns->named()) return parseHeaderlessCsv(unnamed);
  return out;
}

}  // namespace

std::string MaterialLine::displayLine() const {
  std::string out = editableNumberText(quantity);
  if (!isBlank(unit)) out += " " + trimText(*unit);
  out += " " + title;
  if (!isBlank(store)) out += " (" + trimText(*store) + ")";
  return trimText(out);
}

std::string MaterialLine::toString() const {
  return "MaterialLine(" + displayLine() + " @ " + (unitPrice ? realToText(*unitPrice) : "null") +
         ")";
}

std::vector<MaterialLine> MaterialLineParser::parse(std::string_view text,
                                                    std::string_view fileName) {
  // No list holds NUL characters; a binary file picked by mistake would give thousands of
  // nonsense materials.
  if (text.find('\0') != std::string_view::npos) return {};
  // Only the ending of the name matters, in upper or lower case. Such a file is tried as CSV even
  // if its text does not look like it.
  const std::string name = lower(fileName);
  const bool csvName = name.ends_with(".csv") || name.ends_with(".tsv");
  if (csvName || looksLikeCsv(text)) {
    auto lines = parseCsv(text);
    if (!lines.empty()) return lines;
  }
  return parseText(text);
}

std::vector<MaterialLine> MaterialLineParser::parseText(std::string_view text) {
  std::vector<MaterialLine> out;
  for (const std::string& line : meaningfulLines(text))
    if (auto parsed = parseLine(line)) out.push_back(std::move(*parsed));
  return out;
}

std::optional<MaterialLine> MaterialLineParser::parseLine(std::string_view input) {
  try {
    return readLine(input);
  } catch (const std::exception&) {
    return std::nullopt;  // the patterns gave up (a line of megabytes): no material
  }
}

// Looks at up to eight lines with text: they pass if, for one delimiter, they all have the same
// number outside quotes. "Stud,12" over "Screw,3" passes with one comma each.
bool MaterialLineParser::looksLikeCsv(std::string_view text) {
  const auto lines = meaningfulLines(text, 8);
  if (lines.size() < 2) return false;
  for (char d : kDelimiters) {
    const std::size_t first = countOutsideQuotes(lines[0], d);
    // Lines without the delimiter would all agree on zero, and plain text would pass for CSV.
    if (first == 0) continue;
    if (std::all_of(lines.begin(), lines.end(),
                    [&](const std::string& l) { return countOutsideQuotes(l, d) == first; }))
      return true;
  }
  return false;
}

std::vector<MaterialLine> MaterialLineParser::parseCsv(std::string_view text) {
  try {
    return readCsv(text);
  } catch (const std::exception&) {
    return {};  // as unreadable CSV: the text path reads it
  }
}

// Lines that share part number, title and unit, ignoring case and outer white space, become one at
// the place of the first. Units are compared as written, so "box" and "boxes" stay apart.
std::vector<MaterialLine> MaterialLineParser::merge(std::vector<MaterialLine> lines) {
  // One buffer for every line's key; the table keeps its own copy of new ones.
  std::string key;
  auto keyOf = [&key](const MaterialLine& l) {
    key.clear();
    auto add = [&key](std::string_view part) {
      part = trimmed(part);
      const std::size_t at = key.size();
      key.resize(at + part.size());
      char* out = key.data() + at;
      // Collects the bits of the bytes while lower-casing the ASCII letters, so one pass also
      // tells whether the part was pure ASCII. If it was not, that piece of the key is thrown away
      // and made again with toLowerText.
      unsigned char high = 0;
      for (char c : part) {
        high |= static_cast<unsigned char>(c);
        *out++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      }
      if (high >= 0x80) {
        key.resize(at);
        key += toLowerText(part);
      }
    };
    add(l.partNumber ? std::string_view(*l.partNumber) : std::string_view());
    // The bar is added even after a missing part number, so a number "a" without a title does not
    // share a key with a title "a" without a number.
    key += '|';
    add(l.title);
    key += '|';
    add(l.unit ? std::string_view(*l.unit) : std::string_view());
    // The view is good only until the next call, which rewrites the buffer.
    return std::string_view(key);
  };
  // Kept lines move forward within the same vector: a second one would be another pass over a
  // few hundred bytes per line.
  std::size_t keyBytes = 0;
  for (const MaterialLine& l : lines)
    keyBytes += l.title.size() + (l.partNumber ? l.partNumber->size() : 0) + 2;
  StringKeyTable<std::size_t> seen(lines.size(), keyBytes);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    MaterialLine& line = lines[i];
    // The stored value is the line's place among the kept ones, not its old index i, because
    // lines[at] below is read after the move forward.
    auto [at, fresh] = seen.emplace(keyOf(line), kept);
    if (fresh) {
      // Skipped while nothing has been dropped, so that a line is not moved onto itself. As kept
      // never passes i, a line still to be read is not overwritten.
      if (i != kept) lines[kept] = std::move(line);
      ++kept;
      continue;
    }
    MaterialLine& first = lines[at];
    // Quantities add up, 4 and 6 to 10, while the price and the store come from the earliest line
    // that has one. Title and raw text stay those of the first line.
    first.quantity += line.quantity;
    if (!first.unitPrice) first.unitPrice = line.unitPrice;
    if (!first.store) first.store = std::move(line.store);
  }
  // What remains past the kept lines are duplicates and lines already moved from.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kept), lines.end());
  return lines;
}

}  // namespace app
