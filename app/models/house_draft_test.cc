// Reading the drafting agent's house plan: kinds, names, days, buy lines, money and wrong kinds.
#include "app/models/house_draft.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace app {
namespace {

// Job kind is matched trimmed and in lower case, and an unknown one such as "commercial" falls
// back to "flip". The number 3 among the warnings becomes text, and the blank one is dropped.
TEST(HouseDraftParseTest, KindNameAndWarnings) {
  struct Case {
    const char* draft;
    const char* kind;
    const char* name;
    std::vector<std::string> warnings;
  } cases[] = {
      {R"({"job_kind":"New_Build ","name":"  12 Oak "})", "new_build", "12 Oak", {}},
      {R"({"job_kind":"commercial","name":"Oak"})", "flip", "Oak", {}},
      {R"({"job_kind":"renovation","name":"Oak"})", "renovation", "Oak", {}},
      {R"({"warnings":[" check lot ","  ",3]})", "flip", "New house",
       {"check lot", "3", "Add a house name before creating."}},
      {R"({"name":"   ","job_kind":null})", "flip", "New house",
       {"Add a house name before creating."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.draft);
    const auto plan = parseHouseDraft(base::Json::parse(c.draft));
    EXPECT_EQ(plan.jobKind, c.kind);
    EXPECT_EQ(plan.name, c.name);
    EXPECT_EQ(plan.warnings, c.warnings);
    // Holds for the nameless drafts too, because they get the placeholder name.
    EXPECT_TRUE(plan.canCreate());
  }
}

TEST(HouseDraftParseTest, PhasesDaysBudgetsAndNotes) {
  const auto plan = parseHouseDraft(base::Json::parse(R"({"phases":[
      {"title":"Demo","days":0,"budget":5000,"notes":" Check asbestos "},
      {"title":"Framing","days":2.9,"budget":-1},
      {"title":"Long","days":60,"notes":"  "},
      {"title":"Plain"},
      {"title":"  ","buy":["Tarps"]},
      "not an object"]})"));
  // Six entries go in; the blank-titled one and the bare string are dropped. The assert guards the
  // indexing below.
  ASSERT_EQ(plan.phases.size(), 4u);
  // In turn: 0 raised to 1, 2.9 cut to 2, 60 held to 45, and the default 2 where days is absent.
  const int days[] = {1, 2, 45, 2};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(plan.phases[i].days, days[i]) << i;
  EXPECT_EQ(plan.phases[0].budget, 5000);
  EXPECT_EQ(plan.phases[0].notes, "Check asbestos");
  EXPECT_EQ(plan.phases[1].budget, std::nullopt);
  // Notes of blanks alone stay as an empty string, while absent notes stay unset, as the next
  // check shows.
  EXPECT_EQ(plan.phases[2].notes, "");
  EXPECT_EQ(plan.phases[3].notes, std::nullopt);
  ASSERT_EQ(plan.buys.size(), 1u);  // a blank-titled phase still lists its buys
  EXPECT_EQ(plan.buys[0].title, "Tarps");

  const auto specs = plan.phaseSpecs();
  ASSERT_EQ(specs.size(), 4u);
  EXPECT_EQ(specs[0].title, "Demo");
  EXPECT_EQ(specs[0].days, 1);
  EXPECT_FALSE(specs[0].tasks.empty());  // the template's tasks of "Demo"
  // No template task belongs to the title "Long", so the phase keeps its days but comes without
  // tasks.
  EXPECT_TRUE(specs[2].tasks.empty());

  // With no phases at all, the specs come from the template of the job kind.
  const auto none = parseHouseDraft(base::Json::parse(R"({"job_kind":"new_build"})"));
  EXPECT_EQ(none.phaseSpecs().size(), HousePlanTemplate::byId("new_build").phases.size());
}

// The phase's "nails" loses to " Nails " from buy_items, so three lines remain: Nails, Tile and
// Glue. The blank title, the bare 7 and the null add nothing and do not throw.
TEST(HouseDraftParseTest, BuyLinesFirstTitleWins) {
  const auto plan = parseHouseDraft(base::Json::parse(R"({
      "buy_items":[{"title":" Nails ","quantity":-3,"store":"   ","estimated_cost":-2},
                   {"title":"Tile","quantity":2.5,"store":" Depot ","estimated_cost":40},
                   {"title":"  "}, 7],
      "phases":[{"title":"Frame","buy":["nails","Glue",null]}]})"));
  ASSERT_EQ(plan.buys.size(), 3u);
  EXPECT_EQ(plan.buys[0].title, "Nails");
  // The quantity of -3 falls back to 1, while the blank store and the cost of -2 are left unset.
  EXPECT_EQ(plan.buys[0].quantity, 1);
  EXPECT_EQ(plan.buys[0].store, std::nullopt);
  EXPECT_EQ(plan.buys[0].estimatedCost, std::nullopt);
  EXPECT_EQ(plan.buys[1].store, "Depot");
  EXPECT_EQ(plan.buys[1].quantity, 2.5);
  EXPECT_EQ(plan.buys[1].estimatedCost, 40);
  EXPECT_EQ(plan.buys[2].title, "Glue");
}

// Each value is spliced into the draft as raw JSON, so the quotes in the raw strings decide
// whether the budget arrives as text or as a number. A number below zero, a boolean and text
// without an amount all leave it unset.
TEST(HouseDraftParseTest, MoneyTextsAndDates) {
  struct Case {
    const char* value;
    std::optional<double> budget;
  } cases[] = {{R"("$85,000")", 85000}, {"-5", std::nullopt}, {"true", std::nullopt},
               {"1200.5", 1200.5},     {R"("none")", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto plan =
        parseHouseDraft(base::Json::parse(std::string(R"({"rehab_budget":)") + c.value + "}"));
    EXPECT_EQ(plan.rehabBudget, c.budget);
  }
  const auto plan = parseHouseDraft(base::Json::parse(
      R"({"start_date":"2025-03-10T08:00:00","street":" 12 Oak ","zip":12345,"city":"  ",
          "model":"rules","contract_price":"$300,000"})"));
  // Only the day of the timestamp is kept.
  EXPECT_EQ(HouseBuilderInfo::dateStr(plan.startDate), "2025-03-10");
  EXPECT_EQ(plan.street, "12 Oak");
  // The zip is a JSON number in the draft and comes out as text.
  EXPECT_EQ(plan.zip, "12345");
  EXPECT_EQ(plan.city, std::nullopt);
  EXPECT_EQ(plan.model, "rules");
  EXPECT_EQ(plan.contractPrice, 300000);
  // A date that can't be read leaves the field unset and lets the rest of the draft through.
  EXPECT_EQ(parseHouseDraft(base::Json::parse(R"({"start_date":"soon"})")).startDate,
            std::nullopt);
}

// A number in quotes is still text, so "3" for days throws where 3 would pass. Nested phases and
// buy items are held to this as strictly as the top level.
TEST(HouseDraftParseTest, AValueOfTheWrongKindFailsTheParse) {
  for (const char* draft : {R"({"name":42})", R"({"phases":[{"title":"A","days":"3"}]})",
                            R"({"buy_items":[{"title":"A","quantity":"2"}]})",
                            R"({"buy_items":[{"title":5}]})", R"({"job_kind":1})"})
    EXPECT_THROW(parseHouseDraft(base::Json::parse(draft)), std::invalid_argument) << draft;
}

}  // namespace
}  // namespace app
