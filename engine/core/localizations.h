// Localised resources by type for the locale in force, with the engine's own control texts in
// English and Spanish.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/locale.h"

namespace ui {

class LocalizationsDelegateBase {
 public:
  virtual ~LocalizationsDelegateBase() = default;
  virtual std::type_index type() const = 0;
  virtual bool isSupported(const Locale& locale) const = 0;
  virtual std::shared_ptr<const void> loadAny(const Locale& locale) const = 0;
};

// Loads a T (a string table) for a locale.
template <typename T>
class LocalizationsDelegate : public LocalizationsDelegateBase {
 public:
  std::type_index type() const override { return typeid(T); }
  virtual std::shared_ptr<const T> load(const Locale& locale) const = 0;
  std::shared_ptr<const void> loadAny(const Locale& locale) const override { return load(locale); }
};

struct LocalizationsData {
  Locale locale;
  std::map<std::type_index, std::shared_ptr<const void>> resources;
  bool operator==(const LocalizationsData&) const = default;
};

struct LocalizationsProps {
  Locale locale;
  std::vector<std::shared_ptr<const LocalizationsDelegateBase>> delegates;
  Widget child;
};

class Localizations : public InheritedValue<LocalizationsData> {
 public:
  using InheritedValue::InheritedValue;
  static Locale localeOf(BuildContext& context);
  // The loaded T, or null when no delegate of T supports the locale.
  template <typename T>
  static const T* of(BuildContext& context) {
    auto* w = context.dependOnInherited<Localizations>();
    if (!w) return nullptr;
    auto it = w->value().resources.find(typeid(T));
    return it == w->value().resources.end() ? nullptr : static_cast<const T*>(it->second.get());
  }
};

Widget Localizations(LocalizationsProps props);

// Texts of the engine's own controls.
struct EngineLocalizations {
  std::string okButtonLabel, cancelButtonLabel, closeButtonLabel, backButtonTooltip,
      moreButtonTooltip, showPasswordTooltip, hidePasswordTooltip, modalBarrierDismissLabel,
      searchFieldLabel, copyButtonLabel, cutButtonLabel, pasteButtonLabel, selectAllButtonLabel,
      openDrawerTooltip, refreshTooltip, dateHelpText, timeHelpText;
  // Why a form field refuses what it holds (engine/widgets/number_field.h, TextFormField).
  std::string enterNumberText, enterWholeNumberText, negativeNotAllowedText, zeroNotAllowedText,
      requiredFieldText;
  static const EngineLocalizations& forLocale(const Locale& locale);
  // English when no delegate loaded them.
  static const EngineLocalizations& of(BuildContext& context);
  static std::shared_ptr<const LocalizationsDelegateBase> delegate();
  static const std::vector<Locale>& supportedLocales();
};

}  // namespace ui
