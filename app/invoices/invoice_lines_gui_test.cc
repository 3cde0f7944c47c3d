// The invoice line items with the tax, totals and terms below them, the parts search sheet and
// the quick-add sheet, drawn by the GTK renderer under the test X server in the app's light and
// dark themes and saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder) for a developer
// to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "app/invoices/invoice_line_cards.h"
#include "app/invoices/invoice_tax_section.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// For literals that are known to parse: the result is dereferenced without a check.
Money amount(const char* text) {
  return *Money::parse(text);
}

// Hours are left unset unless given, as for the flat items below.
ServiceItem pricebookItem(std::int64_t id, std::string name, std::string category, const char* base,
                          ServiceUnitType type, std::optional<Money> hours = std::nullopt) {
  ServiceItem item;
  item.id = id;
  item.organizationId = "org";
  item.name = std::move(name);
  item.category = std::move(category);
  item.basePrice = amount(base);
  item.unitType = type;
  item.laborHours = hours;
  return item;
}

// Builds three lines in different states: an hourly pricebook item, a catalog part and a
// description still being typed. The first comes to 2.5 × 85 = 212.50 and the second to 1 ×
// 189.50; the third has no price and adds 0, so the subtotal is 402.00.
std::shared_ptr<InvoiceLineEditor> shownLines() {
  auto editor = std::make_shared<InvoiceLineEditor>();
  // Besides filling the catalog this sets pricebookLoaded(), which the quick-add link waits for;
  // the quick-add view below could not press it otherwise.
  editor->setPricebook(
      {pricebookItem(1, "A/C system flush", "HVAC", "85", ServiceUnitType::perHour, amount("2.5")),
       pricebookItem(2, "Refrigerant recharge", "HVAC", "140", ServiceUnitType::flat),
       pricebookItem(3, "Trip charge", "Fees", "45", ServiceUnitType::flat)});
  editor->setParts({PartsRow(Json{{"id", 10},
                                  {"description", "Condenser fan motor"},
                                  {"part_number", "CF-220"},
                                  {"price", 189.5}}),
                    PartsRow(Json{{"id", 11},
                                  {"description", "Contactor 40A"},
                                  {"part_number", "CT-40"},
                                  {"price", 32}})});
  // Both lists have to be set by now, as the picks are read from the catalog. The editor starts
  // with one blank line, so lines()[0] exists without adding it.
  editor->lines()[0]->applyServiceItem(editor->catalog()->pricebook()[0]);
  editor->addBlankLine().applyPart(editor->catalog()->parts()[0]);
  // "con" begins both part descriptions and occurs in no pricebook name or category, so
  // matchingPricebook() finds nothing for this line and any suggestions are parts.
  editor->addBlankLine().descriptionController->setText("con");
  return editor;
}

// One profile with two rates, 0.0625 and 0.02, together 0.0825. Services are set as untaxed while
// the lines hold both a part and labour, so the hints' isPart has something to tell apart.
std::shared_ptr<InvoiceTaxTerms> shownTax() {
  auto tax = std::make_shared<InvoiceTaxTerms>();
  TaxProfile state;
  state.id = 1;
  state.name = "State + county";
  state.isDefault = true;
  state.taxServices = false;
  state.rates = {{.name = "State", .rate = amount("0.0625")},
                 {.name = "County", .rate = amount("0.02"), .sortOrder = 1}};
  // The same profile is passed in the list and as the default.
  tax->applyDefaults({.profiles = {state}, .defaultProfile = state});
  return tax;
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(INVOICE_LINES_OUTPUT_DIR), file);
}

// A failed press is reported with its key but does not stop the test, so the remaining pictures
// are still taken.
void press(Element& root, const std::string& key) {
  EXPECT_TRUE(ui::testing::pressButton(root, key)) << key;
}

// Takes six pictures: three views, each in light and dark.
TEST(InvoiceLinesGuiTest, LinesTaxSheetsInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check() returns false without a display where gtk_init() would end the process, so
  // the test can fail with a hint on how to run it.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  struct View {
    const char* name;
    // Handed to capture() to bring the screen into the wanted state; empty for the view that needs
    // no press.
    std::function<void(Element&)> during;
  };
  const View views[] = {
      {"invoice-lines", nullptr},
      {"invoice-parts-sheet", [](Element& root) { press(root, "line-search-parts"); }},
      {"invoice-quick-add", [](Element& root) { press(root, "invoice-quick-add"); }},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    for (const auto& view : views) {
      SCOPED_TRACE(std::string(view.name) + " " + name);
      // New state for every picture, so nothing a press changes in one view shows up in the next.
      auto editor = shownLines();
      auto tax = shownTax();
      // Both themes are always passed and themeMode picks between them. The subtotal and hints are
      // taken from the editor once, while the tree is built, which is before any press.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = Scaffold(
                   {.body = SingleChildScrollView(
                        {.padding = EdgeInsets::all(16),
                         .child = Column(
                             {.crossAxisAlignment = CrossAxisAlignment::stretch,
                              .spacing = 16,
                              .children = {make<InvoiceLineSection>(
                                               InvoiceLineSectionProps{.editor = editor}),
                                           InvoiceTaxSection({.tax = tax,
                                                              .subtotal = editor->subtotal(),
                                                              .hints = editor->taxableLineHints()}),
                                           InvoiceTermsSection({.terms = tax})}})})})}),
          out(std::string(view.name) + "-" + name + ".png"), {720, 1800}, view.during);
      // A rough check that something was drawn. Nothing is compared with a stored picture, so a
      // changed layout passes.
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
