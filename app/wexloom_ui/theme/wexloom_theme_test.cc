/*
 * Checks how the theme mode is stored, which colour set a view gets, how text styles are combined
 * and whether a control's border can be seen. The mode tests share process-wide state, the theme's
 * store slot and the preferences instance, so their fixture clears the slot before and after each
 * test and drops the instance at the end. The other tests read the sets through forBrightness; two
 * of them mount widgets, and one of these paints to a cairo image and reads back pixels.
 */
#include "app/wexloom_ui/theme/wexloom_theme.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/run_loop.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/render_tree.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/toggles.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

struct LeafProps {
  static constexpr const char* kind = "Leaf";
};

class ThemeModeTest : public ::testing::Test {
 protected:
  void SetUp() override { WexloomTheme::resetForTesting(); }
  void TearDown() override {
    WexloomTheme::resetForTesting();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // The instance must be in place before initialize runs, since initialize fetches it through
  // getInstance. Running the loop until the future completes means the slot is filled when this
  // returns.
  void start(std::map<std::string, base::Json> stored = {}) {
    store = std::make_shared<prefs::InMemoryPreferences>(std::move(stored));
    prefs::Preferences::setInstanceForTesting(store);
    base::runUntil(WexloomTheme::initialize());
  }
  void save(ui::ThemeMode m) { base::runUntil(WexloomTheme::saveThemeMode(m)); }
  std::shared_ptr<prefs::InMemoryPreferences> store;
};

TEST_F(ThemeModeTest, StoredAsABooleanAndAbsentForSystem) {
  start();
  EXPECT_EQ(WexloomTheme::themeMode(), ui::ThemeMode::system);
  save(ui::ThemeMode::dark);
  // The raw store is read next to themeMode, so a write under another key or with the booleans
  // swapped would be noticed.
  EXPECT_EQ(store->getBool(WexloomTheme::kThemeModeKey), true);
  EXPECT_EQ(WexloomTheme::themeMode(), ui::ThemeMode::dark);
  save(ui::ThemeMode::light);
  EXPECT_EQ(store->getBool(WexloomTheme::kThemeModeKey), false);
  EXPECT_EQ(WexloomTheme::themeMode(), ui::ThemeMode::light);
  save(ui::ThemeMode::system);
  EXPECT_FALSE(store->containsKey(WexloomTheme::kThemeModeKey));

  // The next start finds no key again.
  WexloomTheme::resetForTesting();
  base::runUntil(WexloomTheme::initialize());
  EXPECT_EQ(WexloomTheme::themeMode(), ui::ThemeMode::system);
}

TEST_F(ThemeModeTest, WithoutAStoreModeIsSystemAndSavesAreIgnored) {
  store = std::make_shared<prefs::InMemoryPreferences>(
      std::map<std::string, base::Json>{{WexloomTheme::kThemeModeKey, true}});
  // initialize is not called, so the slot stays empty. The instance holds true, which would read
  // as dark, so a system result shows that themeMode looks only at its slot.
  prefs::Preferences::setInstanceForTesting(store);
  EXPECT_EQ(WexloomTheme::themeMode(), ui::ThemeMode::system);
  save(ui::ThemeMode::light);
  EXPECT_TRUE(store->writeLog().empty());
}

TEST_F(ThemeModeTest, AValueOfAnotherTypeReadsAsSystem) {
  start({{WexloomTheme::kThemeModeKey, "dark"}});
  EXPECT_EQ(WexloomTheme::themeMode(), ui::ThemeMode::system);
}

TEST(WexloomThemeTest, OfFollowsTheEngineThemeBrightness) {
  ui::WidgetTester tester;
  std::vector<std::pair<ui::Color, ui::Color>> seen;
  // Each call pumps a theme of one brightness and records the colours the builder below it sees.
  // The second pump replaces the first in the same tester, so the builder has to run again and
  // pick up the new brightness.
  auto probe = [&](ui::Brightness b) {
    tester.pumpWidget(ui::Theme({.data = WexloomTheme::forBrightness(b).toThemeData(),
                                 .child = ui::Builder({.builder = [&](ui::BuildContext& c) {
                                   const auto& t = WexloomTheme::of(c);
                                   seen.emplace_back(t.primaryText(), t.primaryBackground());
                                   return ui::makePrimitive(LeafProps{});
                                 }})}));
  };
  probe(ui::Brightness::dark);
  probe(ui::Brightness::light);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(ui::Color(0xffffffff), ui::Color(0xff0b191e)));
  EXPECT_EQ(seen[1], std::make_pair(ui::Color(0xff0f172a), ui::Color(0xfff1f4f8)));
}

