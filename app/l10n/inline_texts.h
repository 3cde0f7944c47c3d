// Texts a screen writes out in both languages itself, beside the app's table.
#pragma once

#include <string>

#include "app/l10n/app_localizations.h"

namespace app {

// The English or the Spanish text, for the language of the localisation scope above `context`.
inline std::string tr(ui::BuildContext& context, const char* english, const char* spanish) {
  return AppLocalizations::of(context).isSpanish() ? spanish : english;
}
// The same for a language already looked up.
inline std::string tr(bool es, const char* english, const char* spanish) {
  return es ? spanish : english;
}

}  // namespace app
