// The house screen's Money tab: the budget card's two modes and their figures, the buy list's
// subtitles, tick, delete and the rehab budget, sending the open lines to purchasing, and a
// viewer who may change nothing. Headless over the local backend.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/plan/add_house_materials_sheet.h"
#include "app/plan/house_plan_screen_state.h"
#include "app/plan/house_plan_screen_test_fixture.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using testing::FaultProxy;
using testing::HousePlanScreenTest;
using testing::keyed;
using testing::ProxyRequest;
using Card = HousePlanScreenState::BudgetCardModel;

// The first case fills in a request, a part, a number and a source and still expects plain
// "Bought": once a line is bought, nothing else is told. For open lines the parts follow in a
// fixed order: the state, then the inventory part, then the source.
TEST(HouseBuyItemSubtitleTest, SaysWhereTheLineStandsAndWhereItCameFrom) {
  // An argument of {} leaves its field unset, which keeps a missing part apart from a part id of 0
  // and a missing part number apart from an empty one.
  const auto item = [](bool bought, std::optional<std::int64_t> request,
                       std::optional<std::int64_t> part, std::optional<std::string> number,
                       std::optional<std::string> source) {
    HouseBuyItem i;
    i.isBought = bought;
    i.purchaseRequestId = request;
    i.partId = part;
    i.partNumber = number;
    i.source = source;
    return i;
  };
  // Edge cases in the table: part id 0 counts as no part, so its number "PN-0" is dropped; an
  // empty part number falls back to the id, "#12"; the source "manual" adds nothing, while "csv"
  // and "scan" become "Imported" and "Scanned".
  const struct {
    HouseBuyItem item;
    const char* subtitle;
  } cases[] = {
      {item(true, 7, 12, "PN-1", "csv"), "Bought"},
      {item(false, {}, {}, {}, {}), "Check off when bought"},
      {item(false, 7, {}, {}, "manual"), "Sent to purchasing"},
      {item(false, {}, 12, {}, {}), "Check off when bought · Inventory part #12"},
      {item(false, {}, 12, "", {}), "Check off when bought · Inventory part #12"},
      {item(false, {}, 0, "PN-0", {}), "Check off when bought"},
      {item(false, 7, 12, "2X4-8", "scan"), "Sent to purchasing · Inventory 2X4-8 · Scanned"},
      {item(false, {}, {}, {}, "csv"), "Check off when bought · Imported"},
  };
  // The cases carry no name, so the expected subtitle doubles as the label of a failure.
  for (const auto& c : cases)
    EXPECT_EQ(HousePlanScreenState::buyItemSubtitle(c.item), c.subtitle) << c.subtitle;
}

// An estimate of 0 drops the whole second half of the message, and a count of 1 takes the
// singular. An amount with cents gets two decimals (45.5 gives $45.50), while a whole one has
// neither decimals nor a thousands separator (1200 gives $1200).
TEST(HouseMaterialsAddedMessageTest, CountsAndTheEstimateWhenThereIsOne) {
  EXPECT_EQ(HousePlanScreenState::materialsAddedMessage(3, 45.5),
            "Added 3 materials · $45.50 estimated");
  EXPECT_EQ(HousePlanScreenState::materialsAddedMessage(1, 0), "Added 1 material");
  EXPECT_EQ(HousePlanScreenState::materialsAddedMessage(2, 1200), "Added 2 materials · $1200 estimated");
}

// "Label=amount" for each figure, a "!" after a warning.
std::string figures(const Card& card) {
  // The figures are joined in the order the card holds them, so one string comparison also catches
  // a missing, an extra or a reordered figure.
  std::string out;
  for (const auto& f : card.figures)
    out += (out.empty() ? "" : " ") + f.label + "=" + ZivoZoreEngine::money(f.amount) +
           (f.warning ? "!" : "");
  return out;
}

