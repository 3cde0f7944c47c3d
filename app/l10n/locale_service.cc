#include "app/l10n/locale_service.h"

#include "app/l10n/app_localizations.h"
#include "platform/prefs/preferences.h"

namespace app {

LocaleService& LocaleService::instance() {
  static LocaleService* service = new LocaleService();  // kept until exit
  return *service;
}

base::Future<void> LocaleService::initialize() {
  store_ = co_await prefs::Preferences::getInstance();
  std::optional<std::string> stored;
  try {
    stored = store_->getString(kPreferenceKey);
  } catch (const prefs::PreferenceTypeError&) {
    // A value of another type counts as no choice and is left as it is.
  }
  if (stored && accepted(*stored)) code_ = *stored;
}

base::Future<void> LocaleService::setLanguageCode(std::optional<std::string> code) {
  if (code && !accepted(*code)) co_return;
  if (code == code_) co_return;
  // The choice holds before the write is awaited, so a second call compares against it.
  code_ = code;
  if (store_) {
    auto store = store_;
    if (code)
      co_await store->setString(kPreferenceKey, *code);
    else
      co_await store->remove(kPreferenceKey);
  }
  notifyListeners();
}

std::optional<ui::Locale> LocaleService::locale() const {
  if (!code_) return std::nullopt;
  return ui::Locale{*code_, ""};
}

ui::Locale LocaleService::resolvedLocale() const {
  if (auto chosen = locale()) return *chosen;
  return ui::resolveLocale(ui::localesFromEnvironment(), AppLocalizations::supportedLocales());
}

}  // namespace app
