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

bool passesLuhn(const icu::UnicodeString& candidate) {
  int sum = 0, count = 0;
  bool twice = false;
  for (int32_t i = candidate.length() - 1; i >= 0; --i) {
    UChar c = candidate[i];
    if (c < '0' || c > '9') continue;
    int d = c - '0';
    if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
    twice = !twice;
    ++count;
  }
  return count >= 13 && count <= 19 && sum % 10 == 0;
}

// Card numbers: 13 to 19 digits, optionally grouped by single spaces or hyphens, that pass the
// Luhn check (so that most timestamps and ids stay readable).
void maskCardNumbers(icu::UnicodeString& text, const icu::RegexPattern& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
  if (U_FAILURE(status)) return;
  icu::UnicodeString out;
  int32_t last = 0;
  while (m->find(status) && U_SUCCESS(status)) {
    int32_t start = m->start(status), end = m->end(status);
    icu::UnicodeString candidate(text, start, end - start);
    if (!passesLuhn(candidate)) continue;
    out.append(text, last, start - last);
    out.append(icu::UnicodeString::fromUTF8("***card***"));
    last = end;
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
  std::unique_ptr<icu::RegexPattern> card =
      compile("(?<![0-9])(?:[0-9][ \\-]?){12,18}[0-9](?![0-9])", 0);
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
