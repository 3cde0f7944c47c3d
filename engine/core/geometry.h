// Plain value types shared by widgets, themes and renderers: colours, sizes, insets, decorations
// and text styles. All are small aggregates so that screens write them with designated
// initialisers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// All four channels share one 32-bit word, alpha in the top byte and blue in the lowest, so
// equality is one integer comparison. A default Color is opaque black, not transparent.
struct Color {
  std::uint32_t argb = 0xff000000;
  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t v) : argb(v) {}
  // Each channel keeps only its low eight bits, so a value out of range wraps instead of clamping:
  // 256 becomes 0 and -1 becomes 255. The casts to unsigned come before the shifts because 255 <<
  // 24 does not fit a signed int. fromARGB(128, 255, 0, 0) gives 0x80ff0000.
  static constexpr Color fromARGB(int a, int r, int g, int b) {
    return Color((std::uint32_t(a & 0xff) << 24) | (std::uint32_t(r & 0xff) << 16) |
                 (std::uint32_t(g & 0xff) << 8) | std::uint32_t(b & 0xff));
  }
  constexpr int alpha() const { return int((argb >> 24) & 0xff); }
  constexpr int red() const { return int((argb >> 16) & 0xff); }
  constexpr int green() const { return int((argb >> 8) & 0xff); }
  constexpr int blue() const { return int(argb & 0xff); }
  constexpr double opacity() const { return alpha() / 255.0; }
  constexpr Color withAlpha(int a) const { return fromARGB(a, red(), green(), blue()); }
  // Replaces the opacity (0..1), rounding to the nearest alpha byte.
  constexpr Color withOpacity(double o) const {
    // Clamping comes first, so the mask in fromARGB cannot wrap the result. The cast to int
    // truncates, and the added 0.5 turns that into rounding: 0.5 * 255 + 0.5 = 128, alpha 0x80.
    return withAlpha(int(o < 0 ? 0 : o > 1 ? 255 : o * 255 + 0.5));
  }
  constexpr bool operator==(const Color&) const = default;
  std::string hex() const;  // "#aarrggbb"
};

namespace Colors {
inline constexpr Color transparent{0x00000000};
inline constexpr Color black{0xff000000};
inline constexpr Color white{0xffffffff};
inline constexpr Color red{0xfff44336};
inline constexpr Color orange{0xffff9800};
inline constexpr Color green{0xff4caf50};
inline constexpr Color blue{0xff2196f3};
inline constexpr Color grey{0xff9e9e9e};
// Alpha 0x8a is 138, and 138 / 255 is about 0.54.
inline constexpr Color black54{0x8a000000};
}  // namespace Colors

struct Offset {
  double dx = 0, dy = 0;
  bool operator==(const Offset&) const = default;
  Offset operator+(const Offset& o) const { return {dx + o.dx, dy + o.dy}; }
  Offset operator-(const Offset& o) const { return {dx - o.dx, dy - o.dy}; }
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  // The left and top edges belong to the rectangle, the right and bottom ones do not, so two
  // rectangles that share an edge never both contain a point on it. With left 0 and width 10, x =
  // 0 is inside and x = 10 is outside. A zero width or height contains nothing.
  bool contains(Offset p) const {
    return p.dx >= left && p.dx < left + width && p.dy >= top && p.dy < top + height;
  }
};

struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
  // The horizontal value goes to left and right, the vertical one to top and bottom: symmetric(16,
  // 8) is {16, 8, 16, 8} in the field order left, top, right, bottom.
  static constexpr EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static constexpr EdgeInsets fromLTRB(double l, double t, double r, double b) {
    return {l, t, r, b};
  }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  bool operator==(const EdgeInsets&) const = default;
};

// -1..1 on each axis; (0, 0) is the centre.
struct Alignment {
  double x = 0, y = 0;
  bool operator==(const Alignment&) const = default;
};
namespace Alignments {
// Negative y points to the top, as in a coordinate system whose y grows downwards.
inline constexpr Alignment topLeft{-1, -1};
inline constexpr Alignment topCenter{0, -1};
inline constexpr Alignment topRight{1, -1};
inline constexpr Alignment centerLeft{-1, 0};
inline constexpr Alignment center{0, 0};
inline constexpr Alignment centerRight{1, 0};
inline constexpr Alignment bottomLeft{-1, 1};
inline constexpr Alignment bottomCenter{0, 1};
inline constexpr Alignment bottomRight{1, 1};
}  // namespace Alignments

struct BorderRadius {
  // The bottom corners run left then right, not clockwise, which matters when the four values are
  // given by position.
  double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
  static constexpr BorderRadius circular(double r) { return {r, r, r, r}; }
  bool operator==(const BorderRadius&) const = default;
};

struct BorderSide {
  Color color = Colors::black;
  double width = 1;
  bool operator==(const BorderSide&) const = default;
};

