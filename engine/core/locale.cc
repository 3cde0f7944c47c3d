/*
 * Turns environment strings into locales and picks the supported one that fits best.
 */
#include "engine/core/locale.h"

#include <cstdlib>

namespace ui {

Locale Locale::parse(const std::string& text) {
  // Cuts the encoding and modifier first: "es_ES.UTF-8" becomes "es_ES", then "es" and "ES".
  std::string t = text.substr(0, text.find_first_of(".@"));
  if (t.empty() || t == "C" || t == "POSIX") return Locale{"", ""};
  auto sep = t.find_first_of("_-");
  Locale l{t.substr(0, sep), sep == std::string::npos ? "" : t.substr(sep + 1)};
  for (auto& c : l.languageCode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : l.countryCode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return l;
}

std::vector<Locale> localesFromEnvironment() {
  std::vector<Locale> out;
  auto add = [&](const std::string& s) {
    Locale l = Locale::parse(s);
    // Drops empty list items and "C", which parse to an empty language.
    if (!l.languageCode.empty()) out.push_back(l);
  };
  if (const char* language = std::getenv("LANGUAGE"); language && *language) {
    std::string all = language;
    std::size_t start = 0;
    while (start <= all.size()) {
      auto end = all.find(':', start);
      add(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(name); v && *v) {
      add(v);
      // Only the first of these variables that is not empty counts, even if it yields no locale.
      break;
    }
  }
  return out;
}

Locale resolveLocale(const std::vector<Locale>& preferred, const std::vector<Locale>& supported) {
  if (supported.empty()) return preferred.empty() ? Locale{} : preferred.front();
  // The exact pass covers all preferences before language alone counts: with es_MX, en_US
  // preferred and es_ES, en_US supported, en_US wins.
  for (const auto& p : preferred)
    for (const auto& s : supported)
      if (s == p) return s;
  for (const auto& p : preferred)
    for (const auto& s : supported)
      if (s.languageCode == p.languageCode) return s;
  return supported.front();
}

}  // namespace ui
