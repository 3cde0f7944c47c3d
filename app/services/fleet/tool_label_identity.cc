/*
 * Turns the text read off a tool's label into separate fields by putting each line through a chain
 * of tests. parse() cuts the text into lines and feeds them in order to one Reading, whose take()
 * tries noise, then labelled fields, then a leading known brand, and last the shape of the bare
 * line. A single field keeps its first value, while name lines pile up and the first two become
 * the name. The patterns and the brand table are built on first use and then shared read-only.
 * suggestedName() later builds one display name from the finished fields.
 */
#include "app/services/fleet/tool_label_identity.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/utils/text_format.h"
#include "base/time.h"

namespace app {
namespace {

// ICU, not std::regex: its backtracking overflows the stack on long recognised lines.
class LabelPattern {
 public:
  // A pattern that ICU can't compile throws here, so a typing error shows on the first use of
  // patterns() and not as a label that quietly fails to match.
  explicit LabelPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern),
                                              UREGEX_CASE_INSENSITIVE, parseError, status));
    if (U_FAILURE(status)) throw std::logic_error(std::string("bad label pattern ") + pattern);
  }
  // Whether it matches from the start of the line.
  bool startsLine(const std::string& line) const { return match(line).has_value(); }
  // Group 1 of a match from the start, or none.
  std::optional<std::string> group(const std::string& line) const {
    auto m = match(line);
    // match() gives an empty string for a pattern without a group; that counts as no value here,
    // though startsLine() takes it as a match.
    if (!m || m->empty()) return std::nullopt;
    return m;
  }

 private:
  std::optional<std::string> match(const std::string& line) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
    // The matcher refers to the text instead of copying it, so text must be a named variable that
    // outlives it. A matcher also holds the state of one search, so each call makes its own and
    // only the compiled pattern is shared.
    std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(text, status));
    if (U_FAILURE(status) || !m->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
    std::string out;
    if (m->groupCount() >= 1) m->group(1, status).toUTF8String(out);
    return out;
  }
  std::unique_ptr<icu::RegexPattern> pattern_;
};

struct Patterns {
  LabelPattern noise{
      "^(?:made in|assembled in|www\\.|https?:|caution|warning|danger|patent|ul listed|"
      "prop(?:osition)?\\s*65|keep out)\\b"};
  LabelPattern brand{"^(?:brand|mfr|manufacturer)\\s*[:#.\\-]?\\s*(.+)$"};
  // "Model No. 2767-20" takes "No" as part of the label, then the dot, and leaves 2767-20 in group
  // 1.
  LabelPattern model{
      "^(?:model(?:\\s+(?:number|num|no|#))?|cat(?:alog)?(?:\\s+(?:number|num|no|#))?|"
      "m\\s*/\\s*n|mn)(?=\\s|[:#.\\-])\\s*[:#.\\-]?\\s*(.+)$"};
  // The lookahead wants a space or separator after the label. Without it "Snap-on" would begin
  // with the label "sn" and give the serial number "ap-on".
  LabelPattern serial{
      "^(?:serial(?:\\s+(?:number|num|no|#))?|s\\s*/"
      "\\s*n|sn)(?=\\s|[:#.\\-])\\s*[:#.\\-]?\\s*(.+)$"};
  LabelPattern name{"^(?:description|desc|name|product)\\s*[:#.\\-]?\\s*(.+)$"};
  LabelPattern code{"^(?:upc|ean|barcode|gtin)\\s*[:#.\\-]?\\s*(.+)$"};
};

const Patterns& patterns() {
  static const Patterns* p = new Patterns();
  return *p;
}

// Keys must be in the form brandKey() makes: lower case, with single spaces in place of
// punctuation. A key written "snap-on" would never be found.
const std::map<std::string, std::string>& brands() {
  static const auto* table = new std::map<std::string, std::string>{
      {"milwaukee", "Milwaukee"},
      {"dewalt", "DeWalt"},
      {"makita", "Makita"},
      {"bosch", "Bosch"},
      {"ridgid", "RIDGID"},
      {"hilti", "Hilti"},
      {"ryobi", "Ryobi"},
      {"metabo", "Metabo"},
      {"festool", "Festool"},
      {"craftsman", "Craftsman"},
      {"husky", "Husky"},
      {"kobalt", "Kobalt"},
      {"irwin", "Irwin"},
      {"knipex", "Knipex"},
      {"fluke", "Fluke"},
      {"wiha", "Wiha"},
      {"wera", "Wera"},
      {"stanley", "Stanley"},
      {"klein", "Klein"},
      {"klein tools", "Klein Tools"},
      {"snap on", "Snap-on"},
      {"snapon", "Snap-on"},
      {"greenlee", "Greenlee"},
      {"gearwrench", "GearWrench"},
      {"tekton", "Tekton"},
      {"matco", "Matco"},
      {"proto", "Proto"},
      {"channellock", "Channellock"},
      {"channelock", "Channellock"},
      {"estwing", "Estwing"},
      {"veto", "Veto"},
      {"sawstop", "SawStop"},
      {"lincoln electric", "Lincoln Electric"},
      {"ingersoll rand", "Ingersoll Rand"},
      {"porter cable", "Porter-Cable"},
      {"black and decker", "Black+Decker"},
      {"black decker", "Black+Decker"},
  };
  return *table;
}

