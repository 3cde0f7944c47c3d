// Date and number formatting in English and Spanish (ICU), and the English time-ago text.
#pragma once

#include <string>
#include <string_view>

#include "base/time.h"

namespace intl {

// The locale used when a caller names none ("en" unless set).
const std::string& defaultLocale();
void setDefaultLocale(std::string locale);

// The locale of dates and times formatted without one (the app's language), apart from numbers
// and amounts; until set, the default locale.
const std::string& dateLocale();
void setDateLocale(std::string locale);

// The platform's current locale (LC_ALL, LC_MESSAGES or LANG) as a language tag ("en-US"); throws
// std::runtime_error when none is set.
std::string currentLocaleTag();

// Formats with a date pattern ("M/d h:mm a", "EEEE, MMM d") or a named skeleton ("yMMMM",
// "yMMMd"), which picks the locale's own order and punctuation. Local values are shown in the
// local zone, UTC values in UTC. Without a locale: the date locale.
std::string formatDate(std::string_view pattern, const base::DateTime& when,
                       std::string_view locale = {});

std::string formatDecimal(double value, int minFractionDigits, int maxFractionDigits,
                          std::string_view locale = {});
// The amount with the currency's symbol and digits ("$1,234.50", "1234,50 US$").
std::string formatCurrency(double amount, std::string_view currencyCode,
                           std::string_view locale = {});
// The same for an exact decimal text ("1234.505", "-0.125"), rounded half away from zero on that
// value rather than on the nearest double; std::invalid_argument for text that is no number.
std::string formatCurrency(std::string_view decimalAmount, std::string_view currencyCode,
                           std::string_view locale = {});

// "a moment ago", "5 minutes ago", "about an hour ago", "3 days ago", ...; times after `now` count
// as now.
std::string timeAgo(const base::DateTime& when, const base::DateTime& now);

}  // namespace intl
