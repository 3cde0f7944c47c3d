// Theme data for light and dark, handed down the tree by Theme.
#pragma once

#include <optional>
#include <string>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

enum class ThemeMode { system, light, dark };

struct ColorScheme {
  Brightness brightness = Brightness::light;
  Color primary{0xff6750a4};
  Color onPrimary{0xffffffff};
  Color secondary{0xff625b71};
  Color onSecondary{0xffffffff};
  Color surface{0xfffffbfe};
  Color onSurface{0xff1c1b1f};
  Color error{0xffb3261e};
  Color onError{0xffffffff};
  Color outline{0xff79747e};
  // Tonal fills (tonal buttons); a scheme that names none tints with the secondary colour.
  std::optional<Color> secondaryContainer;
  std::optional<Color> onSecondaryContainer;
  Color secondaryContainerOrTint() const {
    return secondaryContainer.value_or(secondary.withOpacity(0.2));
  }
  Color onSecondaryContainerOrText() const { return onSecondaryContainer.value_or(onSurface); }
  static ColorScheme light();
  static ColorScheme dark();
  bool operator==(const ColorScheme&) const = default;
};

struct TextTheme {
  TextStyle displaySmall, headlineMedium, headlineSmall, titleLarge, titleMedium, titleSmall,
      labelLarge, labelMedium, labelSmall, bodyLarge, bodyMedium, bodySmall;
  static TextTheme forColor(Color text);
  bool operator==(const TextTheme&) const = default;
};

struct ThemeData {
  Brightness brightness = Brightness::light;
  ColorScheme colorScheme;
  TextTheme textTheme;
  Color scaffoldBackgroundColor{0xfffffbfe};
  Color cardColor{0xffffffff};
  Color dividerColor{0x1f000000};
  Color hoverColor{0x0a000000};
  Color disabledColor{0x61000000};
  std::string fontFamily;
  static ThemeData light();
  static ThemeData dark();
  bool operator==(const ThemeData&) const = default;
};

struct ThemeProps {
  ThemeData data;
  Widget child;
};

class Theme : public InheritedValue<ThemeData> {
 public:
  using InheritedValue::InheritedValue;
  // The theme in force; the light default when no Theme is above.
  static const ThemeData& of(BuildContext& context);
};

Widget Theme(ThemeProps props);

// The theme a mode picks: system follows the window's brightness.
const ThemeData& themeForMode(ThemeMode mode, Brightness platform, const ThemeData& light,
                              const ThemeData& dark);

}  // namespace ui
