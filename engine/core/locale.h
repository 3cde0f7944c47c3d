// Locales and their resolution against the languages the desktop asks for.
#pragma once

#include <string>
#include <vector>

namespace ui {

struct Locale {
  std::string languageCode = "en";
  std::string countryCode;
  bool operator==(const Locale&) const = default;
  std::string tag() const {
    return countryCode.empty() ? languageCode : languageCode + "_" + countryCode;
  }
  // "es_ES.UTF-8", "es-MX", "en" → a locale; "C" and "POSIX" give none (empty language).
  static Locale parse(const std::string& text);
};

// The desktop's preferred languages from LANGUAGE (colon list), then LC_ALL, LC_MESSAGES, LANG.
std::vector<Locale> localesFromEnvironment();

// First preferred locale supported with the same language and country, else the same language,
// else the first supported one.
Locale resolveLocale(const std::vector<Locale>& preferred, const std::vector<Locale>& supported);

}  // namespace ui
