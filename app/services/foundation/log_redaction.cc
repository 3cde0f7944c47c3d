#include "app/services/foundation/log_redaction.h"

#include <memory>
#include <stdexcept>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace app {
namespace {

std::unique_ptr<icu::RegexPattern> compile(const char* pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> p(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
  if (U_FAILURE(status)) throw std::logic_error(std::string("bad redaction pattern ") + pattern);
  return p;
}

void replaceAll(icu::UnicodeString& text, const icu::RegexPattern& pattern, const char* with) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
  if (U_FAILURE(status)) return;
  icu::UnicodeString out = m->replaceAll(icu::UnicodeString::fromUTF8(with), status);
  if (U_SUCCESS(status)) text = out;
}

bool passesLuhn(const std::string& digits) {
  int sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

// Leading digits that card issuers use for 15- and 16-digit numbers: Visa, Mastercard, American
// Express, Diners, Discover, JCB, UnionPay.
bool hasIssuerPrefix(const std::string& d) {
  auto lead = [&](std::size_t n) { return std::stoi(d.substr(0, n)); };
  const int two = lead(2), three = lead(3), four = lead(4);
  return d[0] == '4' || (two >= 51 && two <= 55) || (four >= 2221 && four <= 2720) || two == 34 ||
         two == 37 || two == 36 || two == 38 || two == 39 || (three >= 300 && three <= 305) ||
         four == 6011 || (three >= 644 && three <= 649) || two == 65 || two == 62 ||
         (four >= 3528 && four <= 3589);
}

bool isCard(const std::string& digits, bool grouped) {
  if (digits.size() < 13 || digits.size() > 19 || !passesLuhn(digits)) return false;
  return grouped || ((digits.size() == 15 || digits.size() == 16) && hasIssuerPrefix(digits));
}

// A bare run of 13 to 19 digits passes the Luhn check about one time in ten, and epoch times in
// milliseconds are 13 digits, so only what is written like a card counts: groups split by spaces
// or dashes, or an unbroken 15 or 16 digits that begin as an issuer's do. Of a grouped run the
// longest leading groups that make a card are taken, so a code written after it stays readable
// and does not hide the card. Returns the length of the card part of `candidate`, or 0.
int32_t cardLength(const icu::UnicodeString& candidate) {
  auto isDigit = [&](int32_t i) { return candidate[i] >= u'0' && candidate[i] <= u'9'; };
  const bool grouped = candidate.indexOf(u' ') >= 0 || candidate.indexOf(u'-') >= 0;
  std::string digits;
  int32_t best = 0;
  for (int32_t i = 0; i < candidate.length(); ++i) {
    if (!isDigit(i)) continue;
    digits += static_cast<char>(candidate[i]);
    const bool groupEnds = i + 1 == candidate.length() || !isDigit(i + 1);
    if (groupEnds && isCard(digits, grouped)) best = i + 1;
  }
  return best;
}

void maskCardNumbers(icu::UnicodeString& text, const icu::RegexPattern& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
  if (U_FAILURE(status)) return;
  icu::UnicodeString out;
  int32_t last = 0;
  while (m->find(status) && U_SUCCESS(status)) {
    int32_t start = m->start(status), end = m->end(status);
    int32_t length = cardLength(icu::UnicodeString(text, start, end - start));
    if (length == 0) continue;
    out.append(text, last, start - last);
    out.append(icu::UnicodeString::fromUTF8("***card***"));
    last = start + length;
  }
  out.append(text, last, text.length() - last);
  text = out;
}

struct Patterns {
  std::unique_ptr<icu::RegexPattern> bearer =
      compile("(bearer\\s+)[a-z0-9\\-._~+/]+=*", UREGEX_CASE_INSENSITIVE);
  // The optional quote after the name also catches JSON such as "password":"...".
  std::unique_ptr<icu::RegexPattern> named =
      compile("((?:api[_-]?key|token|password|secret|authorization)[\"']?\\s*[=:]\\s*)\\S+",
              UREGEX_CASE_INSENSITIVE);
  std::unique_ptr<icu::RegexPattern> jwt =
      compile("(eyJ[a-zA-Z0-9_-]{10,}\\.[a-zA-Z0-9_-]+\\.[a-zA-Z0-9_-]+)", 0);
  // Matches start only where a run of name characters starts, so long runs stay linear.
  std::unique_ptr<icu::RegexPattern> email =
      compile("(?<![A-Za-z0-9._%+\\-])[A-Za-z0-9._%+\\-]++@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}", 0);
  // A first group of four, then groups of three to six split by one kind of separator (four by
  // four, Amex's 4-6-5, 19 digits as 4-4-4-4-3), or one unbroken run.
  std::unique_ptr<icu::RegexPattern> card = compile(
      "(?<![0-9])(?:[0-9]{4}([ \\-])[0-9]{3,6}(?:\\1[0-9]{3,6}){0,3}|[0-9]{13,19})(?![0-9])", 0);
};

const Patterns& patterns() {
  static const Patterns* p = new Patterns();
  return *p;
}

}  // namespace

std::string redactLogText(std::string_view text) {
  const Patterns& p = patterns();
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  replaceAll(u, *p.bearer, "$1***");
  replaceAll(u, *p.named, "$1***");
  replaceAll(u, *p.jwt, "***jwt***");
  replaceAll(u, *p.email, "***@***");
  maskCardNumbers(u, *p.card);
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace app