bool isSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string joined(const std::vector<std::string>& parts, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += (out.empty() ? "" : " ") + parts[i];
  return out;
}

std::optional<std::string> blank(const std::optional<std::string>& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Counts the bytes that don't continue a UTF-8 character (10xxxxxx), so "½" takes two bytes but
// counts as one.
std::size_t codePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string digitsOf(const std::string& s) {
  std::string out;
  for (char c : s)
    if (std::isdigit(static_cast<unsigned char>(c))) out += c;
  return out;
}

// 11 to 14 digits once spaces are dropped: "0 12345 67890 5" passes with its 12.
bool isBarcode(const std::string& value) {
  std::size_t digits = 0;
  for (char c : value) {
    if (isSpace(c)) continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    ++digits;
  }
  return digits >= 11 && digits <= 14;
}

bool isVoltage(const std::string& v) {
  std::size_t i = 0;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
  const std::string number = v.substr(0, i);
  while (i < v.size() && v[i] == ' ') ++i;
  // When nothing follows the number, i equals the size and the first test returns before v[i] is
  // read.
  if (i + 1 != v.size() || (v[i] != 'v' && v[i] != 'V')) return false;
  for (const char* volts : {"4", "12", "18", "20", "24", "36", "40", "60", "80", "120"})
    if (number == volts) return true;
  return false;
}

// Three to six digits, a dash, then one to four digits, as in 2767-20. A second dash fails the
// digit check below.
bool isPartNumber(const std::string& v) {
  const auto dash = v.find('-');
  if (dash == std::string::npos || dash < 3 || dash > 6 || v.size() - dash - 1 < 1 ||
      v.size() - dash - 1 > 4)
    return false;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (i != dash && !std::isdigit(static_cast<unsigned char>(v[i]))) return false;
  return true;
}

bool isSize(std::string v) {
  // The double prime is three bytes long in UTF-8, hence the erase of three.
  for (std::size_t at = v.find("\u2033"); at != std::string::npos; at = v.find("\u2033"))
    v.erase(at, 3);
  for (char c : v)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '/' && c != '-' &&
        c != '"')
      return false;
  return true;
}

// The order of the tests settles the close cases. 18V has a digit and a letter, so it must be
// turned away as a voltage before the last test. 2767-20 is only digits and a dash, so it must
// pass as a part number before isSize() would reject it. What is left needs both a digit and an
// ASCII letter: DCD791 passes, FUEL doesn't.
bool looksLikeModel(const std::string& raw) {
  const std::string v = trimmedText(raw);
  const std::size_t length = codePoints(v);
  if (length < 2 || length > 24) return false;
  if (v.find(' ') != std::string::npos) return false;
  if (isBarcode(v) || isVoltage(v)) return false;
  if (isPartNumber(v)) return true;
  if (isSize(v)) return false;
  bool digit = false, letter = false;
  for (char c : v) {
    digit = digit || std::isdigit(static_cast<unsigned char>(c));
    letter = letter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  return digit && letter;
}

bool isDescriptive(const std::string& v) {
  if (patterns().noise.startsLine(v)) return false;
  int letters = 0;
  for (char c : v)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
  return letters >= 2;
}

// From eight digits up only the digits stay, so "0 12345 67890 5" becomes 012345678905, while
// "AB-1234" keeps its text.
std::string codeValue(const std::string& v) {
  const std::string digits = digitsOf(v);
  return digits.size() >= 8 ? digits : trimmedText(v);
}

struct BrandSplit {
  std::string brand;
  std::optional<std::string> rest;
};

// Folds spellings together: "Black & Decker" gives "black and decker" and "Black+Decker" gives
// "black decker", both of them in the table. Other punctuation becomes a gap, so "Snap-on" gives
// "snap on".
std::string brandKey(const std::string& text) {
  std::string lowered;
  for (char c : text) {
    if (c == '&')
      lowered += " and ";
    else if (c == '+')
      lowered += ' ';
    else
      lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string key;
  bool gap = false;
  for (char c : lowered) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The space is written only when another character follows, so the key has none at its ends
      // and no double ones inside.
      if (gap && !key.empty()) key += ' ';
      gap = false;
      key += c;
    } else {
      gap = true;
    }
  }
  return key;
}

// Tries the first one to four words and keeps the longest key found. In "Klein Tools 11055",
// "klein" matches first, then "klein tools" replaces it and leaves 11055 as the rest.
std::optional<BrandSplit> leadingBrand(const std::string& line) {
  const auto parts = splitWords(line);
  std::optional<BrandSplit> best;
  std::size_t bestLength = 0;
  for (std::size_t n = 1; n <= std::min<std::size_t>(4, parts.size()); ++n) {
    const std::string key =
        brandKey(joined(std::vector<std::string>(parts.begin(), parts.begin() + n)));
    const auto it = brands().find(key);
    if (it == brands().end() || key.size() <= bestLength) continue;
    bestLength = key.size();
    best = BrandSplit{it->second, blank(joined(parts, n))};
  }
  return best;
}