struct Border {
  // An empty side means no border there, while a default BorderSide is a black line of width 1.
  // The order starts at the top, unlike EdgeInsets, which starts at the left.
  std::optional<BorderSide> top, right, bottom, left;
  static Border all(BorderSide s) { return {s, s, s, s}; }
  bool operator==(const Border&) const = default;
};

struct BoxShadow {
  // Black at alpha 0x33, which is 51 / 255 = 0.2 opacity.
  Color color = Color(0x33000000);
  Offset offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  bool operator==(const BoxShadow&) const = default;
};

enum class BoxShape { rectangle, circle };

struct BoxDecoration {
  // Unset is distinct from a set but transparent colour, and the two compare as different
  // decorations.
  std::optional<Color> color;
  std::optional<Border> border;
  std::optional<BorderRadius> borderRadius;
  std::vector<BoxShadow> boxShadow;
  BoxShape shape = BoxShape::rectangle;
  bool operator==(const BoxDecoration&) const = default;
};

// A bound at or above kUnbounded means "no limit" on that side.
inline constexpr double kUnbounded = 1e9;

// The sizes a box may take: its parent's limits, handed down in layout.
struct BoxConstraints {
  // The defaults set no limit: the minimum is 0 and the maximum is kUnbounded on both axes.
  double minWidth = 0, maxWidth = kUnbounded, minHeight = 0, maxHeight = kUnbounded;
  bool operator==(const BoxConstraints&) const = default;

  // Minimum equals maximum on each axis, so constrain() returns exactly this size whatever it is
  // given.
  static BoxConstraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static BoxConstraints loose(Size s) { return {0, s.width, 0, s.height}; }
  bool hasBoundedWidth() const { return maxWidth < kUnbounded; }
  bool hasBoundedHeight() const { return maxHeight < kUnbounded; }
  // The test is >= rather than ==, so limits whose minimum exceeds the maximum count as tight too.
  bool hasTightWidth() const { return minWidth >= maxWidth; }
  bool hasTightHeight() const { return minHeight >= maxHeight; }
  bool isTight() const { return hasTightWidth() && hasTightHeight(); }
  // The minimum is tested first and therefore wins if the two limits cross. With limits 100..300,
  // 50 becomes 100, 400 becomes 300 and 200 stays.
  double constrainWidth(double w) const { return w < minWidth ? minWidth : w > maxWidth ? maxWidth : w; }
  double constrainHeight(double h) const {
    return h < minHeight ? minHeight : h > maxHeight ? maxHeight : h;
  }
  Size constrain(Size s) const { return {constrainWidth(s.width), constrainHeight(s.height)}; }
  Size smallest() const { return {minWidth, minHeight}; }
  // On an unbounded axis this returns the huge kUnbounded value itself, so check hasBoundedWidth()
  // or hasBoundedHeight() before using it as a real size.
  Size biggest() const { return {maxWidth, maxHeight}; }
  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  // These limits, kept inside other's.
  BoxConstraints enforce(const BoxConstraints& o) const {
    // Both ends are clamped into the other's range, so ordered limits stay ordered. Under
    // 100..300, the range 0..500 becomes 100..300, and 0..50 becomes the tight 100..100.
    auto clamp = [](double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; };
    return {clamp(minWidth, o.minWidth, o.maxWidth), clamp(maxWidth, o.minWidth, o.maxWidth),
            clamp(minHeight, o.minHeight, o.maxHeight), clamp(maxHeight, o.minHeight, o.maxHeight)};
  }
  // Less room by the insets on every side (never below zero).
  BoxConstraints deflate(const EdgeInsets& e) const;
  // Tight on the given sides, within these limits.
  BoxConstraints tighten(std::optional<double> width, std::optional<double> height) const;
};

enum class Axis { horizontal, vertical };
enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
enum class MainAxisSize { min, max };
enum class TextAlign { start, end, left, right, center, justify };
enum class TextOverflow { clip, ellipsis, fade, visible };
enum class TextDirection { ltr, rtl };
enum class FontStyle { normal, italic };
enum class TextDecoration { none, underline, lineThrough, overline };
enum class BoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };
enum class Brightness { light, dark };
enum class Clip { none, hardEdge, antiAlias };
enum class StackFit { loose, expand };
enum class FlexFit { tight, loose };

// Every field is optional so that styles merge: a set field wins over the style below it.
struct TextStyle {
  std::optional<Color> color;
  std::optional<double> fontSize;
  std::optional<int> fontWeight;  // 100..900
  std::optional<std::string> fontFamily;
  std::optional<FontStyle> fontStyle;
  std::optional<double> letterSpacing;
  std::optional<double> height;  // line height as a factor of the size
  std::optional<TextDecoration> decoration;
  // A vector has no separate unset state, so an empty list cannot be told from one that was never
  // given.
  std::vector<std::string> fontFeatures;  // e.g. "tnum" for tabular figures

  // Fields set in `over` replace this style's.
  TextStyle merge(const TextStyle& over) const;
  bool operator==(const TextStyle&) const = default;
};

}  // namespace ui
