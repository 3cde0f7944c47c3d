/*
 * Turns dates, numbers, amounts and elapsed times into text, with ICU doing the locale-dependent
 * work. Two process-wide slots hold the default locale and the date locale; a call without a
 * locale looks them up at that moment, dates trying the date locale first. Date and currency
 * formats are costly to build, so they live in per-thread caches whose keys contain the resolved
 * locale, and a changed default therefore selects another entry without any clearing. ICU reports
 * errors through a status value, which is turned into an exception here. The time-ago text uses
 * neither ICU nor a locale.
 */
#include "platform/intl/intl.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

namespace intl {
namespace {

// Being local to the function, the string is built on first use, so it is ready even for code that
// runs during static initialisation.
std::string& defaultLocaleSlot() {
  static std::string locale = "en";
  return locale;
}

// An empty tag stands for the default locale. A tag ICU cannot parse throws, so callers always get
// a usable locale.
icu::Locale icuLocale(std::string_view tag) {
  std::string t(tag.empty() ? defaultLocale() : std::string(tag));
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(t, status);
  if (U_FAILURE(status)) throw std::runtime_error("unknown locale " + t);
  return loc;
}

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Skeleton names the date patterns of the app use, expanded per locale.
bool isSkeleton(std::string_view p) {
  // The whole text has to match: "yMMMM" is a skeleton, while "M/d" is taken literally as a
  // pattern. The views point at string literals, which outlive the set.
  static const std::set<std::string_view> kSkeletons = {
      "d",    "E",     "EEEE",   "LLL",   "LLLL",      "M",          "Md", "MEd", "MMM",
      "MMMd", "MMMEd", "MMMM",   "MMMMd", "MMMMEEEEd", "y",          "yM", "yMd", "yMEd",
      "yMMM", "yMMMd", "yMMMEd", "yMMMM", "yMMMMd",    "yMMMMEEEEd", "H",  "Hm",  "Hms",
      "j",    "jm",    "jms",    "m",     "ms",        "s"};
  return kSkeletons.count(p) > 0;
}

}  // namespace

const std::string& defaultLocale() {
  return defaultLocaleSlot();
}
void setDefaultLocale(std::string locale) {
  defaultLocaleSlot() = std::move(locale);
}

namespace {
// Empty means not set. The fallback is decided at each read, so until a date locale is set, dates
// follow later changes of the default, and setting an empty one restores that.
std::string& dateLocaleSlot() {
  static std::string slot;
  return slot;
}
}  // namespace

const std::string& dateLocale() {
  return dateLocaleSlot().empty() ? defaultLocale() : dateLocaleSlot();
}
void setDateLocale(std::string locale) {
  dateLocaleSlot() = std::move(locale);
}

std::string currentLocaleTag() {
  const char* raw = nullptr;
  // The order is the precedence: LC_ALL overrides the others. A variable that is set but empty
  // counts as unset and the next is tried.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      raw = v;
      break;
    }
  }
  if (!raw) throw std::runtime_error("no locale set");
  std::string name(raw);
  // Cuts the encoding and modifier, so "es_MX.UTF-8" becomes "es_MX"; without either mark the
  // whole name stays. This comes before the next test so that "C.UTF-8" is recognised as "C" too.
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return "en-US";
  char tag[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  // Turns the POSIX form into a language tag, "es_MX" into "es-MX". The false asks for lenient
  // conversion, which leaves out malformed parts where strict mode would fail.
  uloc_toLanguageTag(name.c_str(), tag, sizeof tag, false, &status);
  if (U_FAILURE(status)) throw std::runtime_error("unreadable locale " + name);
  return tag;
}

namespace {

// Finding the best pattern for a skeleton builds a pattern generator, which costs far more than
// formatting; documents and lists format many dates, so each thread keeps one format per pattern,
// locale and zone. The host zone is keyed by TZ, which can change while the process runs.
const icu::SimpleDateFormat& dateFormat(std::string_view pattern, std::string_view locale,
                                        bool utc) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
  const char* tz = utc ? nullptr : std::getenv("TZ");
  // A key reads like "M/d h:mm a|en|host:America/Chicago". The locale is resolved first, so an
  // entry made under one default is not reused under another.
  std::string key = std::string(pattern) + "|" +
                    (locale.empty() ? defaultLocale() : std::string(locale)) + "|" +
                    (utc ? std::string("UTC") : std::string("host:") + (tz ? tz : ""));
  // This inserts an empty entry for a new key. If building the format throws below, the entry
  // stays null and the next call tries again. Map entries do not move, so references returned
  // earlier stay valid as the cache grows.
  auto& cached = cache[key];
  if (cached) return *cached;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc = icuLocale(locale);
  icu::UnicodeString pat = icu::UnicodeString::fromUTF8(
      icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  if (isSkeleton(pattern)) {
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    // A skeleton names only the fields wanted; the generator supplies their order and punctuation,
    // so "yMMMM" gives "March 2026" in English and "marzo de 2026" in Spanish.
    if (U_SUCCESS(status)) pat = gen->getBestPattern(pat, status);
    if (U_FAILURE(status)) throw std::runtime_error("no date pattern for " + std::string(pattern));
  }
  auto fmt = std::make_unique<icu::SimpleDateFormat>(pat, loc, status);
  if (U_FAILURE(status)) throw std::runtime_error("bad date pattern " + std::string(pattern));
  // The format takes ownership of the zone. The host zone is detected afresh because ICU's default
  // zone is remembered and would miss a changed TZ.
  fmt->adoptTimeZone(utc ? icu::TimeZone::createTimeZone("UTC")
                         : icu::TimeZone::detectHostTimeZone());
  cached = std::move(fmt);
  return *cached;
}

}  // namespace

