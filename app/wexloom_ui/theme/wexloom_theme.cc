/*
 * Turns a colour set into text styles and a complete engine theme, and keeps the light, dark or
 * system choice in the preference store. A view's set is looked up by brightness, its typography
 * reads colours back from that set, and toThemeData copies both into engine fields. The store sits
 * in one process-wide slot that initialize must fill first; until then the mode reads as system
 * and saves do nothing.
 */
#include "app/wexloom_ui/theme/wexloom_theme.h"

#include "platform/prefs/preferences.h"

namespace app {

namespace {

// The function-local static is created on first use and starts empty; returning a reference lets
// initialize and resetForTesting replace the pointer itself.
std::shared_ptr<prefs::Preferences>& storeSlot() {
  static std::shared_ptr<prefs::Preferences> store;
  return store;
}

ui::TextStyle style(const char* family, int weight, double size, ui::Color color) {
  return ui::TextStyle{
      .color = color, .fontSize = size, .fontWeight = weight, .fontFamily = family};
}

}  // namespace

ui::TextStyle appFont(const std::string& family, int weight, std::optional<double> size,
                      std::optional<ui::Color> color) {
  return ui::TextStyle{
      .color = color, .fontSize = size, .fontWeight = weight, .fontFamily = family};
}

using H = WexloomTheme;

ui::TextStyle ThemeTypography::displaySmall() const {
  return style(H::kHeadingFamily, 600, 36, theme_.primaryText());
}
ui::TextStyle ThemeTypography::headlineMedium() const {
  return style(H::kHeadingFamily, 600, 24, theme_.primaryText());
}
ui::TextStyle ThemeTypography::headlineSmall() const {
  return style(H::kHeadingFamily, 400, 24, theme_.primaryText());
}
ui::TextStyle ThemeTypography::titleLarge() const {
  return style(H::kHeadingFamily, 500, 22, theme_.primaryText());
}
ui::TextStyle ThemeTypography::titleMedium() const {
  return style(H::kBodyFamily, 600, 18, theme_.primaryText());
}
ui::TextStyle ThemeTypography::titleSmall() const {
  return titleMedium();
}
// The label styles match the body styles in family, weight and size (500 at 16, 14 and 12) and
// differ only in taking the secondary text colour.
ui::TextStyle ThemeTypography::labelLarge() const {
  return style(H::kBodyFamily, 500, 16, theme_.secondaryText());
}
ui::TextStyle ThemeTypography::labelMedium() const {
  return style(H::kBodyFamily, 500, 14, theme_.secondaryText());
}
ui::TextStyle ThemeTypography::labelSmall() const {
  return style(H::kBodyFamily, 500, 12, theme_.secondaryText());
}
ui::TextStyle ThemeTypography::bodyLarge() const {
  return style(H::kBodyFamily, 500, 16, theme_.primaryText());
}
ui::TextStyle ThemeTypography::bodyMedium() const {
  return style(H::kBodyFamily, 500, 14, theme_.primaryText());
}
ui::TextStyle ThemeTypography::bodySmall() const {
  return style(H::kBodyFamily, 500, 12, theme_.primaryText());
}

const WexloomTheme& WexloomTheme::forBrightness(ui::Brightness brightness) {
  // Both sets live until the process ends, so the returned reference, and the one a
  // ThemeTypography keeps to its set, stays valid.
  static const LightModeTheme light;
  static const DarkModeTheme dark;
  if (brightness == ui::Brightness::dark) return dark;
  return light;
}

const WexloomTheme& WexloomTheme::of(ui::BuildContext& context) {
  return forBrightness(ui::Theme::of(context).brightness);
}

ui::ThemeData WexloomTheme::toThemeData() const {
  ui::ThemeData t =
      brightness() == ui::Brightness::dark ? ui::ThemeData::dark() : ui::ThemeData::light();
  t.colorScheme.primary = primary();
  t.colorScheme.onPrimary = ui::Color(0xffffffff);
  t.colorScheme.secondary = secondary();
  t.colorScheme.surface = secondaryBackground();
  t.colorScheme.onSurface = primaryText();
  t.colorScheme.error = error();
  // Controls draw their boundaries in it (unchecked boxes, off switches, outlined buttons, chips),
  // which must read against the surfaces; the alternate colour is too close to them for that and
  // stays for dividers and tracks.
  t.colorScheme.outline = secondaryText();
  auto ty = typography();
  // The initialiser is positional, so its order must follow the field order of TextTheme; the
  // twelve values share one type, and a swap would still compile.
  t.textTheme =
      ui::TextTheme{ty.displaySmall(), ty.headlineMedium(), ty.headlineSmall(), ty.titleLarge(),
                    ty.titleMedium(),  ty.titleSmall(),     ty.labelLarge(),    ty.labelMedium(),
                    ty.labelSmall(),   ty.bodyLarge(),      ty.bodyMedium(),    ty.bodySmall()};
  t.scaffoldBackgroundColor = primaryBackground();
  t.cardColor = secondaryBackground();
  t.dividerColor = alternate();
  t.fontFamily = kBodyFamily;
  return t;
}

const ui::ThemeData& WexloomTheme::themeDataFor(ui::ThemeMode mode, ui::Brightness desktop) {
  // Each theme is built once, on the first call; static storage lets a reference be handed out.
  static const ui::ThemeData light = forBrightness(ui::Brightness::light).toThemeData();
  static const ui::ThemeData dark = forBrightness(ui::Brightness::dark).toThemeData();
  return ui::themeForMode(mode, desktop, light, dark);
}

base::Future<void> WexloomTheme::initialize() {
  storeSlot() = co_await prefs::Preferences::getInstance();
}

void WexloomTheme::resetForTesting() {
  storeSlot().reset();
}

ui::ThemeMode WexloomTheme::themeMode() {
  auto& store = storeSlot();
  if (!store) return ui::ThemeMode::system;
  // Three states matter: true is dark, false is light and an absent value is system.
  std::optional<bool> dark;
  try {
    dark = store->getBool(kThemeModeKey);
  } catch (const prefs::PreferenceTypeError&) {
    // A value of the wrong type counts as no choice, so a bad entry doesn't make the lookup throw.
    return ui::ThemeMode::system;
  }
  if (!dark) return ui::ThemeMode::system;
  return *dark ? ui::ThemeMode::dark : ui::ThemeMode::light;
}

base::Future<void> WexloomTheme::saveThemeMode(ui::ThemeMode mode) {
  // This copies the shared pointer, so the store outlives the suspension below even if the slot is
  // cleared meanwhile.
  auto store = storeSlot();
  if (!store) co_return;
  if (mode == ui::ThemeMode::system)
    co_await store->remove(kThemeModeKey);
  else
    co_await store->setBool(kThemeModeKey, mode == ui::ThemeMode::dark);
}

ui::TextStyle TextStyleHelper::override(const ui::TextStyle& s, const StyleOverride& w) {
  ui::TextStyle given{.color = w.color,
                      .fontSize = w.fontSize,
                      .fontWeight = w.fontWeight,
                      .fontFamily = w.fontFamily,
                      .fontStyle = w.fontStyle,
                      .letterSpacing = w.letterSpacing,
                      .height = w.lineHeight,
                      .decoration = w.decoration};
  if (!w.font) return s.merge(given);
  ui::TextStyle r = *w.font;
  // These five fields never come from the font: with a style of size 14 and weight 500 and a font
  // of size 30 and weight 300, the result is 14 and 500. A field missing from both the overrides
  // and the style ends up unset, whatever the font had.
  r.color = w.color ? w.color : s.color;
  r.fontSize = w.fontSize ? w.fontSize : s.fontSize;
  r.letterSpacing = w.letterSpacing ? w.letterSpacing : s.letterSpacing;
  r.fontWeight = w.fontWeight ? w.fontWeight : s.fontWeight;
  r.fontStyle = w.fontStyle ? w.fontStyle : s.fontStyle;
  // Decoration and line height work the other way: the font's own values stay unless replaced, and
  // the style's are dropped.
  if (w.decoration) r.decoration = w.decoration;
  if (w.lineHeight) r.height = w.lineHeight;
  return r;
}

}  // namespace app
