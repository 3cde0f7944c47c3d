/*
 * Trims, folds, case-maps and splits UTF-8 text without keeping any state. The functions that step
 * through text share one decoder, which turns malformed bytes into U+FFFD and still moves on, so
 * their loops end on any input. Trimming and folding share one definition of white space and copy
 * the original bytes, whereas splitting replaces malformed ones. Case mapping handles plain ASCII
 * itself and leaves other text to ICU.
 */
#include "app/utils/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace app {
namespace {

// Decodes one code point at i, advancing i; malformed input yields U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  // U8_NEXT reports a malformed sequence as a negative value, hence the signed type. It reads a
  // byte before checking any bound, so i must be below the size of s.
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// Plain ASCII maps the same as through ICU, without converting: the common case by far, and
// searches lower-case every client's text.
bool isAscii(std::string_view s) {
  // The bytes must be unsigned: where char is signed, those from 0x80 up would be negative and
  // pass as ASCII.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Upper and lower case ASCII letters differ only in bit 0x20: 'A' is 0x41 and 'a' is 0x61. The
// range must cover letters of one case, as the flip works both ways.
std::string mapAscii(std::string_view s, char from, char to) {
  std::string out(s);
  for (char& c : out)
    if (c >= from && c <= to) c = static_cast<char>(c ^ 0x20);
  return out;
}

std::string fromUnicode(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

bool isWhiteSpaceCodePoint(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      // The run of typographic spaces ends at U+200A; the zero-width space U+200B is not counted.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto first = static_cast<unsigned char>(text[at]);
  if (first < 0x80) return isWhiteSpaceCodePoint(first) ? 1 : 0;
  std::size_t next = at;
  // An offset inside a multi-byte sequence decodes as malformed and so gives 0. A no-break space
  // gives 2, an ideographic space 3.
  const char32_t c = nextCodePoint(text, next);
  return c != 0xFFFD && isWhiteSpaceCodePoint(c) ? next - at : 0;
}

std::string trimText(std::string_view text) {
  // Ends that are ASCII and not white space need no trimming (a multi-byte code point never
  // starts or ends with an ASCII byte).
  auto plainEnd = [](unsigned char c) { return c < 0x80 && !isWhiteSpaceCodePoint(c); };
  if (text.empty() || (plainEnd(text.front()) && plainEnd(text.back()))) return std::string(text);
  // One forward pass: start is fixed at the first code point that is not white space, and end
  // moves behind each later one. For " a b " start is 1 and end finishes at 4, leaving "a b".
  std::size_t start = 0, end = 0, i = 0;
  bool seen = false;
  while (i < text.size()) {
    std::size_t at = i;
    char32_t c = nextCodePoint(text, i);
    if (isWhiteSpaceCodePoint(c)) continue;
    if (!seen) start = at;
    seen = true;
    end = i;
  }
  return seen ? std::string(text.substr(start, end - start)) : std::string();
}

std::string collapseWhiteSpace(std::string_view text) {
  std::string trimmed = trimText(text);
  std::string out;
  out.reserve(trimmed.size());
  bool inSpace = false;
  std::size_t i = 0;
  while (i < trimmed.size()) {
    std::size_t at = i;
    char32_t c = nextCodePoint(trimmed, i);
    if (isWhiteSpaceCodePoint(c)) {
      inSpace = true;
      continue;
    }
    // The blank is written only once more text follows, so a run of any length gives exactly one.
    if (inSpace) out.push_back(' ');
    inSpace = false;
    out.append(trimmed, at, i - at);
  }
  return out;
}

std::string toLowerText(std::string_view text) {
  if (isAscii(text)) return mapAscii(text, 'A', 'Z');
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  return fromUnicode(u.toLower(icu::Locale::getRoot()));
}

std::string toUpperText(std::string_view text) {
  if (isAscii(text)) return mapAscii(text, 'a', 'z');
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  // The result can differ in length from the input, as "straße" becomes "STRASSE", so offsets into
  // one do not fit the other.
  return fromUnicode(u.toUpper(icu::Locale::getRoot()));
}

std::vector<std::string> codePoints(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    char32_t c = nextCodePoint(text, i);
    // A U+FFFD really present in the text is copied; one that stands for malformed bytes is
    // written in their place, so each element is valid UTF-8.
    if (c == 0xFFFD && text.substr(at, i - at) != "\xEF\xBF\xBD") {
      out.emplace_back("\xEF\xBF\xBD");
    } else {
      out.emplace_back(text.substr(at, i - at));
    }
  }
  return out;
}

}  // namespace app
