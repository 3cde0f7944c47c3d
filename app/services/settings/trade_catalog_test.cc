// The trade catalog and the stored forms of quick picks: lookups by trade and title, the guess of
// a title's trade, and the steps and resources maps with their naming rules.
#include <gtest/gtest.h>

#include "app/services/settings/quick_pick_service.h"
#include "app/services/settings/trade_config.h"

namespace app {

// Checks the catalog lookups and the conversions of quick pick data as plain functions, with no
// backend. Stored text goes through decode into ordered maps, which resolve, prune and rename work
// on, and encode turns them back into text or into none when there is nothing to store. Steps and
// resources differ on empty lists: for steps an empty list is kept as an answer, for resources it
// is dropped. The last test gives the service a context source that fails and checks which calls
// hide the failure and which pass it on.
void PrintTo(const AssignedResource& r, std::ostream* os) {
  *os << r.toJson().dump();
}

namespace {

using base::Json;
using Strings = std::vector<std::string>;

// The general trade's chips, which also answer for a trade key the catalog does not know, such as
// "carpentry".
const Strings kGeneralChips{
    "Inspect", "Diagnose", "Repair", "Replace", "Test", "Cleanup", "Customer walkthrough"};
// Steps the catalog ties to the title "Oil Change"; the tests below get them under both "hvac" and
// "general".
const Strings kOilChange{
    "Vehicle intake / mileage", "Drain engine oil", "Replace oil filter",  "Refill oil to spec",
    "Check other fluids",       "Reset oil light",  "Next oil change due", "Cleanup"};

TEST(TradeConfig, ListsAndLabelsFallBackToGeneral) {
  // The order is part of the check: "general" leads, and the rest is not sorted by key, as
  // "cleaning" comes after "hvac".
  EXPECT_EQ(TradeConfig::sortedKeys(),
            (Strings{"general", "appliance_repair", "automotive", "electrical", "flooring", "hvac",
                     "cleaning", "it_services", "landscaping", "locksmith", "manufacturer",
                     "painting", "pest_control", "plumbing", "renovation", "roofing"}));
  // An unknown key gets the general picks and chips but the shorter label "General", not the
  // general trade's own label. Keys match by exact case, so "Automotive" counts as unknown.
  struct Case {
    const char* key;
    const char* label;
    std::size_t picks;
    const char* firstChip;
  } cases[] = {
      {"general", "Jack of All Trades (General)", 8, "Inspect"},
      {"plumbing", "Plumbing", 9, "Locate issue"},
      {"hvac", "HVAC & Refrigeration", 10, "System inspection"},
      {"manufacturer", "Manufacturing & Fabrication", 18, "DFM review"},
      {"carpentry", "General", 8, "Inspect"},
      {"", "General", 8, "Inspect"},
      {"Automotive", "General", 8, "Inspect"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TradeConfig::labelFor(c.key), c.label) << c.key;
    EXPECT_EQ(TradeConfig::picksFor(c.key).size(), c.picks) << c.key;
    // front() needs a non-empty list, so this also relies on the fallback giving chips for unknown
    // keys.
    EXPECT_EQ(TradeConfig::taskChipsFor(c.key).front(), c.firstChip) << c.key;
  }
  EXPECT_EQ(TradeConfig::taskChipsFor(""), kGeneralChips);
  EXPECT_EQ(TradeConfig::picksFor("carpentry"), TradeConfig::picksFor("general"));
  EXPECT_TRUE(TradeConfig::usesCustomerVehicles("automotive"));
  EXPECT_FALSE(TradeConfig::usesCustomerVehicles("Automotive"));
  EXPECT_FALSE(TradeConfig::usesCustomerVehicles("hvac"));
}

TEST(TradeConfig, StepsOfAPickComeFromItsTitleElseTheTrade) {
  // The title is tried first, with outer spaces ignored, so "  Oil Change " gives the oil change
  // steps even under "hvac". "Furnace Service" has no steps of its own and takes the trade's
  // chips, or the general ones when the trade is unknown too.
  struct Case {
    const char* pick;
    const char* trade;
    Strings steps;
  } cases[] = {
      {"  Oil Change ", "hvac", kOilChange},
      {"Furnace Service", "hvac", TradeConfig::taskChipsFor("hvac")},
      {"Furnace Service", "carpentry", kGeneralChips},
      {"Panel upgrade",
       "general",
       {"Power off / lockout", "Remove old panel", "Install new panel", "Land circuits",
        "Restore power & test"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TradeConfig::tasksForJobPick(c.pick, c.trade), c.steps);
  // Callers may edit the list they get: adding "Wash car" to it must not show up in the catalog's
  // next answer.
  auto mine = TradeConfig::tasksForJobPick("Oil Change", "general");
  mine.push_back("Wash car");
  EXPECT_EQ(TradeConfig::tasksForJobPick("Oil Change", "general"), kOilChange);
}

TEST(TradeConfig, InfersTheTradeOfATitle) {
  // None means no guess and is not the same as "general", which is a guess of its own: "Brake
  // repair" gives "general", while "Roof leak" gives none. A missing title and one of only spaces
  // both give none.
  struct Case {
    std::optional<std::string> title;
    std::optional<std::string> trade;
  } cases[] = {
      {"Brake repair", "general"},
      {"AC Tune-Up", "automotive"},
      {"Furnace service", "hvac"},
      {"Install ceiling fan", "electrical"},
      {"Deep clean kitchen", "cleaning"},
      {"Pipe", "plumbing"},
      {"Termite inspection", "general"},
      {"Rekey front door", "locksmith"},
      {"g", "general"},
      {"Roof leak", std::nullopt},
      {"Toilet", std::nullopt},
      {"xyz", std::nullopt},
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TradeConfig::inferTradeFromTitle(c.title), c.trade) << c.title.value_or("(none)");
}

TEST(QuickPickSteps, DecodeKeepsArraysOfTextAndSkipsTheRest) {
  // Entries are trimmed, blank ones dropped and numbers turned into text, so "Zeta" ends as b, a,
  // 7. "Alpha" loses its only entry but keeps its key, since an empty list still says that the
  // pick has no steps. Values that are not arrays drop the whole name.
  struct Case {
    std::optional<std::string> stored;
    QuickPickStepsMap steps;
  } cases[] = {
      {std::nullopt, {}},
      {"  ", {}},
      {"not json", {}},
      {R"(["Oil Change"])", {}},
      {"7", {}},
      {R"({"Zeta": ["b", " a ", "", 7], "Alpha": ["  "], "Text": "x", "Num": 3})",
       {{"Zeta", {"b", "a", "7"}}, {"Alpha", {}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QuickPickSteps::decode(c.stored), c.steps) << c.stored.value_or("null");
  // The other overload, for a column that arrives as parsed JSON instead of text.
  EXPECT_EQ(QuickPickSteps::decode(Json::parse(R"({"A": ["x"]})")),
            (QuickPickStepsMap{{"A", {"x"}}}));
}

TEST(QuickPickSteps, EncodeKeepsOrderAndEmptyLists) {
  EXPECT_EQ(QuickPickSteps::encode({}), std::nullopt);
  // "Zeta" stays ahead of "Alpha", so the keys are not sorted on the way out, and its empty list
  // is written as [].
  EXPECT_EQ(QuickPickSteps::encode({{"Zeta", {}}, {"Alpha", {"x"}}}),
            R"({"Zeta":[],"Alpha":["x"]})");
  QuickPickStepsMap steps{{"Zeta", {"z"}}, {"Alpha", {"a"}}};
  // The maps are vectors of pairs, so this comparison fails on a changed order as well as on lost
  // content.
  EXPECT_EQ(QuickPickSteps::decode(QuickPickSteps::encode(steps)), steps);
}

TEST(QuickPickSteps, ResolvePruneAndRename) {
  const QuickPickStepsMap steps{{"Oil Change", {"Drain"}}, {"Walkthrough", {}}};
  EXPECT_EQ(QuickPickSteps::resolve(steps, "Oil Change", "general"), (Strings{"Drain"}));
  // The stored empty list is the answer here; the catalog is asked only when the name is absent.
  EXPECT_EQ(QuickPickSteps::resolve(steps, "Walkthrough", "renovation"), Strings{});
  // Exact names only: the lower-case pick takes the catalog's steps.
  EXPECT_EQ(QuickPickSteps::resolve(steps, "oil change", "general"), kOilChange);
  // Pruning only removes: "Other" is among the names but has no entry and gets none.
  EXPECT_EQ(QuickPickSteps::prune(steps, {"Walkthrough", "Other"}),
            (QuickPickStepsMap{{"Walkthrough", {}}}));

  // A rename takes the old entry out and appends the new one at the end, replacing whatever the
  // new name had. With nothing stored, the steps shown for the old title are saved under the new
  // name, because the catalog looks steps up by title and could answer differently for "Tires"
  // than for "Tire Rotation". An unchanged name leaves the order alone.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    QuickPickStepsMap renamed;
  } cases[] = {
      {"moves to the end", "Oil Change", "Lube", {{"Walkthrough", {}}, {"Lube", {"Drain"}}}},
      {"same name", "Oil Change", "Oil Change", steps},
      {"onto an existing entry", "Oil Change", "Walkthrough", {{"Walkthrough", {"Drain"}}}},
      {"without stored steps keeps what it showed",
       "Tire Rotation",
       "Tires",
       {{"Oil Change", {"Drain"}},
        {"Walkthrough", {}},
        {"Tires", TradeConfig::tasksForJobPick("Tire Rotation", "general")}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QuickPickSteps::rename(steps, c.from, c.to, "general"), c.renamed) << c.what;
}

TEST(QuickPickSteps, NamingRules) {
  // Names are compared whole, without outer spaces or case. A blank candidate does not count as
  // taken, even when the list itself holds a blank name.
  EXPECT_TRUE(QuickPickSteps::nameTaken({"Oil Change"}, " OIL change "));
  EXPECT_FALSE(QuickPickSteps::nameTaken({"Oil Change", ""}, "  "));
  EXPECT_FALSE(QuickPickSteps::nameTaken({"Oil Change"}, "Oil"));
  // The first free name wins under the same comparison: "Oil Change copy" is taken, "Oil Change
  // copy 2" is taken by "oil change COPY 2", so the result ends in 3. A blank source is called
  // "Quick pick".
  struct Case {
    Strings names;
    const char* source;
    const char* copy;
  } cases[] = {
      {{"Oil Change", "Oil Change copy", "oil change COPY 2"}, "Oil Change", "Oil Change copy 3"},
      {{"Oil Change"}, " Oil Change ", "Oil Change copy"},
      {{}, "  ", "Quick pick copy"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuickPickSteps::duplicateName(c.names, c.source), c.copy);
}

TEST(QuickPickResources, MapsAndListsKeepOnlyReadableResources) {
  const AssignedResource bay{12, "Bay 2", "workstation"}, van{7, "Van", "truck"};
  // The id may be a number or numeric text: "12" gives 12, and 7.8 is cut to 7. A resource with an
  // empty name, an unreadable id or no id is dropped. "Bad" loses both of its resources and with
  // them its key.
  auto decoded = QuickPickResources::decode(std::optional<std::string>(
      R"({"Zeta": [{"id": "12", "name": "Bay 2", "type": "workstation"}, {"id": 3, "name": ""}],)"
      R"( "Bad": [{"id": "x", "name": "A", "type": "tool"}, {"name": "B", "type": "tool"}],)"
      R"( "Alpha": [{"id": 7.8, "name": "Van", "type": "truck"}], "Text": "x"})"));
  EXPECT_EQ(decoded, (QuickPickResourcesMap{{"Zeta", {bay}}, {"Alpha", {van}}}));
  EXPECT_EQ(QuickPickResources::encode(decoded),
            R"({"Zeta":[{"id":12,"name":"Bay 2","type":"workstation"}],)"
            R"("Alpha":[{"id":7,"name":"Van","type":"truck"}]})");
  // Unlike steps, an empty list here says no more than an absent name, so nothing is stored.
  EXPECT_EQ(QuickPickResources::encode({{"A", {}}}), std::nullopt);
  EXPECT_EQ(QuickPickResources::resolve(decoded, "Alpha"), std::vector<AssignedResource>{van});
  EXPECT_TRUE(QuickPickResources::resolve(decoded, "alpha").empty());
  // "A" is dropped although it is among the names, because its list is empty; "B" is dropped
  // because it is not among them.
  EXPECT_EQ(QuickPickResources::prune({{"A", {}}, {"Zeta", {bay}}, {"B", {van}}}, {"A", "Zeta"}),
            (QuickPickResourcesMap{{"Zeta", {bay}}}));
  // The moved list replaces the one already under "Alpha", so the van is gone and only the bay
  // remains.
  EXPECT_EQ(QuickPickResources::rename(decoded, "Zeta", "Alpha"),
            (QuickPickResourcesMap{{"Alpha", {bay}}}));
  // The new name takes over what the old one had, even if that is nothing: "None" has no
  // resources, so "Zeta" loses its own.
  EXPECT_EQ(QuickPickResources::rename(decoded, "None", "Zeta"),
            (QuickPickResourcesMap{{"Alpha", {van}}}));

  EXPECT_EQ(QuickPickResources::encodeList({}), std::nullopt);
  auto list = QuickPickResources::encodeList({bay, van});
  EXPECT_EQ(list, R"([{"id":12,"name":"Bay 2","type":"workstation"},)"
                  R"({"id":7,"name":"Van","type":"truck"}])");
  EXPECT_EQ(QuickPickResources::decodeList(list), (std::vector<AssignedResource>{bay, van}));
  // A single object is not accepted as a list of one, and an array without a readable resource
  // gives an empty list, not an error.
  for (const char* bad :
       {"", " ", "nope", R"({"id": 1, "name": "A", "type": "tool"})", "[1, null]"})
    EXPECT_TRUE(QuickPickResources::decodeList(std::optional<std::string>(bad)).empty()) << bad;
  EXPECT_TRUE(QuickPickResources::decodeList(std::optional<std::string>()).empty());
}

TEST(QuickPickService, AnswersDefaultsWhenItCannotReachItsDataAndSavesNothing) {
  // The context itself fails, so the service never learns which organization to read.
  QuickPickService service([] {
    return base::Future<SyncContext>::failed(
        std::make_exception_ptr(std::runtime_error("database is locked")));
  });
  EXPECT_EQ(service.getPrimaryTrade().get(), "general");
  EXPECT_EQ(service.getQuickPicks().get(), TradeConfig::picksFor("general"));
  EXPECT_TRUE(service.getCustomSteps().get().empty());
  // With no custom steps loaded the catalog still answers, here by the title and not by the trade.
  EXPECT_EQ(service.stepsForPick("Oil Change", "hvac").get(), kOilChange);
  EXPECT_TRUE(service.resourcesForPick("Oil Change").get().empty());
  EXPECT_FALSE(service.getRequireHomeownerVerification().get());
  // The two writes report failure differently: a save turns it into a message for the user, while
  // a trade change lets the original exception through, so its callers have to handle it.
  EXPECT_EQ(service.saveQuickPicks({"A"}, {}, {}).get(), "Could not save quick picks.");
  EXPECT_THROW(service.setPrimaryTrade("hvac").get(), std::runtime_error);
}

}  // namespace
}  // namespace app
