/*
 * Builds the light and dark themes and decides which one applies. The light versions are the
 * structs' default values; the dark ones replace some of them, and both derive their text styles
 * from the color scheme.
 */
#include "engine/core/theme.h"

namespace ui {

ColorScheme ColorScheme::light() {
  return ColorScheme{};
}

ColorScheme ColorScheme::dark() {
  return ColorScheme{.brightness = Brightness::dark,
                     .primary = Color(0xffd0bcff),
                     .onPrimary = Color(0xff381e72),
                     .secondary = Color(0xffccc2dc),
                     .onSecondary = Color(0xff332d41),
                     .surface = Color(0xff1c1b1f),
                     .onSurface = Color(0xffe6e1e5),
                     .error = Color(0xfff2b8b5),
                     .onError = Color(0xff601410),
                     .outline = Color(0xff938f99)};
}

TextTheme TextTheme::forColor(Color text) {
  auto s = [text](double size, int weight) {
    return TextStyle{.color = text, .fontSize = size, .fontWeight = weight};
  };
  return TextTheme{s(36, 400), s(28, 400), s(24, 400), s(22, 400), s(16, 500), s(14, 500),
                   s(14, 500), s(12, 500), s(11, 500), s(16, 400), s(14, 400), s(12, 400)};
}

ThemeData ThemeData::light() {
  ThemeData t;
  t.textTheme = TextTheme::forColor(t.colorScheme.onSurface);
  return t;
}

ThemeData ThemeData::dark() {
  ThemeData t;
  t.brightness = Brightness::dark;
  t.colorScheme = ColorScheme::dark();
  // Must follow the assignment of the dark color scheme, or the text would take the default
  // scheme's onSurface.
  t.textTheme = TextTheme::forColor(t.colorScheme.onSurface);
  t.scaffoldBackgroundColor = t.colorScheme.surface;
  t.cardColor = Color(0xff2b2930);
  t.dividerColor = Color(0x1fffffff);
  t.hoverColor = Color(0x0affffff);
  t.disabledColor = Color(0x62ffffff);
  return t;
}

const ThemeData& Theme::of(BuildContext& context) {
  // Static because a reference is returned: it has to outlive the call when no Theme is found.
  static const ThemeData fallback = ThemeData::light();
  auto* w = context.dependOnInherited<class Theme>();
  return w ? w->value() : fallback;
}

Widget Theme(ThemeProps props) {
  // The word class is needed, since this function hides the type of the same name.
  return std::make_shared<const class Theme>(std::move(props.data), std::move(props.child));
}

// Returns one of the two references passed in, so the caller's themes must outlive the result.
// Modes other than dark and light follow the platform.
const ThemeData& themeForMode(ThemeMode mode, Brightness platform, const ThemeData& light,
                              const ThemeData& dark) {
  if (mode == ThemeMode::dark) return dark;
  if (mode == ThemeMode::light) return light;
  return platform == Brightness::dark ? dark : light;
}

}  // namespace ui
