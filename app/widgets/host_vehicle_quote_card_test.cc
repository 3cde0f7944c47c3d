// The quote card prints an included requirement's title and paragraphs, and nothing otherwise.
#include "app/widgets/host_vehicle_quote_card.h"

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

TEST(HostVehicleQuoteCardTest, ShowsOnlyARequirementWithSomethingToSay) {
  struct Case {
    const char* what;
    base::Json block;
    // Does two jobs: an empty list means no card at all, otherwise these exact texts must appear
    // on it.
    std::vector<std::string> shown;
  } cases[] = {
      {"not included", {{"included", false}, {"kind", "truck"}, {"\x73pec", "Class 8"}}, {}},
      {"included without content",
       {{"included", true},
        {"kind", "truck"},
        {"allow_customer_supplied", false},
        {"prep_charge_mode", "none"}},
       {}},
      {"a minimum and a brand",
       {{"included", true},
        {"kind", "tractor"},
        {"\x73pec", "90 PTO HP"},
        {"brands", {{{"brand", "John Deere"}, {"model", "6R 130"}}}},
        {"allow_customer_supplied", false}},
       {"Minimum / preferred \x73pec: 90 PTO HP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tester for each case, so a card from one can't satisfy the next.
    WidgetTester t;
    const HostVehicleSpec vehicle = HostVehicleSpec::fromJson(c.block);
    t.pumpWidget(App({.home = HostVehicleQuoteCard(vehicle, ValueKey("card"))}));
    EXPECT_EQ(t.exists(byKind("Card")), !c.shown.empty());
    if (!c.shown.empty()) {
      EXPECT_TRUE(t.exists(text(vehicle.sectionTitle())));
      // These texts come from the same calls the card makes, so this proves that each paragraph is
      // printed, not that its wording is right.
      for (const std::string& paragraph : vehicle.resolved().quoteParagraphs())
        EXPECT_TRUE(t.exists(text(paragraph))) << paragraph;
    }
    // The wording is pinned here by literal text, such as "90 PTO HP" from the block ending up in
    // the full sentence.
    for (const auto& s : c.shown) EXPECT_TRUE(t.exists(text(s))) << s;
  }
}

}  // namespace
}  // namespace app
