// The user's choice of the app's language: English, Spanish, or none (follow the desktop).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/change_notifier.h"
#include "base/future.h"
#include "engine/core/locale.h"

namespace prefs {
class Preferences;
}

namespace app {

class LocaleService : public base::ChangeNotifier {
 public:
  static constexpr const char* kPreferenceKey = "__app_locale_code__";

  LocaleService() = default;
  // The one instance of the process, created on first use.
  static LocaleService& instance();

  // Reads the stored choice; listeners are not called.
  base::Future<void> initialize();
  // "en", "es" or nullopt (follow the desktop); other codes are ignored.
  base::Future<void> setLanguageCode(std::optional<std::string> code);

  const std::optional<std::string>& languageCode() const { return code_; }
  // The chosen language alone, or nullopt while the desktop's languages are followed.
  std::optional<ui::Locale> locale() const;
  // The locale the app shows: the choice, else the desktop's languages resolved against the
  // supported ones (English for any other language).
  ui::Locale resolvedLocale() const;

 private:
  static bool accepted(const std::string& code) { return code == "en" || code == "es"; }

  std::optional<std::string> code_;
  std::shared_ptr<prefs::Preferences> store_;
};

}  // namespace app
