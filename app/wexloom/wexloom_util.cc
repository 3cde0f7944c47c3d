/*
 * Fills in missing text, capitalises words, formats dates and rounds times to seconds, holding no
 * state between calls.
 */
#include "app/wexloom/wexloom_util.h"

#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "platform/intl/intl.h"

namespace app {

std::string valueOrDefault(const std::optional<std::string>& value,
                           const std::string& defaultValue) {
  return isBlankDisplayValue(value) ? defaultValue : *value;
}

std::string toCapitalization(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t sp = text.find(' ', start);
    std::string_view part = text.substr(start, sp == std::string_view::npos ? sp : sp - start);
    if (start > 0) out += ' ';
    if (!part.empty()) {
      // Working on code points keeps a multi-byte first letter such as "é" whole.
      auto cps = codePoints(part);
      out += toUpperText(cps[0]);
      for (std::size_t i = 1; i < cps.size(); ++i) out += cps[i];
    }
    // Leaving only after the part is appended preserves a trailing space, which yields an empty
    // last part.
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  return out;
}

std::string dateTimeFormat(std::string_view format, const base::DateTime& dateTime,
                           std::string_view locale) {
  if (format == "relative") return intl::timeAgo(dateTime, base::DateTime::now());
  return intl::formatDate(format, dateTime, locale);
}

std::int64_t secondsSinceEpoch(const base::DateTime& dateTime) {
  std::int64_t ms = dateTime.millisecondsSinceEpoch();
  // Division truncates toward zero and the remainder keeps the sign: -1500 gives -1 and -500,
  // hence -2.
  std::int64_t whole = ms / 1000, rest = ms % 1000;
  if (rest >= 500) return whole + 1;
  if (rest <= -500) return whole - 1;
  return whole;
}

}  // namespace app