// Feeds hand-built bundles to the static budgetCard, with no screen and no database. In rehab mode
// the bar is spend over cap, held at 1: 800 against 500 would be 1.6 and gives 1. In new build
// mode it is paid draws over contract, 50000 / 200000 = 0.25. Without a contract it is full as
// soon as a paid draw exists and empty otherwise.
TEST(HouseBudgetCardTest, FiguresAndBarInBothModes) {
  struct Case {
    const char* name;
    bool newBuild;
    // In rehab mode the first is the cap on spend. In a new build the same field is the
    // construction budget that the cost is held against, and it has no figure of its own on the
    // card.
    std::optional<double> rehab, contract;
    double spentOnItems;  // one bought item's actual cost
    // Amount and status. Just "paid" counts towards "Draws paid": the planned 100 and the approved
    // 5000 in the cases below leave it unchanged.
    std::vector<std::pair<double, std::string>> draws;
    // The overrun is taken on the totals, not per selection: 1200.5 + 100 = 1300.5 against
    // allowances of 1000 + 300 = 1300 gives $0.50, although the first selection alone is 200.5
    // over.
    std::vector<std::pair<double, double>> selections;  // allowance, actual
    const char* figures;
    // The filled share of the bar, from 0 to 1.
    double progress;
    // Reaching the limit exactly is not over: 800 spent of 800 still shows "Left=$0" with no
    // warning.
    bool over;
  } cases[] = {
      {"spent exactly the cap", false, 800, {}, 800, {}, {},
       "Rehab=$800 Allocated=$300 Spent=$800 Left=$0", 1, false},
      {"over the cap", false, 500, {}, 800, {}, {},
       "Rehab=$500 Allocated=$300 Spent=$800 Over=$300!", 1, true},
      {"under the cap", false, 1000, {}, 250, {}, {},
       "Rehab=$1000 Allocated=$300 Spent=$250 Left=$750", 0.25, false},
      {"no cap but money spent", false, {}, {}, 250, {}, {},
       "Rehab=$0 Allocated=$300 Spent=$250", 0, false},
      {"no contract, one paid draw", true, {}, {}, 0, {{5000, "paid"}, {100, "planned"}}, {},
       "Contract=$0 Draws paid=$5000 Cost=$0 Margin=$0", 1, false},
      {"no contract, no paid draw", true, {}, {}, 0, {{5000, "approved"}}, {},
       "Contract=$0 Draws paid=$0 Cost=$0 Margin=$0", 0, false},
      {"selections at their allowances", true, {}, 200000, 1000, {{50000, "paid"}},
       {{1000, 1000}}, "Contract=$200000 Draws paid=$50000 Cost=$1000 Margin=$199000", 0.25,
       false},
      {"selections over, cost over contract and the construction budget", true, 500, 900, 1000,
       {}, {{1000, 1200.5}, {300, 100}},
       "Contract=$900 Draws paid=$0 Cost=$1000 Margin=-$100! Selection over=$0.50!", 0, true},
  };
  for (const auto& c : cases) {
    HousePlanBundle b;
    b.house.rehabBudget = c.rehab;
    // The job kind alone picks the mode, and with it the title and the set of figures.
    b.house.builder.jobKind = c.newBuild ? "new_build" : "flip";
    b.house.builder.contractPrice = c.contract;
    // One phase with a budget and no actual cost: it yields "Allocated=$300" in the rehab cases
    // and adds nothing to the spend, which therefore comes from the bought item alone.
    HousePhaseRecord phase;
    phase.budget = 300;
    b.phases = {phase};
    // A spend of 0 leaves the buy list empty, so those cases also cover a bundle without any
    // lines.
    if (c.spentOnItems > 0) {
      HouseBuyItem bought;
      bought.isBought = true;
      bought.actualCost = c.spentOnItems;
      HouseBuyItem open;
      open.estimatedCost = 99;  // not bought: no spend
      b.buyItems = {bought, open};
    }
    for (const auto& [amount, status] : c.draws) {
      HouseDrawRecord d;
      d.amount = amount;
      d.status = status;
      b.draws.push_back(d);
    }
    for (const auto& [allowance, actual] : c.selections) {
      HouseSelectionRecord s;
      s.allowance = allowance;
      s.actualCost = actual;
      b.selections.push_back(s);
    }
    const Card card = HousePlanScreenState::budgetCard(b);
    EXPECT_EQ(figures(card), c.figures) << c.name;
    EXPECT_DOUBLE_EQ(card.progress, c.progress) << c.name;
    EXPECT_EQ(card.over, c.over) << c.name;
    EXPECT_EQ(card.title, c.newBuild ? "Contract, draws, and cost" : "Rehab vs actual") << c.name;
  }
}

