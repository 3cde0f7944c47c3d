// The estimate line sections, the add-labour dialog and the add-part sheet drawn by the GTK
// renderer under the test X server, in the app's light and dark themes, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "app/estimates/estimate_line_cards.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/core/text_input.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// The parse result is dereferenced without a check, so pass literals that are sure to parse.
Money m(const char* text) {
  return *Money::parse(text);
}

// Gives a picture three different cards to show: a labour line with a fractional quantity, a part
// line filled from the catalog, and an optional part line with a half-typed description.
std::shared_ptr<EstimateLineEditor> shownLines() {
  auto editor = std::make_shared<EstimateLineEditor>();
  editor->defaultHourlyRate = m("95");
  editor->defaultMarkupPercent = m("25");
  ServiceItem install;
  install.id = 1;
  install.organizationId = "org";
  install.category = "Plumbing";
  install.name = "Water heater install";
  install.basePrice = m("450");
  install.laborHours = m("3");
  // The copy keeps the organization and category of the first item, so what follows sets just the
  // differences; the hours it brought along are reset further down.
  ServiceItem drain = install;
  drain.id = 2;
  drain.name = "Drain cleaning";
  drain.basePrice = m("180");
  drain.laborHours.reset();
  // The heater has price 0 and cost 520, so its sell price has to come from the cost: with the 25%
  // default markup that is 650.00. The valve has a price and no cost.
  editor->setCatalog({install, drain}, {PartsRow(Json{{"id", 10},
                                                      {"description", "Water heater 40 gal"},
                                                      {"part_number", "WH-40"},
                                                      {"price", 0},
                                                      {"cost", 520}}),
                                        PartsRow(Json{{"id", 11},
                                                      {"description", "Water shut-off valve"},
                                                      {"part_number", "SV-12"},
                                                      {"price", 18.5}})});
  editor->addLine(EstimateLineDraft::labor(m("2.5"), m("95"), "Diagnostics"));
  auto& heater = editor->addBlankPartLine();
  editor->applyPart(editor->catalog()->catalogParts()[0], heater);
  auto& typing = editor->addBlankPartLine();
  // "wat" matches the water heater item and both parts but not the drain item, so this card has
  // suggestions to draw.
  typing.descriptionController->setText("wat");
  typing.isOptional = true;
  return editor;
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(ESTIMATE_LINES_OUTPUT_DIR), file);
}

// EXPECT rather than ASSERT: a button that is not found fails the test under its key, yet the
// picture is still taken and can show why.
void press(Element& root, const std::string& key) {
  EXPECT_TRUE(ui::testing::pressButton(root, key)) << key;
}

TEST(EstimateLineCardsGuiTest, CardsDialogAndSheetInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check reports a missing display by returning false instead of ending the process, so
  // the test can stop here with a hint.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The name goes into the file name and the failure trace; `during` acts on the drawn tree, and
  // null leaves the sections as they open.
  struct View {
    const char* name;
    std::function<void(Element&)> during;
  };
  const View views[] = {
      {"estimate-lines", nullptr},
      {"estimate-add-labor", [](Element& root) { press(root, "estimate-add-labor"); }},
      {"estimate-add-part", [](Element& root) { press(root, "estimate-add-part"); }},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    for (const auto& view : views) {
      SCOPED_TRACE(std::string(view.name) + " " + name);
      // A new editor for each picture, so nothing done in one view can show up in the next.
      auto editor = shownLines();
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = Scaffold({.body = SingleChildScrollView(
                                     {.padding = EdgeInsets::all(16),
                                      .child = make<EstimateLineSections>(EstimateLineSectionsProps{
                                          .editor = editor, .canEditMarkup = true})})})}),
          out(std::string(view.name) + "-" + name + ".png"), {720, 1500}, view.during);
      EXPECT_GT(shot.width, 0);
      // No reference picture is compared; more than eight colours is a rough sign that text and
      // controls were drawn, not just a background.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
