// The frames widget tests pump what they test in.
#pragma once

#include <utility>

#include "engine/core/theme.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"

namespace ui {

// The body as an app's home page, in a scaffold.
inline Widget InApp(Widget body) {
  return App({.home = Scaffold({.body = std::move(body)})});
}

// The body centred on that page, the app in the given theme mode.
inline Widget CenteredInApp(Widget body, ThemeMode mode = ThemeMode::light) {
  return App({.themeMode = mode, .home = Scaffold({.body = Center(std::move(body))})});
}

}  // namespace ui