std::string formatDate(std::string_view pattern, const base::DateTime& when,
                       std::string_view locale) {
  const icu::SimpleDateFormat& fmt =
      dateFormat(pattern, locale.empty() ? std::string_view(dateLocale()) : locale, when.isUtc());
  icu::UnicodeString out;
  // ICU counts in milliseconds. Flooring keeps times before 1970 in their own millisecond: -1
  // microsecond becomes -1 ms, still in 1969, where truncation would give 0 and show 1970.
  double ms = std::floor(static_cast<double>(when.microsecondsSinceEpoch()) / 1000.0);
  fmt.format(static_cast<UDate>(ms), out);
  return toUtf8(out);
}

std::string formatDecimal(double value, int minFractionDigits, int maxFractionDigits,
                          std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> fmt(
      icu::NumberFormat::createInstance(icuLocale(locale), status));
  if (U_FAILURE(status)) throw std::runtime_error("no number format");
  fmt->setMinimumFractionDigits(minFractionDigits);
  fmt->setMaximumFractionDigits(maxFractionDigits);
  // ICU's default sends ties to the even digit, so 0.125 to two places would give 0.12; this mode
  // rounds ties away from zero and gives 0.13.
  fmt->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
  icu::UnicodeString out;
  fmt->format(value, out);
  return toUtf8(out);
}

namespace {

std::unique_ptr<icu::NumberFormat> makeCurrencyFormat(std::string_view currencyCode,
                                                      std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> fmt(
      icu::NumberFormat::createCurrencyInstance(icuLocale(locale), status));
  if (U_FAILURE(status)) throw std::runtime_error("no currency format");
  icu::UnicodeString code = icu::UnicodeString::fromUTF8(
      icu::StringPiece(currencyCode.data(), static_cast<int32_t>(currencyCode.size())));
  // The locale brings its own currency, which this replaces; the locale still decides separators
  // and the symbol's place. setCurrency takes a bare pointer, hence the terminated buffer.
  fmt->setCurrency(code.getTerminatedBuffer(), status);
  if (U_FAILURE(status)) throw std::runtime_error("unknown currency " + std::string(currencyCode));
  fmt->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
  return fmt;
}

// Making an ICU currency format costs far more than using one, and documents print hundreds of
// amounts, so each thread keeps one per currency and locale.
const icu::NumberFormat* currencyFormat(std::string_view currencyCode, std::string_view locale) {
  thread_local std::map<std::string, std::unique_ptr<icu::NumberFormat>> cache;
  const std::string key =
      std::string(currencyCode) + "|" + (locale.empty() ? defaultLocale() : std::string(locale));
  auto& cached = cache[key];
  // An entry left null by a failed attempt is built again here. The cache keeps ownership, so
  // callers must not delete the pointer or pass it to another thread.
  if (!cached) cached = makeCurrencyFormat(currencyCode, locale);
  return cached.get();
}

}  // namespace

std::string formatCurrency(double amount, std::string_view currencyCode, std::string_view locale) {
  icu::UnicodeString out;
  currencyFormat(currencyCode, locale)->format(amount, out);
  return toUtf8(out);
}

std::string formatCurrency(std::string_view decimalAmount, std::string_view currencyCode,
                           std::string_view locale) {
  auto fmt = currencyFormat(currencyCode, locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  // ICU reads the digits as a decimal number without passing through a double, so "1.005" rounds
  // to $1.01. Text that is no number sets the status, and nothing of out is returned.
  fmt->format(icu::StringPiece(decimalAmount.data(), static_cast<int32_t>(decimalAmount.size())),
              out, nullptr, status);
  if (U_FAILURE(status))
    throw std::invalid_argument("not a decimal number: " + std::string(decimalAmount));
  return toUtf8(out);
}

std::string timeAgo(const base::DateTime& when, const base::DateTime& now) {
  double elapsedMs =
      static_cast<double>(now.microsecondsSinceEpoch() - when.microsecondsSinceEpoch()) / 1000.0;
  if (elapsedMs < 0) elapsedMs = 0;
  double seconds = elapsedMs / 1000;
  double minutes = seconds / 60;
  double hours = minutes / 60;
  double days = hours / 24;
  // Months count as 30 days and years as 365, whatever the calendar says.
  double months = days / 30;
  double years = days / 365;
  auto count = [](double v, const char* unit) {
    // Each branch that calls this starts at 1.5 units or more, which rounds to at least 2, so the
    // plural unit names always fit: 90 seconds is 1.5 minutes and reads "2 minutes".
    return std::to_string(static_cast<long long>(std::round(v))) + " " + unit;
  };
  std::string text;
  // The limits rise and the first match wins, so the order of the branches matters. They test
  // unrounded values: 23 hours 40 minutes is still under 24 hours, yet reads "24 hours ago".
  if (seconds < 45) {
    text = "a moment";
  } else if (seconds < 90) {
    text = "a minute";
  } else if (minutes < 45) {
    text = count(minutes, "minutes");
  } else if (minutes < 90) {
    text = "about an hour";
  } else if (hours < 24) {
    text = count(hours, "hours");
  } else if (hours < 48) {
    text = "a day";
  } else if (days < 30) {
    text = count(days, "days");
  } else if (days < 60) {
    text = "about a month";
  } else if (days < 365) {
    text = count(months, "months");
  } else if (years < 2) {
    text = "about a year";
  } else {
    text = count(years, "years");
  }
  return text + " ago";
}

}  // namespace intl
