/*
 * Converts colours between CSS text and ui::Color. parseCssColor trims and lower-cases the text,
 * then goes by its shape: a leading # leads to the hex reader, a parenthesis to the rgb or hsl
 * reader, anything else to the keyword table. Function arguments are first split into numbers with
 * units, and each channel then decides which units it takes. Helpers that can refuse also receive
 * the caller's whole text, so that notAColor can quote it when it throws. cssHexColor goes the
 * other way and writes the shortest hex form that reads back as the same colour.
 */
#include "app/wexloom/nav/css_color.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace app {
namespace {

// Names are lower case because the lookup compares them with lowered text; rgb is 0xRRGGBB, and
// the parser adds the opaque alpha.
struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

// Every keyword CSS defines for a colour (besides "transparent").
constexpr std::array<NamedColor, 148> kNamedColors{{
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
}};

// Never returns, so a branch that ends here needs no value, such as the unit checks in channel and
// degrees.
[[noreturn]] void notAColor(std::string_view text) {
  throw std::invalid_argument("not a CSS colour: " + std::string(text));
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The result points into the caller's text, which must outlive it; text of blanks alone comes back
// empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Expects lowered text: 'c' gives 12, while 'C' gives -1 like any other non-digit.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digits come as red, green, blue and then alpha, without the #; an absent alpha means 255.
ui::Color parseHex(std::string_view digits, std::string_view whole) {
  std::vector<int> v;
  for (char c : digits) {
    int d = hexDigit(c);
    if (d < 0) notAColor(whole);
    v.push_back(d);
  }
  auto pair = [&](std::size_t i) { return v[i] * 16 + v[i + 1]; };
  switch (v.size()) {
    case 3:
    case 4: {
      // Times 17 doubles a digit: a is 10, and 10 * 17 = 170 = 0xaa.
      int a = v.size() == 4 ? v[3] * 17 : 255;
      return ui::Color::fromARGB(a, v[0] * 17, v[1] * 17, v[2] * 17);
    }
    case 6:
    case 8:
      return ui::Color::fromARGB(v.size() == 8 ? pair(6) : 255, pair(0), pair(2), pair(4));
    default:
      notAColor(whole);
  }
}

struct Component {
  double value;
  std::string unit;  // "", "%", or an angle unit
};

Component component(std::string_view token, std::string_view whole) {
  token = trim(token);
  // std::from_chars takes a minus sign but no plus sign, so a plus is dropped first.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars also reads inf and nan, which must not reach the rounding or the hue arithmetic.
  if (ec != std::errc() || end == token.data() || !std::isfinite(value)) notAColor(whole);
  return {value, std::string(end, token.data() + token.size())};
}

// The arguments of rgb()/hsl(): comma-separated, or blank-separated with "/" before the alpha.
std::vector<Component> arguments(std::string_view inside, std::string_view whole) {
  std::vector<std::string_view> tokens;
  bool slashAlpha = false;
  // One comma settles the form for the whole list, and a slash is then refused.
  if (inside.find(',') != std::string_view::npos) {
    if (inside.find('/') != std::string_view::npos) notAColor(whole);
    std::size_t start = 0;
    while (true) {
      std::size_t comma = inside.find(',', start);
      // After the last comma the count is huge, and substr cuts it at the end of the text. In 1,,3
      // the middle token is empty and is refused below.
      tokens.push_back(trim(inside.substr(start, comma - start)));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  } else {
    std::string_view colours = inside;
    std::string_view alpha;
    if (auto slash = inside.find('/'); slash != std::string_view::npos) {
      colours = inside.substr(0, slash);
      alpha = trim(inside.substr(slash + 1));
      slashAlpha = true;
    }
    std::size_t i = 0;
    while (i < colours.size()) {
      while (i < colours.size() && isBlank(colours[i])) ++i;
      std::size_t start = i;
      while (i < colours.size() && !isBlank(colours[i])) ++i;
      if (i > start) tokens.push_back(colours.substr(start, i - start));
    }
    // The slash form needs exactly three values before it: 10 20 30 / 50% becomes four tokens,
    // while 1 2 / 3 is refused even though it has three in total.
    if (slashAlpha) {
      if (tokens.size() != 3) notAColor(whole);
      tokens.push_back(alpha);
    }
  }
  if (tokens.size() != 3 && tokens.size() != 4) notAColor(whole);
  std::vector<Component> out;
  for (auto t : tokens) {
    if (t.empty()) notAColor(whole);
    out.push_back(component(t, whole));
  }
  return out;
}

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Gives 0 to 255, clamping before it rounds: 300 becomes 255, -5 becomes 0, and 50% is 127.5,
// which rounds to 128.
int channel(const Component& c, std::string_view whole) {
  double v;
  if (c.unit == "%") {
    v = clamp01(c.value / 100) * 255;
  } else if (c.unit.empty()) {
    v = std::clamp(c.value, 0.0, 255.0);
  } else {
    notAColor(whole);
  }
  return static_cast<int>(std::lround(v));
}

// Unlike a colour channel, a plain number runs from 0 to 1 here: 0.25 * 255 = 63.75 gives 64, and
// 150% is held at 255.
int alphaByte(const Component& c, std::string_view whole) {
  double a;
  if (c.unit == "%") {
    a = clamp01(c.value / 100);
  } else if (c.unit.empty()) {
    a = clamp01(c.value);
  } else {
    notAColor(whole);
  }
  return static_cast<int>(std::lround(a * 255));
}

// A plain number counts as degrees. The result may be negative or above 360; fromHsl wraps it.
double degrees(const Component& c, std::string_view whole) {
  if (c.unit.empty() || c.unit == "deg") return c.value;
  if (c.unit == "rad") return c.value * 180 / std::numbers::pi;
  if (c.unit == "grad") return c.value * 0.9;
  if (c.unit == "turn") return c.value * 360;
  notAColor(whole);
}

// With or without the % sign the value is a percentage, so 50 and 50% both give 0.5.
double fraction(const Component& c, std::string_view whole) {
  if (!c.unit.empty() && c.unit != "%") notAColor(whole);
  return clamp01(c.value / 100);
}

// Expects s and l within 0 to 1. For hue 240, s 1 and l 0.5, c is 1, hp is 4, x is 0 and m is 0,
// which gives pure blue.
ui::Color fromHsl(double hue, double s, double l, int alpha) {
  double h = std::fmod(hue, 360.0);
  // fmod keeps the sign of the hue: -120 stays -120 and becomes 240 here.
  if (h < 0) h += 360;
  double c = (1 - std::fabs(2 * l - 1)) * s;
  double hp = h / 60;
  double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  // Each sector of 60 degrees gives c to the strongest channel and x to the middle one; the third
  // stays 0.
  if (hp < 1) {
    r = c, g = x;
  } else if (hp < 2) {
    r = x, g = c;
  } else if (hp < 3) {
    g = c, b = x;
  } else if (hp < 4) {
    g = x, b = c;
  } else if (hp < 5) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  // Lifts the three channels alike so that the midpoint of the strongest and weakest is l.
  double m = l - c / 2;
  auto byte = [&](double v) { return static_cast<int>(std::lround(clamp01(v + m) * 255)); };
  return ui::Color::fromARGB(alpha, byte(r), byte(g), byte(b));
}

}  // namespace

std::string cssHexColor(ui::Color color) {
  const int parts[4] = {color.red(), color.green(), color.blue(), color.alpha()};
  // Alpha takes part in the test: 112233 with alpha fe needs all eight digits, while an opaque ff
  // is itself doubled and never stands in the way.
  bool doubled =
      std::all_of(std::begin(parts), std::end(parts), [](int v) { return (v >> 4) == (v & 0xf); });
  bool opaque = color.alpha() == 0xff;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (int i = 0; i < (opaque ? 3 : 4); ++i) {
    if (!doubled) out += kDigits[parts[i] >> 4];
    out += kDigits[parts[i] & 0xf];
  }
  return out;
}

ui::Color parseCssColor(std::string_view text) {
  std::string_view trimmed = trim(text);
  std::string lower = lowerAscii(trimmed);
  // s and the views cut from it point into lower, which therefore has to live until the end.
  std::string_view s = lower;
  if (s.empty()) notAColor(text);
  if (s.front() == '#') return parseHex(s.substr(1), text);

  if (auto open = s.find('('); open != std::string_view::npos) {
    // The closing parenthesis must be the last character, so text after it is refused. This also
    // keeps the length below from going under zero.
    if (s.back() != ')') notAColor(text);
    std::string_view name = trim(s.substr(0, open));
    std::string_view inside = s.substr(open + 1, s.size() - open - 2);
    auto args = arguments(inside, text);
    if (name == "rgb" || name == "rgba") {
      int a = args.size() == 4 ? alphaByte(args[3], text) : 255;
      return ui::Color::fromARGB(a, channel(args[0], text), channel(args[1], text),
                                 channel(args[2], text));
    }
    if (name == "hsl" || name == "hsla") {
      int a = args.size() == 4 ? alphaByte(args[3], text) : 255;
      return fromHsl(degrees(args[0], text), fraction(args[1], text), fraction(args[2], text), a);
    }
    notAColor(text);
  }

  // Kept apart from the table, whose colours all become opaque.
  if (s == "transparent") return ui::Color(0x00000000);
  for (const auto& named : kNamedColors) {
    if (named.name == s) return ui::Color(0xff000000u | named.rgb);
  }
  notAColor(text);
}

}  // namespace app
