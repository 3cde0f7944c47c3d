/*
 * Checks the colour parser and writer against tables of texts and ARGB values, covering reading,
 * refusal and the round trip.
 */
#include "app/wexloom/nav/css_color.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace app {
namespace {

// The rows also fix the edge rules: clamping of 300 and -5, rounding of 50% to 0x80, hue
// wrap-around from -120 to 240, and keywords in mixed case.
TEST(CssColorTest, ReadsEveryNotation) {
  struct Case {
    const char* text;
    std::uint32_t argb;
  } cases[] = {
      {"#abc", 0xffaabbcc},
      {"#abcd", 0xddaabbcc},
      {"#4B986C", 0xff4b986c},
      {"#4b986c80", 0x804b986c},
      {"rgb(100%, 0%, 50%)", 0xffff0080},
      {"rgba(255,255,255,0)", 0x00ffffff},
      {"rgb(300, -5, 12.4)", 0xffff000c},
      {"rgb(10 20 30 / 50%)", 0x800a141e},
      {"rgba(10, 20, 30, 150%)", 0xff0a141e},
      {"hsl(0, 100%, 50%)", 0xffff0000},
      {"hsl(240deg 100% 50%)", 0xff0000ff},
      {"hsl(0.5turn, 100%, 50%)", 0xff00ffff},
      {"hsla(-120, 100%, 50%, 0.25)", 0x400000ff},
      {"hsl(0, 0%, 100%)", 0xffffffff},
      {"transparent", 0x00000000},
      {"RebeccaPurple", 0xff663399},
      {"lightgoldenrodyellow", 0xfffafad2},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCssColor(c.text).argb, c.argb) << c.text;
}

// The texts break different rules, such as a digit count of 5, a missing #, an unknown unit or a
// name outside the keyword table.
TEST(CssColorTest, RefusesWhatCssDoesNotDefine) {
  const char* cases[] = {"",
                         "#",
                         "#12345",
                         "#ggg",
                         "fff",
                         "rgb(1,2)",
                         "rgb(1,2,3,4,5)",
                         "rgb(1,,3)",
                         "rgb(1,2,3",
                         "rgb(1 2 3 /)",
                         "rgb(1px,2,3)",
                         "hsl(1,2%,3%) x",
                         "cmyk(1,2,3,4)",
                         "hsl(1foo,2%,3%)",
                         "darkbrown"};
  for (const char* text : cases) EXPECT_THROW(parseCssColor(text), std::invalid_argument) << text;
}

TEST(CssColorTest, ShortestHexForm) {
  struct Case {
    std::uint32_t argb;
    const char* text;
  } cases[] = {
      {0xff000000, "#000"},    {0xffffffff, "#fff"},      {0x00000000, "#0000"},
      {0xff4b986c, "#4b986c"}, {0x80ff0000, "#ff000080"}, {0xfe112233, "#112233fe"},
  };
  // Reading the text back must give the same value, so shortening loses nothing. Alpha 0x80 and
  // 0xfe are not doubled digits, which is why those two rows keep all eight.
  for (const auto& c : cases) {
    EXPECT_EQ(cssHexColor(ui::Color(c.argb)), c.text);
    EXPECT_EQ(parseCssColor(c.text).argb, c.argb) << c.text;
  }
}

}  // namespace
}  // namespace app
