// The app's colour sets and text styles for light and dark views, and the stored theme mode.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/theme.h"

namespace prefs {
class Preferences;
}

namespace app {

class WexloomTheme;

// The twelve named text styles.
class Typography {
 public:
  virtual ~Typography() = default;
  virtual ui::TextStyle displaySmall() const = 0;
  virtual ui::TextStyle headlineMedium() const = 0;
  virtual ui::TextStyle headlineSmall() const = 0;
  virtual ui::TextStyle titleLarge() const = 0;
  virtual ui::TextStyle titleMedium() const = 0;
  virtual ui::TextStyle titleSmall() const = 0;
  virtual ui::TextStyle labelLarge() const = 0;
  virtual ui::TextStyle labelMedium() const = 0;
  virtual ui::TextStyle labelSmall() const = 0;
  virtual ui::TextStyle bodyLarge() const = 0;
  virtual ui::TextStyle bodyMedium() const = 0;
  virtual ui::TextStyle bodySmall() const = 0;
};

// The styles of one colour set, coloured from its slots.
class ThemeTypography : public Typography {
 public:
  explicit ThemeTypography(const WexloomTheme& theme) : theme_(theme) {}
  ui::TextStyle displaySmall() const override;
  ui::TextStyle headlineMedium() const override;
  ui::TextStyle headlineSmall() const override;
  ui::TextStyle titleLarge() const override;
  ui::TextStyle titleMedium() const override;
  ui::TextStyle titleSmall() const override;
  ui::TextStyle labelLarge() const override;
  ui::TextStyle labelMedium() const override;
  ui::TextStyle labelSmall() const override;
  ui::TextStyle bodyLarge() const override;
  ui::TextStyle bodyMedium() const override;
  ui::TextStyle bodySmall() const override;

 private:
  const WexloomTheme& theme_;
};

class WexloomTheme {
 public:
  static constexpr const char* kThemeModeKey = "__theme_mode__";
  static constexpr const char* kHeadingFamily = "Urbanist";
  static constexpr const char* kBodyFamily = "Plus Jakarta Sans";

  virtual ~WexloomTheme() = default;

  // The dark set under a dark engine theme, else the light one.
  static const WexloomTheme& of(ui::BuildContext& context);
  static const WexloomTheme& forBrightness(ui::Brightness brightness);

  virtual ui::Color primary() const = 0;
  virtual ui::Color secondary() const = 0;
  virtual ui::Color alternate() const = 0;
  virtual ui::Color primaryText() const = 0;
  virtual ui::Color secondaryText() const = 0;
  virtual ui::Color primaryBackground() const = 0;
  virtual ui::Color secondaryBackground() const = 0;
  virtual ui::Color accent1() const = 0;
  virtual ui::Color accent2() const = 0;
  virtual ui::Color accent4() const = 0;
  virtual ui::Color success() const = 0;
  virtual ui::Color warning() const = 0;
  virtual ui::Color error() const = 0;
  virtual ui::Color info() const = 0;
  virtual ui::Brightness brightness() const = 0;

  ThemeTypography typography() const { return ThemeTypography(*this); }
  std::string displaySmallFamily() const { return kHeadingFamily; }
  std::string titleMediumFamily() const { return kBodyFamily; }
  ui::TextStyle displaySmall() const { return typography().displaySmall(); }
  ui::TextStyle headlineMedium() const { return typography().headlineMedium(); }
  ui::TextStyle headlineSmall() const { return typography().headlineSmall(); }
  ui::TextStyle titleLarge() const { return typography().titleLarge(); }
  ui::TextStyle titleMedium() const { return typography().titleMedium(); }
  ui::TextStyle titleSmall() const { return typography().titleSmall(); }
  ui::TextStyle labelLarge() const { return typography().labelLarge(); }
  ui::TextStyle labelMedium() const { return typography().labelMedium(); }
  ui::TextStyle labelSmall() const { return typography().labelSmall(); }
  ui::TextStyle bodyLarge() const { return typography().bodyLarge(); }
  ui::TextStyle bodyMedium() const { return typography().bodyMedium(); }
  ui::TextStyle bodySmall() const { return typography().bodySmall(); }

  // The engine theme a root view installs for this set.
  ui::ThemeData toThemeData() const;

  // The engine theme for a mode; system follows the desktop's brightness.
  static const ui::ThemeData& themeDataFor(ui::ThemeMode mode, ui::Brightness desktop);

  // Keeps the preference store for the process; awaited before the root view is built.
  static base::Future<void> initialize();
  // System without a store or without a stored value.
  static ui::ThemeMode themeMode();
  // Ignored without a store; system removes the key.
  static base::Future<void> saveThemeMode(ui::ThemeMode mode);
  // Forgets the store (tests).
  static void resetForTesting();
};

class LightModeTheme : public WexloomTheme {
 public:
  ui::Color primary() const override { return ui::Color(0xff4b986c); }
  ui::Color secondary() const override { return ui::Color(0xff928163); }
  ui::Color alternate() const override { return ui::Color(0xffc8d7e4); }
  ui::Color primaryText() const override { return ui::Color(0xff0f172a); }
  ui::Color secondaryText() const override { return ui::Color(0xff384e58); }
  ui::Color primaryBackground() const override { return ui::Color(0xfff1f4f8); }
  ui::Color secondaryBackground() const override { return ui::Color(0xffffffff); }
  ui::Color accent1() const override { return ui::Color(0x4d4b986c); }
  ui::Color accent2() const override { return ui::Color(0x4d928163); }
  ui::Color accent4() const override { return ui::Color(0xcdffffff); }
  ui::Color success() const override { return ui::Color(0xff336a4a); }
  ui::Color warning() const override { return ui::Color(0xfff3c344); }
  ui::Color error() const override { return ui::Color(0xffc4454d); }
  ui::Color info() const override { return ui::Color(0xffffffff); }
  ui::Brightness brightness() const override { return ui::Brightness::light; }
};

class DarkModeTheme : public LightModeTheme {
 public:
  ui::Color alternate() const override { return ui::Color(0xff17282e); }
  ui::Color primaryText() const override { return ui::Color(0xffffffff); }
  ui::Color secondaryText() const override { return ui::Color(0xff658593); }
  ui::Color primaryBackground() const override { return ui::Color(0xff0b191e); }
  ui::Color secondaryBackground() const override { return ui::Color(0xff0d1e23); }
  ui::Color accent4() const override { return ui::Color(0xb20b191e); }
  ui::Brightness brightness() const override { return ui::Brightness::dark; }
};

// What `override` may replace; unset fields keep the style's value.
struct StyleOverride {
  std::optional<ui::Color> color;
  std::optional<ui::TextDecoration> decoration;
  std::optional<ui::TextStyle> font;
  std::optional<std::string> fontFamily;
  std::optional<double> fontSize;
  std::optional<ui::FontStyle> fontStyle;
  std::optional<int> fontWeight;
  std::optional<double> letterSpacing;
  std::optional<double> lineHeight;
};

struct TextStyleHelper {
  // Without `font`: the style with the given fields replaced. With `font`: `font` taking colour,
  // size, spacing, weight and font style from the given fields or else from the style; its family
  // wins over `fontFamily`.
  static ui::TextStyle override(const ui::TextStyle& style, const StyleOverride& with);
};

// A style of one of the app's families at a weight and size (the web-font styles of the app).
ui::TextStyle appFont(const std::string& family, int weight = 400,
                      std::optional<double> size = std::nullopt,
                      std::optional<ui::Color> color = std::nullopt);

}  // namespace app
