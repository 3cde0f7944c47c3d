#include "app/services/assembly_boms/host_vehicle_requirements.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Paragraphs = std::vector<std::string>;

TEST(HostVehicleSpecTest, ReadsTheQuotesJsonWithItsDefaults) {
  const HostVehicleSpec none = HostVehicleSpec::fromJson(nullptr);
  const HostVehicleSpec empty = HostVehicleSpec::fromJson(base::Json::object());
  for (const HostVehicleSpec* s : {&none, &empty}) {
    EXPECT_FALSE(s->included);
    EXPECT_EQ(s->kind, HostVehicleKind::any);
    EXPECT_TRUE(s->allowCustomerSupplied);
    EXPECT_EQ(s->supplyChoice, HostSupplyChoice::ask);
    EXPECT_FALSE(s->hasContent());
    EXPECT_TRUE(s->quoteParagraphs().empty());
  }

  // A non-empty object without "included" counts as included.
  const HostVehicleSpec s = HostVehicleSpec::fromJson({
      {"kind", "chassis"},
      {"spec", "  Class 8  "},
      {"brands",
       {{{"brand", " Freightliner "}, {"model", "M2 106"}, {"notes", "CA 84"}},
        "not an object",
        {{"brand", " "}, {"model", ""}, {"notes", " "}},
        {{"model", "T880"}}}},
      {"allow_customer_supplied", false},
      {"prep_charge_mode", "fixed"},
      {"prep_charge_amount", 350},
      {"supply", "companyProvided"},
      {"bom_id", 12},
      {"bom_name", "Dump body"},
  });
  EXPECT_TRUE(s.included);
  EXPECT_EQ(s.kind, HostVehicleKind::chassis);
  ASSERT_EQ(s.brands.size(), 2u);
  EXPECT_EQ(s.brands[0].displayLine(), "Freightliner M2 106 — CA 84");
  EXPECT_EQ(s.brands[1].displayLine(), " T880");
  EXPECT_EQ(s.prepChargeAmount, 350.0);
  EXPECT_EQ(s.supplyChoice, HostSupplyChoice::companyProvided);
  EXPECT_EQ(s.bomId, 12);

  // Texts are matched exactly; anything else is the default, as is a value of the wrong kind.
  const HostVehicleSpec odd = HostVehicleSpec::fromJson({{"kind", "Truck"},
                                                         {"prep_charge_mode", "FIXED"},
                                                         {"supply", "us"},
                                                         {"included", "yes"},
                                                         {"brands", "Kenworth"},
                                                         {"bom_id", "12"}});
  EXPECT_EQ(odd.kind, HostVehicleKind::any);
  EXPECT_EQ(odd.prepChargeMode, HostPrepChargeMode::none);
  EXPECT_EQ(odd.supplyChoice, HostSupplyChoice::ask);
  EXPECT_TRUE(odd.included);
  EXPECT_TRUE(odd.brands.empty());
  EXPECT_EQ(odd.bomId, std::nullopt);
}

TEST(HostVehicleSpecTest, BrandLines) {
  struct Case {
    HostVehicleBrand brand;
    bool empty;
    const char* line;
  } cases[] = {
      {{" Kenworth ", std::nullopt, std::nullopt}, false, "Kenworth"},
      {{"Kenworth", " ", " "}, false, "Kenworth"},
      {{"", "T880", std::nullopt}, false, " T880"},
      {{"", std::nullopt, " long frame "}, false, "long frame"},
      {{" ", " ", std::nullopt}, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.brand.isEmpty(), c.empty) << c.line;
    EXPECT_EQ(c.brand.displayLine(), c.line);
  }
}

TEST(HostVehicleSpecTest, TitleContentAndParagraphs) {
  struct Case {
    const char* name;
    base::Json json;
    bool hasContent;
    const char* title;
    Paragraphs paragraphs;
  } cases[] = {
      {"not included",
       {{"included", false}, {"spec", "Class 8"}},
       false,
       "Truck / chassis / tractor requirements",
       {}},
      {"nothing but the customer may supply",
       {{"included", true}},
       true,
       "Truck / chassis / tractor requirements",
       {"Customer may supply the truck / chassis / tractor, or we can source one that meets this "
        "spec. Confirm which applies for this quote."}},
      {"nothing at all",
       {{"included", true}, {"allow_customer_supplied", false}, {"bom_name", "  "}},
       false,
       "Truck / chassis / tractor requirements",
       {}},
      {"everything, company supplied",
       {{"kind", "tractor"},
        {"spec", " 100 hp "},
        {"brands", {{{"brand", "Deere"}, {"model", "6R"}}, {{"brand", "Kubota"}}}},
        {"supply", "company"},
        {"disclaimer", " Subject to availability. "},
        {"prep_charge_mode", "tbd"},
        {"bom_name", " Loader kit "}},
       true,
       "Loader kit — Tractor requirements",
       {"Minimum / preferred spec: 100 hp", "Preferred tractor options:", "• Deere 6R", "• Kubota",
        "We will supply a tractor that meets this spec.", "Subject to availability.",
        "A tractor prep charge will be added; amount to be determined."}},
      {"customer supplied, fixed charge",
       {{"kind", "truck"},
        {"supply", "customerSupplied"},
        {"prep_charge_mode", "fixed"},
        {"prep_charge_amount", 349.995}},
       true,
       "Truck requirements",
       {"Customer will supply the truck. Build start depends on arrival and prep of that unit.",
        "A truck prep charge of 350.00 is included on this quote."}},
      {"not allowed, with a minimum text; fixed without an amount",
       {{"kind", "chassis"},
        {"spec", "Class 8"},
        {"allow_customer_supplied", false},
        {"prep_charge_mode", "fixed"}},
       true,
       "Chassis requirements",
       {"Minimum / preferred spec: Class 8", "Quoted to the preferred chassis spec above."}},
      {"not allowed, company provided, inherit",
       {{"kind", "chassis"},
        {"allow_customer_supplied", false},
        {"supply", "company"},
        {"prep_charge_mode", "inherit"}},
       true,
       "Chassis requirements",
       {"Quoted to the preferred chassis spec above."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostVehicleSpec s = HostVehicleSpec::fromJson(c.json);
    EXPECT_EQ(s.hasContent(), c.hasContent);
    EXPECT_EQ(s.sectionTitle(), c.title);
    EXPECT_EQ(s.quoteParagraphs(), c.paragraphs);
  }
}

}  // namespace
}  // namespace app