// Adds buy list helpers to the screen fixture. They write to the database behind the screen's
// back, so a test calls them before openMoney, or reloads the screen afterwards, to see the rows
// on it.
class HouseMoneyTabTest : public HousePlanScreenTest {
 protected:
  // Returns the new row's id, from which the tests build the widget keys "house-buy-<id>" and
  // their suffixes.
  std::string buyItem(const std::string& houseId, const std::string& title, int sortOrder,
                      const std::string& store = "", const std::string& estimate = "",
                      const std::string& source = "") {
    // Parameters travel as text. nullif turns an empty store, estimate or source into null, and
    // for the estimate it has to come before the cast, since an empty text is no valid numeric.
    return value(
        "insert into public.house_buy_items (organization_id, house_id, title, sort_order, store, "
        "estimated_cost, source) values ($1::uuid, $2::uuid, $3, $4::int, nullif($5, ''), "
        "nullif($6, '')::numeric, nullif($7, '')) returning id::text",
        {org_, houseId, title, std::to_string(sortOrder), store, estimate, source});
  }
  // A column name cannot be a bound parameter, so it is spliced into the statement; callers pass
  // literals from this file. The id stays bound.
  std::string itemColumn(const std::string& id, const std::string& name) {
    return value("select " + name + "::text from public.house_buy_items where id = $1::uuid",
                 {id});
  }
  void openMoney(const std::string& houseId) {
    open(houseId);
    openTab("house-open-money");
  }
  // A text without a color of its own reads as transparent, so a comparison with a theme color
  // fails instead of dereferencing an empty optional.
  Color colorOf(const std::string& key) {
    return t_.props<RawTextProps>(keyed(key)).style.color.value_or(Colors::transparent);
  }
  const WexloomTheme& light() { return WexloomTheme::forBrightness(Brightness::light); }
  // Clears what is showing and lets it leave the screen, so that the next snackBarText() can come
  // from the next action alone. The send button serves as a place in the tree from which the
  // messenger is found.
  void dismissMessages() {
    ScaffoldMessenger::of(t_.findOne(keyed("house-send"))).clearSnackBars();
    t_.pumpAndSettle();
  }
};