struct Reading {
  std::optional<std::string> brand, model, serial, code;
  std::vector<std::string> nameLines;

  // "DCD791 Cordless Drill" gives the model DCD791 and the name line "Cordless Drill". In "DCD
  // 791" the first word has no digit, so the whole value becomes the model.
  void takeLabelledModel(const std::string& value) {
    const auto parts = splitWords(value);
    if (parts.empty()) return;
    if (looksLikeModel(parts[0])) {
      if (!model) model = parts[0];
      if (parts.size() >= 2) nameLines.push_back(joined(parts, 1));
    } else if (!model) {
      model = trimmedText(value);
    }
  }
  // A line that fits none of the three, such as 18V with its single letter, is dropped.
  void takePlain(const std::string& value) {
    if (!model && looksLikeModel(value)) {
      model = value;
    } else if (!code && isBarcode(value)) {
      code = codeValue(value);
    } else if (isDescriptive(value)) {
      nameLines.push_back(value);
    }
  }
  // A recognised label uses up its line even when its field is already set, so a second serial
  // number doesn't end up in the name.
  void take(const std::string& line) {
    const auto& p = patterns();
    if (p.noise.startsLine(line)) return;
    if (auto v = p.brand.group(line)) {
      if (brand) return;
      const std::string value = trimmedText(*v);
      const auto split = leadingBrand(value);
      // A bare known brand takes the table's spelling, so DEWALT becomes DeWalt. With more words
      // after it, the value stays as printed.
      brand = split && !split->rest ? split->brand : value;
      return;
    }
    if (auto v = p.model.group(line)) return takeLabelledModel(*v);
    if (auto v = p.serial.group(line)) {
      if (!serial) serial = trimmedText(*v);
      return;
    }
    if (auto v = p.name.group(line)) {
      if (auto name = blank(*v)) nameLines.push_back(*name);
      return;
    }
    if (auto v = p.code.group(line)) {
      if (!code) code = codeValue(*v);
      return;
    }
    // What follows the brand is judged as a line of its own, so "Makita XFD131" fills both brand
    // and model.
    if (const auto split = leadingBrand(line)) {
      if (!brand) brand = split->brand;
      if (split->rest) takePlain(*split->rest);
      return;
    }
    takePlain(line);
  }
};

}  // namespace

// For the lines "Milwaukee", "M18 FUEL Hammer Drill", "Model: 2904-20" and "18V" the result has
// that brand, the second line as name and the model 2904-20; the voltage is dropped.
ToolLabelIdentity ToolLabelIdentity::parse(const std::optional<std::string>& barcode,
                                           const std::optional<std::string>& text) {
  std::string all = text.value_or("");
  for (std::size_t at = all.find('\r'); at != std::string::npos; at = all.find('\r', at)) {
    // A CR LF pair loses its CR and a lone CR becomes a line feed, so the loop below needs to
    // split on one character only.
    if (at + 1 < all.size() && all[at + 1] == '\n')
      all.erase(at, 1);
    else
      all[at] = '\n';
  }
  Reading reading;
  std::size_t start = 0;
  while (start <= all.size()) {
    const auto end = all.find('\n', start);
    const std::string line = joined(
        splitWords(all.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (!line.empty()) reading.take(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<std::string> firstTwo(
      reading.nameLines.begin(),
      reading.nameLines.begin() +
          static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, reading.nameLines.size())));
  ToolLabelIdentity out;
  out.name = blank(joined(firstTwo));
  out.brand = blank(reading.brand);
  out.model = blank(reading.model);
  out.serialNumber = blank(reading.serial);
  out.barcode = blank(barcode) ? blank(barcode) : blank(reading.code);
  return out;
}

std::string ToolLabelIdentity::barcodeOrGenerated(const std::string& code) {
  if (auto trimmed = blank(code)) return *trimmed;
  return "tool-" + std::to_string(base::DateTime::nowUtc().millisecondsSinceEpoch());
}

// The brand goes before the name unless the name already starts with it in some mix of case: with
// the brand DeWalt, "DEWALT Drill" stays and "Drill" becomes "DeWalt Drill". The serial number
// plays no part, so an identity with nothing else gives an empty name and hasIdentity() is false.
std::string ToolLabelIdentity::suggestedName() const {
  const std::string n = trimmedText(name), b = trimmedText(brand), m = trimmedText(model);
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  if (!n.empty()) {
    if (b.empty() || lower(n).starts_with(lower(b))) return n;
    return b + " " + n;
  }
  if (!b.empty() && !m.empty()) return b + " " + m;
  if (!m.empty()) return m;
  if (!b.empty()) return b;
  if (const std::string code = trimmedText(barcode); !code.empty()) return "Tool " + code;
  return "";
}

}  // namespace app
