// The App root: theme, strings, the snack-bar host and the root navigator in place.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/locale.h"
#include "engine/core/localizations.h"
#include "engine/core/navigator.h"
#include "engine/core/theme.h"

namespace ui {

// A pushed page fades in while rising a little into place.
PageTransitionsData fadeUpwardsPageTransitions(
    base::Duration duration = std::chrono::milliseconds(250));

struct AppProps {
  Key key;
  GlobalKey<NavigatorState> navigatorKey;  // the root navigator, for services
  ThemeData theme = ThemeData::light();
  ThemeData darkTheme = ThemeData::dark();
  ThemeMode themeMode = ThemeMode::system;
  std::optional<Locale> locale;  // else resolved from the window's languages
  std::vector<Locale> supportedLocales{{"en", ""}, {"es", ""}};
  std::vector<std::shared_ptr<const LocalizationsDelegateBase>> localizationsDelegates;
  Widget home;
  // Wraps the navigator (a router's shell); gets the navigator as child.
  std::function<Widget(BuildContext&, Widget navigator)> builder;
  // Supplies the navigator itself (routers); `home` is ignored then.
  std::function<Widget(BuildContext&)> navigatorBuilder;
  // How pushed pages come in; none: at once.
  std::optional<PageTransitionsData> pageTransitions = fadeUpwardsPageTransitions();
};
Widget App(AppProps p);

}  // namespace ui