// Follows one house through the card's whole life: the figures as loaded, a tick and its undoing,
// a delete, then the cap being refused, changed and cleared. Later steps build on the state that
// earlier ones left.
TEST_F(HouseMoneyTabTest, RehabCardTickDeleteAndTheBudgetPrompt) {
  const auto h = house("Rehab house");
  sql("update public.houses set rehab_budget = 1000 where id = $1::uuid", {h.id});
  sql("insert into public.house_phases (house_id, organization_id, title, sort_order, budget, "
      "actual_cost) values ($1::uuid, $2::uuid, 'Demo', 0, 400, 100)",
      {h.id, org_});
  // Mud has an estimate that a tick can copy. Paint has neither store nor estimate and is there to
  // be deleted.
  const std::string mud = buyItem(h.id, "Mud", 2, "Depot", "50", "csv");
  const std::string paint = buyItem(h.id, "Paint", 1, "", "", "scan");
  openMoney(h.id);
  EXPECT_EQ(textOf("house-budget-title"), "Rehab vs actual");
  EXPECT_EQ(textOf("house-money-rehab"), "$1000");
  EXPECT_EQ(textOf("house-money-allocated"), "$400");
  // The phase's actual cost is spend too, before any item is bought: 100 of 1000 leaves 900 and
  // fills a tenth of the bar.
  EXPECT_EQ(textOf("house-money-spent"), "$100");
  EXPECT_EQ(textOf("house-money-left"), "$900");
  EXPECT_DOUBLE_EQ(*t_.props<ProgressProps>(keyed("house-budget-progress")).value, 0.1);
  EXPECT_EQ(t_.props<ProgressProps>(keyed("house-budget-progress")).color, light().primary());
  EXPECT_EQ(textOf("house-buy-" + mud + "-line"), "1 Mud (Depot) · $50");
  EXPECT_EQ(textOf("house-buy-" + mud + "-subtitle"), "Check off when bought · Imported");
  EXPECT_TRUE(t_.exists(keyed("house-buy-send")));
  EXPECT_FALSE(t_.exists(keyed("house-buy-empty")));
  picture("money-rehab");

  // Ticking copies the estimate into the actual cost; the spend follows.
  tapAndReload("house-buy-" + mud + "-bought");
  // Both ends are checked: the row in the database, then the card and the subtitle after the
  // reload. The spend is the phase's 100 plus the copied 50.
  EXPECT_EQ(itemColumn(mud, "is_bought"), "true");
  EXPECT_EQ(itemColumn(mud, "actual_cost"), "50");
  EXPECT_EQ(textOf("house-buy-" + mud + "-subtitle"), "Bought");
  EXPECT_EQ(textOf("house-money-spent"), "$150");
  tapAndReload("house-buy-" + mud + "-bought");
  EXPECT_EQ(itemColumn(mud, "is_bought"), "false");

  tapAndReload("house-buy-" + paint + "-delete");
  EXPECT_EQ(value("select count(*)::text from public.house_buy_items where id = $1::uuid",
                  {paint}),
            "0");
  EXPECT_FALSE(t_.exists(keyed("house-buy-" + paint)));

  // The prompt holds the cap; "1.2.3" is refused in the dialog and writes nothing.
  tap("house-budget-card");
  EXPECT_TRUE(shows("Rehab budget"));
  // The typed text sits in the EditableText below the keyed field, hence the search among its
  // descendants. The cap appears as a plain "1000", without the dollar sign the card puts before
  // it.
  EXPECT_EQ(t_.props<EditableTextProps>(
                  find::descendant(keyed("house-prompt-field"), find::byKind("EditableText")))
                .text,
            "1000");
  type("house-prompt-field", "1.2.3");
  // Remembers the current place in the request log, so that the count below covers just what the
  // Save tap sends.
  std::size_t from = mark();
  tap("house-prompt-save");
  EXPECT_TRUE(shows("Enter an amount like 1250.50."));
  EXPECT_EQ(requests(from, "PATCH", "houses"), 0u);
  // A dollar sign and a thousands comma are accepted. The column then reads 1250.5, and the card
  // formats it back to two decimals.
  type("house-prompt-field", "$1,250.50");
  tapAndReload("house-prompt-save");
  EXPECT_EQ(houseColumn(h.id, "rehab_budget"), "1250.5");
  EXPECT_EQ(textOf("house-money-rehab"), "$1250.50");

  // Letters or a minus are refused under the field and the dialog stays, holding them; an empty
  // field clears the cap and with it the fourth figure.
  tap("house-budget-card");
  for (const std::string typed : {"abc", "-500"}) {
    SCOPED_TRACE(typed);
    type("house-prompt-field", typed);
    // Marked anew on each pass, so a write is blamed on the text that caused it.
    from = mark();
    tap("house-prompt-save");
    EXPECT_TRUE(shows("Enter an amount like 1250.50."));
    EXPECT_TRUE(shows("Rehab budget")) << "the dialog stays open";
    EXPECT_EQ(t_.props<EditableTextProps>(
                    find::descendant(keyed("house-prompt-field"), find::byKind("EditableText")))
                  .text,
              typed);
    EXPECT_EQ(requests(from, "PATCH", "houses"), 0u);
  }
  EXPECT_EQ(houseColumn(h.id, "rehab_budget"), "1250.5");
  // An empty answer is valid here, unlike "abc": it stores null. The first figure then reads $0
  // and the bar is empty, though the phase's 100 is still spent.
  type("house-prompt-field", "");
  tapAndReload("house-prompt-save");
  EXPECT_EQ(houseColumn(h.id, "rehab_budget"), "");
  EXPECT_EQ(textOf("house-money-rehab"), "$0");
  EXPECT_FALSE(t_.exists(keyed("house-money-left")));
  EXPECT_FALSE(t_.exists(keyed("house-money-over")));
  EXPECT_EQ(*t_.props<ProgressProps>(keyed("house-budget-progress")).value, 0.0);
  EXPECT_EQ(houseColumn(h.id, "name"), "Rehab house") << "the rest of the house stays";
}