TEST(WexloomThemeTest, SetsDifferOnlyWhereTheDarkSetSaysSo) {
  const auto& light = WexloomTheme::forBrightness(ui::Brightness::light);
  const auto& dark = WexloomTheme::forBrightness(ui::Brightness::dark);
  EXPECT_EQ(dark.primary(), light.primary());
  EXPECT_EQ(dark.accent1().argb, 0x4d4b986cu);
  EXPECT_EQ(dark.accent4().argb, 0xb20b191eu);
  EXPECT_EQ(light.accent4().argb, 0xcdffffffu);
  EXPECT_EQ(dark.alternate().argb, 0xff17282eu);
  EXPECT_EQ(dark.secondaryText().argb, 0xff658593u);
  EXPECT_EQ(dark.toThemeData().brightness, ui::Brightness::dark);
  EXPECT_EQ(light.toThemeData().scaffoldBackgroundColor, light.primaryBackground());
}

// The contrast ratio of two opaque colours, from their relative luminance.
double contrast(std::uint32_t a, std::uint32_t b) {
  auto luminance = [](std::uint32_t argb) {
    // Scales the byte to 0..1 and undoes the sRGB curve, because luminance is a weighted sum of
    // linear light; the alpha byte is ignored.
    auto channel = [](std::uint32_t v) {
      const double c = v / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((argb >> 16) & 0xff) + 0.7152 * channel((argb >> 8) & 0xff) +
           0.0722 * channel(argb & 0xff);
  };
  const double x = luminance(a), y = luminance(b);
  // Taking the larger luminance first makes the argument order irrelevant and the ratio at least
  // 1; white and black give (1 + 0.05) / (0 + 0.05) = 21.
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Paints an unchecked box on both backgrounds of both sets and asks for a border contrast of at
// least 3. With secondaryText as the outline, the light set works out at about 8.8 on white and
// the dark set at about 4.3 on its secondary background.
TEST(WexloomThemeTest, AnUncheckedBoxReadsAgainstBothSurfacesInBothSets) {
  for (ui::Brightness b : {ui::Brightness::light, ui::Brightness::dark}) {
    const auto& set = WexloomTheme::forBrightness(b);
    for (ui::Color surface : {set.primaryBackground(), set.secondaryBackground()}) {
      SCOPED_TRACE((b == ui::Brightness::dark ? "dark on " : "light on ") +
                   std::to_string(surface.argb));
      ui::WidgetTester t({.size = {100, 100}});
      t.pumpWidget(ui::Theme(
          {.data = set.toThemeData(),
           .child = ui::Container(
               {.color = surface,
                .child = ui::Center(ui::Checkbox(
                    {.value = false, .onChanged = [](std::optional<bool>) {}}))})}));
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
      cairo_t* cr = cairo_create(s);
      ui::EngineLayout::of(t.binding())->tree().paint(cr, ui::Colors::black);
      // cairo needs a flush before its pixels are read directly.
      cairo_surface_flush(s);
      auto at = [&](int x, int y) {
        // The stride is in bytes, so the row is found on the byte pointer before the cast to
        // 32-bit pixels. ARGB32 holds native-endian words with premultiplied alpha, so opaque
        // pixels compare directly with argb values.
        auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        return reinterpret_cast<std::uint32_t*>(row)[x];
      };
      // The 18-pixel box is centred at (50, 50); its 2-pixel border starts at column 41.
      const std::uint32_t border = at(41, 50), ground = at(5, 5);
      EXPECT_EQ(ground, surface.argb);
      EXPECT_GE(contrast(border, ground), 3.0) << std::hex << border << " on " << ground;
      cairo_destroy(cr);
      cairo_surface_destroy(s);
    }
  }
}

TEST(WexloomThemeTest, SystemModeFollowsTheDesktop) {
  using ui::Brightness;
  using ui::ThemeMode;
  struct Case {
    ThemeMode mode;
    Brightness desktop, shown;
  };
  // The last two rows set the mode against the desktop; if the two agreed, a mode that was ignored
  // would still pass.
  for (const auto& c : std::vector<Case>{{ThemeMode::system, Brightness::dark, Brightness::dark},
                                         {ThemeMode::system, Brightness::light, Brightness::light},
                                         {ThemeMode::light, Brightness::dark, Brightness::light},
                                         {ThemeMode::dark, Brightness::light, Brightness::dark}}) {
    const auto& data = WexloomTheme::themeDataFor(c.mode, c.desktop);
    EXPECT_EQ(data.brightness, c.shown);
    EXPECT_EQ(data.scaffoldBackgroundColor,
              WexloomTheme::forBrightness(c.shown).primaryBackground());
  }
}

TEST(WexloomThemeTest, StylesTakeTheirColourFromTheirSet) {
  const auto& light = WexloomTheme::forBrightness(ui::Brightness::light);
  const auto& dark = WexloomTheme::forBrightness(ui::Brightness::dark);
  EXPECT_EQ(light.titleSmall(), light.titleMedium());
  EXPECT_EQ(dark.labelMedium().color, dark.secondaryText());
  EXPECT_EQ(dark.bodyMedium().color, dark.primaryText());
  auto d = light.displaySmall();
  EXPECT_EQ(d.fontFamily, "Urbanist");
  EXPECT_EQ(d.fontWeight, 600);
  EXPECT_EQ(d.fontSize, 36);
  EXPECT_FALSE(d.letterSpacing || d.height || d.decoration) << "no other attribute is set";
  EXPECT_EQ(light.labelSmall().fontFamily, light.titleMediumFamily());
}

TEST(TextStyleOverrideTest, WithAndWithoutAFont) {
  const auto& theme = WexloomTheme::forBrightness(ui::Brightness::light);
  auto label = theme.labelMedium();

  auto colourOnly = TextStyleHelper::override(label, {.color = ui::Color(0xffff0000)});
  auto expected = label;
  expected.color = ui::Color(0xffff0000);
  EXPECT_EQ(colourOnly, expected);

  // The font brings its own colour, size and weight, all different from the label's, so the checks
  // show which side each field came from.
  auto font = appFont("Inter", 300, 30, ui::Color(0xff00ff00));
  font.height = 1.4;
  auto withFont = TextStyleHelper::override(label, {.font = font});
  EXPECT_EQ(withFont.fontFamily, "Inter");
  EXPECT_EQ(withFont.color, theme.secondaryText());
  EXPECT_EQ(withFont.fontSize, 14);
  EXPECT_EQ(withFont.fontWeight, 500);
  EXPECT_EQ(withFont.height, 1.4) << "the font's own line height stays unless given";

  // A letter spacing of 0 counts as given, because the override tests whether a field is set, not
  // whether it is nonzero. The family passed alongside a font is dropped.
  auto both = TextStyleHelper::override(
      label, {.font = font, .fontFamily = "Urbanist", .letterSpacing = 0, .lineHeight = 1.2});
  EXPECT_EQ(both.fontFamily, "Inter");
  EXPECT_EQ(both.letterSpacing, 0);
  EXPECT_EQ(both.height, 1.2);

  auto plain = TextStyleHelper::override(label, {.fontFamily = "Urbanist", .lineHeight = 1.5});
  EXPECT_EQ(plain.fontFamily, "Urbanist");
  EXPECT_EQ(plain.height, 1.5);
  EXPECT_EQ(plain.fontSize, 14);
}

}  // namespace
}  // namespace app
