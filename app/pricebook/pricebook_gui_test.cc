// The pricebook screen and its item dialog drawn by the GTK renderer under the test X server, in
// the app's light and dark themes, saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder)
// for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/pricebook/pricebook_screen.h"
#include "app/services/pricebook/pricebook_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/core/text_input.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Serves five fixed items, so the screen is drawn without a backend and with the same contents in
// each run. The argument of listAllItems() is ignored.
class ShownPricebook : public PricebookService {
 public:
  base::Future<std::vector<ServiceItem>> listAllItems(std::optional<std::string>) override {
    std::vector<ServiceItem> items;
    // Between them the rows have a flat price, a price per unit and one per hour, an inactive item
    // and one with a list price. The vector is a temporary that the range-for keeps alive for the
    // whole loop.
    for (const Json& r : std::vector<Json>{
             {{"id", 1}, {"category", "Tires"}, {"name", "Tire rotation"}, {"base_price", 25},
              {"description", "Rotate all four tires and set pressures"}},
             {{"id", 2}, {"category", "Tires"}, {"name", "Mount and balance"}, {"base_price", 20},
              {"unit_type", "per_unit"}, {"material_cost", 4.5}},
             {{"id", 3}, {"category", "Electrical"}, {"name", "Alternator replacement"},
              {"base_price", 130}, {"unit_type", "per_hour"}, {"labor_hours", 1.5},
              {"part_id", 12}, {"margin_percent", 40}, {"material_cost", 210}},
             {{"id", 4}, {"category", "Brakes"}, {"name", "Rotor resurfacing"},
              {"base_price", 90}, {"is_active", false}},
             {{"id", 5}, {"category", "Brakes"}, {"name", "Front brake pads"},
              {"base_price", 180}, {"list_price", 219.99}, {"show_list_on_invoice", true}},
         }) {
      // r is const, so the shared organization id goes into a copy.
      Json row = r;
      row["organization_id"] = "org";
      items.push_back(ServiceItem::fromMap(row));
    }
    co_return items;
  }
};

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(PRICEBOOK_OUTPUT_DIR), file);
}

// Calls the button's handler straight from its props, without a pointer event. A failed ASSERT
// returns from this helper alone, not from the test.
void press(Element& root, const std::string& key) {
  auto buttons = findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("Button")));
  ASSERT_FALSE(buttons.empty()) << key;
  static_cast<RenderElement*>(buttons.front())->propsAs<ButtonProps>()->gestures.onTap();
}

// Finds the text client under the keyed element and hands it the text as the user's edit.
void type(Element& root, const std::string& key, const std::string& text) {
  auto fields = findAll(root, find::byKey(ValueKey(key)));
  ASSERT_FALSE(fields.empty()) << key;
  TextInputClient* client = findTextInputBelow(*fields.front());
  ASSERT_TRUE(client) << key;
  client->userEdited(text);
}

// A new item priced from cost and margin, with a list price, so the hint shows both lines.
void fillNewItem(Element& root) {
  press(root, "pricebook-new");
  // The dialog needs frames to open before its fields can be found.
  ui::testing::spinFrames(15);
  type(root, "item-name", "Brake caliper");
  type(root, "item-category", "Brakes");
  type(root, "item-cost", "60");
  type(root, "item-margin", "40");
  auto rows = findAll(root, find::descendant(find::byKey(ValueKey("item-from-margin")),
                                             find::byKind("Toggle")));
  ASSERT_FALSE(rows.empty());
  static_cast<RenderElement*>(rows.front())->propsAs<ToggleProps>()->gestures.onTap();
  // Lets the dialog rebuild after the toggle before the next field is looked up.
  ui::testing::spinFrames(5);
  type(root, "item-list", "125");
}

TEST(PricebookGuiTest, TheScreenAndTheDialogInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check returns false when there is no display, where gtk_init would end the process,
  // so the test can fail with a hint.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The screen gets a pointer to it, so it is declared outside the loops and outlives all four
  // captures.
  ShownPricebook service;
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    for (bool dialog : {false, true}) {
      SCOPED_TRACE(name + (dialog ? " dialog" : " screen"));
      // Both themes are passed each time and themeMode picks one. The dialog gets a taller window,
      // 1400 against 720, and fillNewItem opens and fills it; the plain screen has no such step.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = make<PricebookScreen>(&service)}),
          out(std::string(dialog ? "pricebook-dialog-" : "pricebook-") + name + ".png"),
          {900, dialog ? 1400.0 : 720.0},
          dialog ? std::function<void(Element&)>(fillNewItem) : nullptr);
      EXPECT_GT(shot.width, 0);
      // An empty window would be a single colour; a picture needs at least 9 to pass.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