// The setup gives each figure a different source: contract 200000; draws paid 50000, without the
// requested 40000; cost 320 from the bought line; margin 200000 - 320 = 199680; selections 1500 -
// 1000 = 500 over.
TEST_F(HouseMoneyTabTest, NewBuildCardShowsContractDrawsAndSelectionOver) {
  const auto h = house("Lot 4", std::nullopt, 200000);
  // The budget of 100 is set low on purpose, so that the cost of 320 exceeds it while staying far
  // below the contract.
  sql("update public.houses set job_kind = 'new_build', rehab_budget = 100 where id = $1::uuid",
      {h.id});
  sql("insert into public.house_draws (organization_id, house_id, title, sort_order, amount, "
      "status) values ($1::uuid, $2::uuid, 'Slab', 0, 50000, 'paid'), ($1::uuid, $2::uuid, "
      "'Frame', 1, 40000, 'requested')",
      {org_, h.id});
  sql("insert into public.house_selections (organization_id, house_id, title, allowance, "
      "actual_cost) values ($1::uuid, $2::uuid, 'Tile', 1000, 1500)",
      {org_, h.id});
  const std::string lumber = buyItem(h.id, "Lumber", 0, "Yard", "300");
  // The actual cost differs from the estimate of 300, which shows that the card counts what was
  // paid.
  sql("update public.house_buy_items set is_bought = true, actual_cost = 320 where id = $1::uuid",
      {lumber});
  openMoney(h.id);
  EXPECT_EQ(textOf("house-budget-title"), "Contract, draws, and cost");
  EXPECT_EQ(textOf("house-money-contract"), "$200000");
  EXPECT_EQ(textOf("house-money-draws-paid"), "$50000");
  EXPECT_EQ(textOf("house-money-cost"), "$320");
  EXPECT_EQ(textOf("house-money-margin"), "$199680");
  EXPECT_EQ(textOf("house-money-selection-over"), "$500");
  EXPECT_EQ(colorOf("house-money-selection-over"), light().error());
  EXPECT_EQ(colorOf("house-money-margin"), light().primaryText());
  // The bar carries two separate facts: its length is the share of the contract drawn, its color
  // tells whether the cost is over the construction budget.
  EXPECT_DOUBLE_EQ(*t_.props<ProgressProps>(keyed("house-budget-progress")).value, 0.25);
  EXPECT_EQ(t_.props<ProgressProps>(keyed("house-budget-progress")).color, light().error())
      << "the cost is over the construction budget";
  EXPECT_TRUE(shows("Tap to set construction budget. Draws bill the contract. Cost is labor, "
                    "buy list, and phase actuals."));
  EXPECT_FALSE(t_.exists(keyed("house-buy-send"))) << "every line is bought";
  picture("money-new-build");

  // The same cap prompt in both modes.
  tap("house-budget-card");
  EXPECT_TRUE(shows("Rehab budget"));
  type("house-prompt-field", "500");
  tapAndReload("house-prompt-save");
  // The comparison runs in the database, so the check does not depend on how the numeric is
  // printed.
  EXPECT_EQ(houseColumn(h.id, "(rehab_budget = 500)"), "true");
  // A cost of 320 is within the new budget of 500, so the warning color is gone.
  EXPECT_EQ(t_.props<ProgressProps>(keyed("house-budget-progress")).color, light().primary());
}

// The estimate in the message is quantity times unit price, summed: 3 x 15.50 = 46.50. Tape has no
// price and adds nothing to the sum, but it still counts as a material.
TEST_F(HouseMoneyTabTest, MaterialsSavedInTheSheetAreReloadedAndCounted) {
  const auto h = house("Sheet house");
  openMoney(h.id);
  tap("house-buy-add");
  // The sheet loads its catalog first; typing begins once the loading marker is gone.
  t_.pumpUntil([&] { return !t_.exists(keyed("materials-loading")); }, "the catalog");
  for (const auto& [title, qty, each] : {std::tuple{"Mud", "3", "15.50"}, {"Tape", "1", ""}}) {
    type("materials-title", title);
    type("materials-qty", qty);
    type("materials-each", each);
    tap("materials-add");
  }
  // Taken before the save, so that waitForReload sees the requests that the save sets off, however
  // quickly they come.
  const std::size_t from = mark();
  tap("materials-save");
  waitForReload(from);
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the message");
  EXPECT_EQ(t_.snackBarText(), "Added 2 materials · $46.50 estimated");
  EXPECT_FALSE(t_.exists(find::byType<AddHouseMaterialsSheet>()));
  EXPECT_EQ(count("house_buy_items", h.id), 2);
  EXPECT_FALSE(t_.exists(keyed("house-buy-empty")));
  EXPECT_TRUE(t_.exists(keyed("house-buy-send")));
}

