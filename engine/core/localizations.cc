/*
 * Builds the inherited table of localised resources and supplies the engine's own texts through
 * it. The Localizations function asks each delegate for its resource and stores it under the
 * delegate's type; widgets below look it up by that type. EngineLocalizations is one such
 * resource, with a fallback to English when the lookup finds nothing.
 */
#include "engine/core/localizations.h"

namespace ui {

Locale Localizations::localeOf(BuildContext& context) {
  auto* w = context.dependOnInherited<class Localizations>();
  return w ? w->value().locale : Locale{"en", "US"};
}

Widget Localizations(LocalizationsProps props) {
  LocalizationsData data{props.locale, {}};
  for (const auto& d : props.delegates) {
    // The first delegate that supports the locale wins for its type, so an override must stand
    // before the one it replaces. Null delegates are skipped.
    if (d && d->isSupported(props.locale) && !data.resources.count(d->type()))
      data.resources[d->type()] = d->loadAny(props.locale);
  }
  // The word class is needed because the function of the same name hides the type.
  return std::make_shared<const class Localizations>(std::move(data), std::move(props.child));
}

namespace {

// The strings fill the fields by position, in declaration order. A new field must be added at the
// same place here and in kSpanish, or the later texts shift to the wrong controls.
const EngineLocalizations kEnglish{"OK",
                                   "Cancel",
                                   "Close",
                                   "Back",
                                   "More",
                                   "Show password",
                                   "Hide password",
                                   "Dismiss",
                                   "Search",
                                   "Copy",
                                   "Cut",
                                   "Paste",
                                   "Select all",
                                   "Open navigation menu",
                                   "Refresh",
                                   "Select date",
                                   "Select time",
                                   "Enter a number.",
                                   "Enter a whole number.",
                                   "Negative numbers are not allowed.",
                                   "Zero is not allowed.",
                                   "This field is required."};

const EngineLocalizations kSpanish{"Aceptar",
                                   "Cancelar",
                                   "Cerrar",
                                   "Atrás",
                                   "Más",
                                   "Mostrar contraseña",
                                   "Ocultar contraseña",
                                   "Cerrar",
                                   "Buscar",
                                   "Copiar",
                                   "Cortar",
                                   "Pegar",
                                   "Seleccionar todo",
                                   "Abrir el menú de navegación",
                                   "Actualizar",
                                   "Seleccionar fecha",
                                   "Seleccionar hora",
                                   "Ingresa un número.",
                                   "Ingresa un número entero.",
                                   "No se permiten números negativos.",
                                   "No se permite el cero.",
                                   "Este campo es obligatorio."};

class EngineDelegate : public LocalizationsDelegate<EngineLocalizations> {
 public:
  bool isSupported(const Locale& l) const override {
    // The country plays no part: es_MX and es_ES both get the Spanish table.
    return l.languageCode == "en" || l.languageCode == "es";
  }
  // Loading the same language twice yields the same address, so two LocalizationsData built for it
  // compare equal in this entry.
  std::shared_ptr<const EngineLocalizations> load(const Locale& l) const override {
    // The tables are static; the shared pointer does not own them.
    return std::shared_ptr<const EngineLocalizations>(&EngineLocalizations::forLocale(l),
                                                      [](const EngineLocalizations*) {});
  }
};

}  // namespace

const EngineLocalizations& EngineLocalizations::forLocale(const Locale& locale) {
  // Any language other than Spanish falls back to English, including ones isSupported() refuses.
  return locale.languageCode == "es" ? kSpanish : kEnglish;
}

const EngineLocalizations& EngineLocalizations::of(BuildContext& context) {
  auto* l = Localizations::of<EngineLocalizations>(context);
  return l ? *l : kEnglish;
}

std::shared_ptr<const LocalizationsDelegateBase> EngineLocalizations::delegate() {
  // Created on the first call and shared by every later one.
  static auto d = std::make_shared<const EngineDelegate>();
  return d;
}

const std::vector<Locale>& EngineLocalizations::supportedLocales() {
  static const std::vector<Locale> locales{{"en", ""}, {"es", ""}};
  return locales;
}

}  // namespace ui
