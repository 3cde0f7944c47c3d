/*
 * Drives host vehicle specs, the organization's policy and BOM rows through reading, resolving,
 * printing and writing back, and compares the results with literal values. A quote's JSON goes
 * through `fromJson` to a spec and from there to its title, paragraphs and JSON again. A BOM row
 * takes a longer way: `AssemblyBom::toMap` gives the column map, `fromBomMap` fills the gaps from
 * a policy, and `resolved` must follow before an inherited charge shows up in paragraphs or as a
 * prep line. The tests share no state, since they build their specs and policies themselves, and
 * they need no backend.
 */
#include "app/services/assembly_boms/host_vehicle_requirements.h"

#include <gtest/gtest.h>

#include "app/models/assembly_bom.h"

namespace app {
namespace {

using Paragraphs = std::vector<std::string>;

// Follows three kinds of input: nothing at all, a well-formed block with some unusable brands, and
// a block whose values have the wrong type or spelling. None of them makes `fromJson` throw.
TEST(HostVehicleSpecTest, ReadsTheQuotesJsonWithItsDefaults) {
  const HostVehicleSpec none = HostVehicleSpec::fromJson(nullptr);
  const HostVehicleSpec empty = HostVehicleSpec::fromJson(base::Json::object());
  for (const HostVehicleSpec* s : {&none, &empty}) {
    EXPECT_FALSE(s->included);
    EXPECT_EQ(s->kind, HostVehicleKind::any);
    EXPECT_TRUE(s->allowCustomerSupplied);
    EXPECT_EQ(s->supplyChoice, HostSupplyChoice::ask);
    // There is no content here although `allowCustomerSupplied` is true, because a block that is
    // not included has none. With `included` true the same defaults do count as content, as the
    // paragraph table below shows.
    EXPECT_FALSE(s->hasContent());
    EXPECT_TRUE(s->quoteParagraphs().empty());
  }

  // A non-empty object without "included" counts as included.
  const HostVehicleSpec s = HostVehicleSpec::fromJson({
      {"kind", "chassis"},
      {HostVehicleSpec::kMinimumKey, "  Class 8  "},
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
  // Four entries go in and two stay. The plain text is not an object, and the third entry is blank
  // in all three fields; the last one stays because its model alone keeps it from being empty.
  ASSERT_EQ(s.brands.size(), 2u);
  EXPECT_EQ(s.brands[0].displayLine(), "Freightliner M2 106 — CA 84");
  // The space that joins brand and model is written even when the brand is empty, so a lone model
  // prints with a leading space.
  EXPECT_EQ(s.brands[1].displayLine(), " T880");
  EXPECT_EQ(s.prepChargeAmount, 350.0);
  // Reading accepts "companyProvided" as well as "company"; `toJson` writes the short form.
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
  // "yes" is not a boolean, so the key counts as missing, and a non-empty object without it is an
  // included block.
  EXPECT_TRUE(odd.included);
  EXPECT_TRUE(odd.brands.empty());
  // A number given as text is not converted: "12" leaves the id empty.
  EXPECT_EQ(odd.bomId, std::nullopt);
}

// Blank parts vanish together with their separators: a model of one space adds nothing after
// "Kenworth", and notes standing alone print without the dash. The exception is an empty brand
// before a model, which leaves the joining space.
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

// Paragraphs come in a fixed order: minimum text, brand heading with its bullets, who supplies the
// unit, disclaimer, prep charge. The lists are compared whole, so a missing, extra or misplaced
// paragraph fails the case.
TEST(HostVehicleSpecTest, TitleContentAndParagraphs) {
  struct Case {
    const char* name;
    base::Json json;
    bool hasContent;
    const char* title;
    Paragraphs paragraphs;
  } cases[] = {
      {"not included",
       {{"included", false}, {HostVehicleSpec::kMinimumKey, "Class 8"}},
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
        {HostVehicleSpec::kMinimumKey, " 100 hp "},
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
        {HostVehicleSpec::kMinimumKey, "Class 8"},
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
    // A `bom_name` of blanks is treated as no name, and " Loader kit " is trimmed before the dash
    // is added.
    EXPECT_EQ(s.sectionTitle(), c.title);
    // A fixed charge without an amount and an unresolved "inherit" print no charge paragraph. An
    // amount is printed with two decimals, so 349.995 reads 350.00. When customers may not supply
    // the unit, the "Quoted to the preferred" line needs a minimum text, a brand or a company
    // supply choice; with none of these the list is empty.
    EXPECT_EQ(s.quoteParagraphs(), c.paragraphs);
  }
}

// Writing and reading are not exact inverses: `toJson` keeps an empty brand and `fromJson` drops
// it, so the brands are checked apart from the other fields.
TEST(HostVehicleSpecTest, JsonWritesEveryKeyAndReadsBack) {
  HostVehicleSpec s = HostVehicleSpec::fromJson({{"kind", "truck"}, {"supply", "companyProvided"}});
  EXPECT_TRUE(s.included);
  EXPECT_EQ(s.prepChargeMode, HostPrepChargeMode::none);
  EXPECT_EQ(s.supplyChoice, HostSupplyChoice::companyProvided);
  s.brands = {{"", std::nullopt, std::nullopt}, {"Kenworth", " ", std::nullopt}};
  const base::Json j = s.toJson();
  EXPECT_EQ(j.at("supply"), "company");
  EXPECT_EQ(j.at("kind"), "truck");
  EXPECT_EQ(j.at(HostVehicleSpec::kMinimumKey), nullptr);
  EXPECT_EQ(j.at("bom_id"), nullptr);
  // The empty brand is written as an object holding just its blank `brand`. The model of one space
  // is kept, since a model is left out when it is absent or has no characters, not when it is
  // blank.
  base::Json brands = base::Json::array();
  brands.push_back({{"brand", ""}});
  brands.push_back({{"brand", "Kenworth"}, {"model", " "}});
  EXPECT_EQ(j.at("brands"), brands);
  // One key for each data field of the spec. A new stored field changes this number.
  EXPECT_EQ(j.size(), 11u);
  HostVehicleSpec back = HostVehicleSpec::fromJson(j);
  EXPECT_EQ(back.brands.size(), 1u);  // the empty brand is dropped on reading
  // With the original brands put back, the defaulted `operator==` compares the remaining fields in
  // one step.
  back.brands = s.brands;
  EXPECT_EQ(back, s);
}

// Gives a BOM with the columns that decide the prep charge. An empty `amount` stands for a column
// left open, which lets the policy's amount in. Name and id come from the map, so specs read from
// it carry `bomId` 7 and "Dump body".
AssemblyBom bomWith(std::optional<std::string> mode, std::optional<double> amount,
                    bool included = true) {
  AssemblyBom b = AssemblyBom::fromMap({{"id", 7}, {"name", "Dump body"}});
  b.includeHostVehicle = included;
  b.hostVehicleKind = "chassis";
  b.hostPrepChargeMode = std::move(mode);
  b.hostPrepChargeAmount = amount;
  return b;
}

// The row supplies what it has and the policy fills the gaps, first in `fromBomMap` and then, for
// the charge mode, in `resolved`. The two steps are checked separately because a spec between them
// still says "inherit".
TEST(HostVehicleSpecTest, ABomsBlockTakesTheCompanyDefaultsItLeavesOpen) {
  const HostVehiclePolicy policy{"Company text", HostPrepChargeMode::fixed, 250.0, false};
  const HostVehicleSpec inherit =
      HostVehicleSpec::fromBomMap(bomWith("inherit", {}).toMap(), policy);
  EXPECT_EQ(inherit.prepChargeMode, HostPrepChargeMode::inherit);
  EXPECT_EQ(inherit.prepChargeAmount, 250.0);
  EXPECT_EQ(inherit.disclaimer, "Company text");
  EXPECT_TRUE(inherit.allowCustomerSupplied);  // the BOM's own column (true by default)
  EXPECT_EQ(inherit.bomId, 7);
  EXPECT_EQ(inherit.bomName, "Dump body");
  // The charge paragraph comes last when there is one, so looking at the last paragraph is enough.
  // Before `resolved` that is the disclaimer.
  EXPECT_TRUE(inherit.quoteParagraphs().back().find("prep charge") == std::string::npos);
  const HostVehicleSpec resolved = inherit.resolved(policy);
  EXPECT_EQ(resolved.prepChargeMode, HostPrepChargeMode::fixed);
  EXPECT_EQ(resolved.prepChargeAmount, 250.0);
  EXPECT_EQ(resolved.quoteParagraphs().back(),
            "A chassis prep charge of 250.00 is included on this quote.");
  // The text begins with what `isPrepChargeDescription` looks for, which is how a prep line on a
  // quote is recognized again.
  EXPECT_EQ(resolved.prepChargeLine()->description, "Chassis / tractor prep");
  EXPECT_EQ(resolved.prepChargeLine()->unitPrice, Money::fromInt(250));

  // A BOM that does not include a host vehicle reads as charge mode none, even with "fixed" in its
  // column.
  EXPECT_EQ(HostVehicleSpec::fromBomMap(bomWith("fixed", {}, false).toMap(), policy).prepChargeMode,
            HostPrepChargeMode::none);
  const HostVehiclePolicy tbdPolicy{std::nullopt, HostPrepChargeMode::tbd, 80.0, true};
  const HostVehicleSpec fixedNoAmount =
      HostVehicleSpec::fromBomMap(bomWith("fixed", {}).toMap(), tbdPolicy);
  EXPECT_EQ(fixedNoAmount.prepChargeMode, HostPrepChargeMode::fixed);
  // The policy's amount fills the gap whatever the policy's own mode is: 80.0 comes from a policy
  // set to tbd.
  EXPECT_EQ(fixedNoAmount.prepChargeAmount, 80.0);
  const HostVehicleSpec neither =
      HostVehicleSpec::fromBomMap(bomWith("fixed", {}).toMap(), HostVehiclePolicy{});
  EXPECT_EQ(neither.prepChargeAmount, std::nullopt);
  // A fixed charge with no amount on either side keeps its mode but gives no quote line, so
  // callers have to test the optional first.
  EXPECT_FALSE(neither.prepChargeLine());

  HostVehicleSpec tbd = neither;
  tbd.prepChargeMode = HostPrepChargeMode::tbd;
  tbd.prepChargeAmount = 40;
  tbd.disclaimer = " ";
  const HostVehicleSpec tbdResolved = tbd.resolved();
  // The 40 set above is dropped because an amount survives `resolved` only under a fixed charge.
  EXPECT_EQ(tbdResolved.prepChargeAmount, std::nullopt);
  EXPECT_EQ(tbdResolved.disclaimer, " ");  // no policy text to take
  EXPECT_EQ(tbdResolved.prepChargeLine()->description,
            "Chassis / tractor prep (amount to be determined)");
  EXPECT_EQ(tbdResolved.prepChargeLine()->unitPrice, Money());
  EXPECT_FALSE(tbdResolved.copyWith({.included = false}).prepChargeLine());
  // An empty optional in the changes means "keep the value", so emptying the BOM link needs a flag
  // of its own.
  EXPECT_EQ(tbdResolved.copyWith({.clearBom = true}).bomId, std::nullopt);
}

// Sends specs the whole way round: `toBomFields`, `AssemblyBom::fromMap`, `toMap`, then
// `fromBomMap`. A column name that differs between any two of these steps shows up as a lost
// value.
TEST(HostVehicleSpecTest, BomColumnsReadBackThroughTheBomRow) {
  const HostVehicleBrand kenworth{"Kenworth", "T880", std::nullopt};
  const HostVehicleBrand empty{" ", std::nullopt, " "};
  HostVehicleSpec full;
  full.included = true;
  full.kind = HostVehicleKind::truck;
  full.minimumText = " Class 8 ";
  full.brands = {kenworth, empty};
  full.allowCustomerSupplied = false;
  full.disclaimer = " Delays possible ";
  full.prepChargeMode = HostPrepChargeMode::fixed;
  full.prepChargeAmount = 350;
  full.supplyChoice = HostSupplyChoice::companyProvided;
  full.bomId = 7;
  full.bomName = "Dump body";

  const base::Json fields = full.toBomFields();
  EXPECT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields.at("host_vehicle_spec"), "Class 8");
  EXPECT_EQ(fields.at("host_vehicle_disclaimer"), "Delays possible");
  EXPECT_EQ(fields.at("host_vehicle_brands"), base::Json::array({kenworth.toJson()}));
  EXPECT_EQ(fields.at("host_prep_charge_amount"), 350.0);

  HostVehicleSpec tbd = full;
  tbd.prepChargeMode = HostPrepChargeMode::tbd;
  tbd.minimumText = "  ";
  tbd.disclaimer = std::nullopt;
  // The amount of 350 stays in this spec but is not written, as the mode is not fixed. The 250
  // read back is the policy's.
  HostVehicleSpec inherit = full;
  inherit.prepChargeMode = HostPrepChargeMode::inherit;
  // The mode is still fixed when this one is written, so its amount is stored. Reading then turns
  // the mode to none and leaves the 350 in place.
  HostVehicleSpec off = full;
  off.included = false;

  const HostVehiclePolicy policy{"Company text", HostPrepChargeMode::fixed, 250.0, true};
  struct Case {
    const char* name;
    const HostVehicleSpec& written;
    HostPrepChargeMode mode;
    std::optional<double> amount;
    std::optional<std::string> minimum, disclaimer;
  } cases[] = {
      {"fixed", full, HostPrepChargeMode::fixed, 350.0, "Class 8", "Delays possible"},
      {"tbd drops its amount; blank texts are null", tbd, HostPrepChargeMode::tbd, std::nullopt,
       std::nullopt, "Company text"},
      {"inherit carries the company amount", inherit, HostPrepChargeMode::inherit, 250.0, "Class 8",
       "Delays possible"},
      {"not included", off, HostPrepChargeMode::none, 350.0, "Class 8", "Delays possible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Json row = c.written.toBomFields();
    // `toBomFields` holds just the columns of an update. The id has to be added, or
    // `AssemblyBom::fromMap` throws, and `bomId` and `bomName` are read from these two.
    row["id"] = 7;
    row["name"] = "Dump body";
    const HostVehicleSpec back =
        HostVehicleSpec::fromBomMap(AssemblyBom::fromMap(row).toMap(), policy);
    EXPECT_EQ(back.included, c.written.included);
    EXPECT_EQ(back.kind, HostVehicleKind::truck);
    EXPECT_EQ(back.minimumText, c.minimum);
    EXPECT_EQ(back.brands, std::vector{kenworth});
    EXPECT_FALSE(back.allowCustomerSupplied);
    EXPECT_EQ(back.disclaimer, c.disclaimer);
    EXPECT_EQ(back.prepChargeMode, c.mode);
    EXPECT_EQ(back.prepChargeAmount, c.amount);
    EXPECT_EQ(back.supplyChoice, HostSupplyChoice::ask);  // a quote's choice, not the BOM's
    EXPECT_EQ(back.bomId, 7);
    EXPECT_EQ(back.bomName, "Dump body");
  }

  // An empty brand kept in the list still counts for the paragraph that quotes to the preferred unit,
  // though it prints no brand line.
  HostVehicleSpec onlyEmpty;
  // With customers not allowed to supply and the supply choice still `ask`, the list of brands
  // alone decides whether the paragraph appears.
  onlyEmpty.included = true;
  onlyEmpty.allowCustomerSupplied = false;
  onlyEmpty.brands = {empty};
  EXPECT_EQ(onlyEmpty.quoteParagraphs(),
            (Paragraphs{"Quoted to the preferred truck / chassis / tractor spec above."}));
  onlyEmpty.brands.clear();
  EXPECT_EQ(onlyEmpty.quoteParagraphs(), Paragraphs{});
}

// The match is a case-sensitive prefix test without trimming: added text such as ", rush" is fine,
// while a leading space or a small first letter is not.
TEST(HostVehicleSpecTest, PrepLinesAreKnownByTheirExactBeginning) {
  for (const char* text :
       {"Chassis / tractor prep", "Chassis / tractor prep (amount to be determined)",
        "Chassis / tractor prep, rush"})
    EXPECT_TRUE(HostVehicleSpec::isPrepChargeDescription(text)) << text;
  for (const char* text : {"chassis / tractor prep", " Chassis / tractor prep", "Chassis prep"})
    EXPECT_FALSE(HostVehicleSpec::isPrepChargeDescription(text)) << text;
}

TEST(HostVehiclePolicyTest, RowFormat) {
  const HostVehiclePolicy read = HostVehiclePolicy::fromMap({{"disclaimer", "  Delays possible "},
                                                             {"prep_charge_mode", "weird"},
                                                             {"prep_charge_amount", 350}});
  // An unknown mode falls back to none, yet the amount is kept on reading. Writing is stricter, as
  // the 10.0 under "inherit" below becomes null.
  EXPECT_EQ(read, (HostVehiclePolicy{"Delays possible", HostPrepChargeMode::none, 350.0, true}));
  base::Json row = HostVehiclePolicy{" ", HostPrepChargeMode::inherit, 10.0, false}.toMap();
  EXPECT_EQ(row.at("disclaimer"), nullptr);
  EXPECT_EQ(row.at("prep_charge_mode"), "none");
  EXPECT_EQ(row.at("prep_charge_amount"), nullptr);
  EXPECT_EQ(row.at("allow_customer_supplied"), false);
  EXPECT_TRUE(row.at("updated_at").get<std::string>().ends_with("Z"));
  row = HostVehiclePolicy{std::nullopt, HostPrepChargeMode::fixed, 10.0, true}.toMap();
  EXPECT_EQ(row.at("prep_charge_amount"), 10.0);
}

// Null or unusable optional columns fall back to defaults, while a bad id throws.
TEST(AssemblyBomTest, RowsWithTheirDefaultsAndOnlyTheReadColumnsBack) {
  const AssemblyBom b = AssemblyBom::fromMap({{"id", 3},
                                              {"name", "Trailer"},
                                              {"revision", nullptr},
                                              {"is_active", nullptr},
                                              {"show_views", "not json"},
                                              {"host_vehicle_brands", "Ford"},
                                              {"released_at", "yesterday"},
                                              {"glb_url", "https://x/model.glb"},
                                              {"ebom_record_id", 9}});
  EXPECT_EQ(b.revision, "A");
  EXPECT_TRUE(b.isActive);
  EXPECT_TRUE(b.allowCustomerSuppliedHost);
  EXPECT_TRUE(b.showViews.empty());
  EXPECT_EQ(b.hostVehicleBrands, base::Json::array());
  EXPECT_EQ(b.releasedAt, std::nullopt);
  const base::Json map = b.toMap();
  // A fixed set of columns is written, whatever the row held: the two columns checked next were in
  // the input and are left out.
  EXPECT_EQ(map.size(), 18u);
  EXPECT_FALSE(map.contains("glb_url"));
  EXPECT_FALSE(map.contains("ebom_record_id"));
  // `show_views` may arrive as JSON text. Of its two elements the object is kept and the number 2
  // is skipped.
  EXPECT_EQ(AssemblyBom::fromMap({{"id", 1}, {"name", "x"}, {"show_views", "[{\"a\":1}, 2]"}})
                .showViews.size(),
            1u);
  EXPECT_THROW(AssemblyBom::fromMap({{"name", "no id"}}), base::JsonTypeError);
  // A fractional id is refused, not rounded.
  EXPECT_THROW(AssemblyBom::fromMap({{"id", 1.5}, {"name", "x"}}), base::JsonTypeError);
  // An empty text passed to `copyWith` is a value and replaces the URL.
  EXPECT_EQ(b.copyWith("").glbUrl, "");
}

}  // namespace
}  // namespace app