// Covers the empty list: the hint in place of lines, no send button, and no fourth figure since
// the house has no cap.
TEST_F(HouseMoneyTabTest, AHouseWithoutItemsShowsTheHintAndNoSendButton) {
  const auto h = house("Empty house");
  openMoney(h.id);
  // The add sheet dismissed: no reload, no message.
  const std::size_t opened = mark();
  tap("house-buy-add");
  EXPECT_TRUE(t_.exists(find::byType<AddHouseMaterialsSheet>()));
  t_.tapBarrier();
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(find::byType<AddHouseMaterialsSheet>()));
  // Dismissing the sheet by its barrier counts as adding nothing, so the house is not fetched
  // again.
  EXPECT_EQ(requests(opened, "GET", "houses?"), 0u);
  EXPECT_EQ(t_.snackBarText(), "");

  EXPECT_EQ(textOf("house-buy-empty"),
            "What to pick up — 2x4s, mud, paint. Import a CSV takeoff or photograph a supply list "
            "and the quantities, prices, and inventory parts come across with it.");
  EXPECT_FALSE(t_.exists(keyed("house-buy-send")));
  EXPECT_FALSE(t_.exists(keyed("house-money-left")));
  EXPECT_TRUE(shows("Tap to set the rehab cap. Phase budgets allocate it. Bought items and phase "
                    "actuals are spend."));
  // Called with nothing open (the button is gone), the screen says so and writes nothing.
  auto& s = t_.state<HousePlanScreenState>(find::byType<HousePlanScreen>());
  const std::size_t from = mark();
  s.sendBuyListToPurchasing();
  t_.pumpAndSettle();
  EXPECT_EQ(t_.snackBarText(), "Nothing to send — every line is bought or ordered.");
  EXPECT_EQ(requests(from, "POST", "rpc/"), 0u);
}

// Five lines, one of them bought: four are sent. The store name with spaces around it joins the
// one without, so two stores remain and two purchase requests are made.
TEST_F(HouseMoneyTabTest, SendToPurchasingMakesOneRequestPerStore) {
  const auto h = house("Store house");
  const std::string a = buyItem(h.id, "Mud", 5, "Depot", "12");
  buyItem(h.id, "Tape", 4, " Depot ", "3");
  buyItem(h.id, "Paint", 3, "Lowe's", "40");
  buyItem(h.id, "Caulk", 2, "Lowe's");
  const std::string done = buyItem(h.id, "Nails", 1, "Depot", "5");
  sql("update public.house_buy_items set is_bought = true where id = $1::uuid", {done});
  openMoney(h.id);

  // Cancel sends nothing.
  tap("house-buy-send");
  EXPECT_TRUE(shows("Send to purchasing"));
  EXPECT_TRUE(shows("4 materials from Store house go to the purchasing desk, tagged to this house "
                    "so the cost tracks back here."));
  // Marked with the question already open, so the count covers the Cancel tap alone.
  std::size_t from = mark();
  tap("house-buy-send-cancel");
  EXPECT_EQ(requests(from, "POST", "rpc/"), 0u);

  // While the requests are written the long actions wait.
  proxy_->policy = [](const ProxyRequest& r) {
    return r.target.starts_with("/rest/v1/rpc/send_house_buy_group") ? FaultProxy::Step::kHold
                                                                      : FaultProxy::Step::kForward;
  };
  tap("house-buy-send");
  tap("house-buy-send-confirm");
  t_.pumpUntil([&] { return proxy_->heldCount() > 0; }, "the first request");
  EXPECT_FALSE(enabled("house-buy-send"));
  EXPECT_TRUE(shows("Sending…"));
  // Lifted before the release, or the second store's request would be held in its turn and the
  // send would not finish.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the result");
  // The text includes the label of the message's action, "Open purchasing", run on without a
  // space.
  EXPECT_EQ(t_.snackBarText(),
            "Sent 4 materials to purchasing as 2 purchase requests.Open purchasing");
  settle();
  EXPECT_EQ(value("select count(*)::text from public.purchase_requests where house_id = $1",
                  {h.id}),
            "2");
  EXPECT_EQ(textOf("house-buy-" + a + "-subtitle"), "Sent to purchasing");
  EXPECT_FALSE(t_.exists(keyed("house-buy-send"))) << "nothing open is left";
  EXPECT_TRUE(enabled("house-send"));
  // Lets six seconds pass before looking again, to show that the message does not time out while
  // it offers an action.
  t_.pump(std::chrono::seconds(6));
  EXPECT_TRUE(shows("Open purchasing")) << "a message with an action stays";
  tapText("Open purchasing");
  EXPECT_EQ(router_->location(), "/purchase-requests");
}

// Two ways a send comes to nothing: the lines were taken meanwhile, which still offers the way to
// purchasing, and a refused write, which does not.
TEST_F(HouseMoneyTabTest, ASendAfterAnotherDeviceTookTheLinesOrAFailureSaysSo) {
  const auto h = house("Raced house");
  const std::string a = buyItem(h.id, "Mud", 1, "Depot", "12");
  openMoney(h.id);
  std::size_t from = mark();
  tap("house-buy-send");
  // Another device sends the line while the question is open.
  const std::string request = value(
      "insert into public.purchase_requests (organization_id, house_id) values ($1::uuid, $2) "
      "returning id::text",
      {org_, h.id});
  // Written straight to the database, so the screen still holds the line as open when the question
  // is confirmed.
  sql("update public.house_buy_items set purchase_request_id = $1::bigint where id = $2::uuid",
      {request, a});
  tap("house-buy-send-confirm");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the answer");
  EXPECT_EQ(t_.snackBarText(),
            "Nothing to send — every line is bought or already ordered.Open purchasing");
  settle();
  // Needed before the second half: a message left standing would satisfy its wait for a text that
  // is not empty.
  dismissMessages();

  // A refused write shows its text and frees the buttons.
  sql("update public.house_buy_items set purchase_request_id = null where id = $1::uuid", {a});
  from = mark();
  // The line is open again in the database, but the screen learns of it by loading. The mark comes
  // first so that waitForReload can see this load.
  t_.state<HousePlanScreenState>(find::byType<HousePlanScreen>()).load();
  waitForReload(from);
  failNext("POST", "rpc/send_house_buy_group", 500, "XX000", false);
  tap("house-buy-send");
  tap("house-buy-send-confirm");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the failure");
  // The user sees a sentence in plain words, without the status or the code of the failure.
  EXPECT_EQ(t_.snackBarText(), "Could not create a purchase request.");
  EXPECT_FALSE(shows("Open purchasing"));
  settle();
  EXPECT_TRUE(enabled("house-buy-send"));
  EXPECT_TRUE(enabled("house-send"));
  // The failed send left the line unassigned, so it can be sent again.
  EXPECT_EQ(itemColumn(a, "purchase_request_id"), "");
}

// The controls stay visible and can be tapped, but each answers with the permission message. No
// dialog or sheet opens, and no write leaves the screen.
TEST_F(HouseMoneyTabTest, AViewerSeesThePermissionMessageAndNothingChanges) {
  const auto h = house("Viewed money");
  const std::string a = buyItem(h.id, "Mud", 1, "Depot", "12");
  // The role changes after the rows are made and before the screen opens, so the screen is loaded
  // as the viewer.
  actAs("technician");
  openMoney(h.id);
  const std::string denied = "Editing houses requires permission from an admin for your group.";
  const std::size_t from = mark();
  for (const std::string& key :
       std::vector<std::string>{"house-buy-" + a + "-bought", "house-buy-" + a + "-delete",
                                "house-budget-card", "house-buy-add", "house-buy-send"}) {
    // Without this the text left by the previous control would let the next one pass.
    dismissMessages();
    tap(key);
    EXPECT_EQ(t_.snackBarText(), denied) << key;
  }
  EXPECT_FALSE(shows("Rehab budget"));
  EXPECT_FALSE(t_.exists(keyed("house-buy-send-confirm")));
  EXPECT_FALSE(t_.exists(keyed("materials-save")));
  EXPECT_EQ(requests(from, "PATCH", ""), 0u);
  EXPECT_EQ(requests(from, "POST", ""), 0u);
  EXPECT_EQ(requests(from, "DELETE", ""), 0u);
  EXPECT_EQ(itemColumn(a, "is_bought"), "false");
}

}  // namespace
}  // namespace app
