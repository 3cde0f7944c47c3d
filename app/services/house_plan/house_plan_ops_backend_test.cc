// The owner desk, the hand-off to purchasing, the house buy week and applying a draft, against
// the local backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/services/house_plan/house_draft_agent_service.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/services/house_plan/house_purchasing.h"

namespace app {
namespace {

using supabase::testing::wait;
using testing::text;

// The tag "houseops" sets this suite's owner apart from that of the fixture's default, "houses".
class HousePlanOpsBackendTest : public testing::HousePlanBackendTest {
 protected:
  HousePlanOpsBackendTest() : HousePlanBackendTest("houseops") {}

  // Inserts by SQL so that a test can set dates and a blocked reason directly; an empty reason is
  // stored as null.
  std::string phase(const std::string& houseId, const std::string& title, const HouseDay& start,
                    const HouseDay& end, const std::string& blocked = "") {
    return value(
        "insert into public.house_phases (house_id, title, start_date, end_date, blocked_reason) "
        "values ($1::uuid, $2, $3::date, $4::date, nullif($5, '')) returning id::text",
        {houseId, title, text(start), text(end), blocked});
  }
  std::string buy(const std::string& houseId, const std::string& title, double quantity,
                  const std::string& store, const std::string& estimate,
                  const std::string& unitPrice, const std::string& phaseId = "") {
    return value(
        "insert into public.house_buy_items (house_id, title, quantity, store, estimated_cost, "
        "unit_price, phase_id) values ($1::uuid, $2, $3::numeric, nullif($4, '<none>'), "
        "nullif($5, '')::numeric, nullif($6, '')::numeric, nullif($7, '')::uuid) "
        "returning id::text",
        {houseId, title, std::to_string(quantity), store, estimate, unitPrice, phaseId});
  }
  // Counts only reads of tables, so writes and function calls do not disturb the read costs that
  // the tests compare.
  std::size_t gets(std::size_t from) {
    std::size_t n = 0;
    const auto& seen = proxy_->seen();
    for (std::size_t i = from; i < seen.size(); ++i)
      if (seen[i].method == "GET" && seen[i].target.starts_with("/rest/v1/")) ++n;
    return n;
  }
  // Requests and their lines of one house, each as "title|line;line".
  std::vector<std::string> requestsOf(const std::string& houseId) {
    // A line reads description@price#buy item id, for example "Tarp · Maple St@0#" and the id. The
    // inner join leaves out a request that has no lines, so a half-written one has to be looked
    // for in purchase_requests itself.
    std::vector<std::string> out;
    for (const auto& row :
         sql("select r.notes || '|' || string_agg(i.description || '@' || i.unit_price::float8::text || "
             "'#' || coalesce(i.house_buy_item_id, ''), ';' order by i.id) as line "
             "from public.purchase_requests r join public.purchase_request_items i "
             "on i.purchase_request_id = r.id where r.house_id = $1 group by r.id order by r.id",
             {houseId}))
      out.push_back(row["line"].get<std::string>());
    return out;
  }
  HousePurchasingService& purchasing() { return HousePurchasingService::instance(); }
};

TEST_F(HousePlanOpsBackendTest, DeskCostsTheHouseListPlusSixReadsAndScansEveryHouse) {
  // The dates are derived from the current week, so the test holds on whatever day it runs.
  const HouseDay today = house_day::today();
  const HouseDay monday = ZivoZoreOps::weekStart(today);
  const HouseDay sunday = ZivoZoreOps::weekEnd(today);
  const auto oak = house("Oak");
  const auto elm = house("Elm");
  sql("update public.houses set rehab_budget = 10000 where id = $1::uuid", {oak.id});
  // Begins on the week's last day and runs two days past it: one shared day is enough to be in the
  // week.
  phase(oak.id, "Framing", sunday, house_day::addDays(sunday, 2), "waiting on trusses");
  // The next two phases miss the week by a day on either side: "Old" ends the day before Monday
  // and "Next" starts the day after Sunday.
  phase(oak.id, "Old", house_day::addDays(monday, -7), house_day::addDays(monday, -1));
  phase(oak.id, "Next", house_day::addDays(sunday, 1), house_day::addDays(sunday, 3));
  // 8500 spent of the 10000 budget gives the 85% in the expected flag. The cost sits on a phase
  // outside the week, so the budget scan must not be limited to the week's phases.
  sql("update public.house_phases set actual_cost = 8500 where title = 'Old' and house_id = "
      "$1::uuid",
      {oak.id});
  phase(elm.id, "Drywall", monday, monday);
  // Only Draw 1, due yesterday, may be flagged; Draw 2 is due today and so is not past due.
  sql("insert into public.house_draws (house_id, title, status, due_date) values "
      "($1::uuid, 'Draw 1', 'requested', current_date - 1), "
      "($1::uuid, 'Draw 2', 'planned', current_date)",
      {elm.id});
  sql("insert into public.house_permits (house_id, title, status) values ($1::uuid, "
      "'Electrical', 'expired')",
      {elm.id});
  sql("insert into public.house_punches (house_id, title) values ($1::uuid, 'Caulk')", {elm.id});
  // With co_date set to today, the open punch above is expected as a warranty punch.
  sql("update public.houses set co_date = current_date where id = $1::uuid", {elm.id});
  // Must appear in neither the houses nor the flags; the desk is expected to hold two houses, not
  // three.
  foreignHouse();

  std::size_t before = mark();
  wait(service().listHouses());
  // The list's own cost is measured first, so the check on the desk holds even if listing houses
  // comes to need more reads.
  const std::size_t listCost = gets(before);
  before = mark();
  const auto desk = wait(service().loadOwnerDesk());
  // Two houses cost the same six extra reads as one would, so this guards against a read per
  // house.
  EXPECT_EQ(gets(before), listCost + 6);
  EXPECT_EQ(desk.houses.size(), 2u);
  EXPECT_EQ(text(desk.weekStart), text(monday));

  std::vector<std::string> week;
  for (const auto& w : desk.week) week.push_back(w.houseName + " " + w.title);
  EXPECT_EQ(week, (std::vector<std::string>{"Elm Drywall", "Oak Framing"}));
  std::vector<std::string> flags;
  for (const auto& f : desk.flags) flags.push_back(f.houseName + " " + f.kind + " " + f.message);
  // The order is part of the check: Elm's flags come before Oak's, and within a house they are
  // sorted as listed.
  EXPECT_EQ(flags, (std::vector<std::string>{
                       "Elm draw Draw 1 is past due",
                       "Elm permit Electrical expired",
                       "Elm punch 1 warranty punch open",
                       "Oak blocked Framing: waiting on trusses",
                       "Oak budget Rehab 85% used",
                   }));

  // A backend without the permits table still gives the week and the other items.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    // Only the permits read is answered as a missing table; the other requests go on to the real
    // backend.
    if (r.target.starts_with("/rest/v1/house_permits"))
      return testing::ProxyAnswer{
          404, R"({"code":"PGRST205","message":"Could not find the table public.house_permits"})"};
    return std::nullopt;
  };
  const auto older = wait(service().loadOwnerDesk());
  EXPECT_EQ(older.week.size(), 2u);
  // Five flags less the permit one. The week keeps both of its phases.
  EXPECT_EQ(older.flags.size(), 4u);
  // The read that failed is not silent: it must leave a line from safeSelect on the debug console.
  EXPECT_TRUE(std::any_of(debug_.begin(), debug_.end(), [](const std::string& l) {
    return l.starts_with("HousePlanService.safeSelect: ");
  }));
}

TEST_F(HousePlanOpsBackendTest, DeskWithoutHousesReadsNothingMore) {
  const std::size_t before = mark();
  const auto desk = wait(service().loadOwnerDesk());
  EXPECT_TRUE(desk.houses.empty());
  // The single read is the house list; with no houses to ask about, the six others are left out.
  EXPECT_EQ(gets(before), 1u);
}

TEST_F(HousePlanOpsBackendTest, SendGroupsByStoreOnceAndCountsLines) {
  const auto maple = house("Maple St");
  const auto rough = wait(service().addPhase(maple.id, "Rough in"));
  // Three units at an estimate of 30 and no unit price: the request line is expected at 30 / 3 =
  // 10 each.
  const std::string a = buy(maple.id, "Drywall", 3, "Depot", "30", "", rough.id);
  // The store has spaces around it and must fall in one group with "Depot". Here the unit price of
  // 4 is given and used as it is.
  const std::string b = buy(maple.id, "Screws", 2.5, " Depot ", "", "4");
  // No store and no price: it gets a request of its own, at price 0.
  const std::string c = buy(maple.id, "Tarp", 1, "<none>", "", "");
  buy(maple.id, "Bought", 1, "Depot", "5", "");
  // A bought line must be in neither the demand nor a request, which leaves three of the four.
  sql("update public.house_buy_items set is_bought = true where title = 'Bought'");

  const auto demand = wait(purchasing().openDemand());
  ASSERT_EQ(demand.size(), 3u);
  // Found by its id, so that this part does not depend on the order of the demand.
  const auto drywall = std::find_if(demand.begin(), demand.end(),
                                    [&](const auto& l) { return l.item.id == a; });
  EXPECT_EQ(drywall->phaseTitle, "Rough in");
  EXPECT_EQ(drywall->houseName, "Maple St");

  const auto sent = wait(purchasing().sendHouseBuyList(maple.id));
  // Three lines in two groups, Depot and no store.
  EXPECT_EQ(sent.message, "Sent 3 materials to purchasing as 2 purchase requests.");
  const auto requests = requestsOf(maple.id);
  ASSERT_EQ(requests.size(), 2u);
  // Groups in the order their store first comes in the read, which is newest first.
  EXPECT_EQ(requests[0], "House buy list \u00b7 Maple St|Tarp \u00b7 Maple St@0#" + c);
  // Screws was added after Drywall and so comes first. Drywall's description also names its phase,
  // while Screws has none.
  EXPECT_EQ(requests[1], "House buy list \u00b7 Maple St \u00b7 Depot|Screws \u00b7 Maple St@4#" +
                             b + ";Drywall \u00b7 Maple St / Rough in@10#" + a);
  // The Tarp request totals 0; the Depot one is 2.5 × 4 + 3 × 10 = 40.
  EXPECT_EQ(value("select string_agg(total_amount::float8::text, ',' order by total_amount) from "
                  "public.purchase_requests where house_id = $1",
                  {maple.id}),
            "0,40");
  // Each open line must now point to its request; that link is what keeps it out of the next send.
  EXPECT_EQ(value("select count(*)::text from public.house_buy_items where house_id = $1::uuid "
                  "and purchase_request_id is null and not is_bought",
                  {maple.id}),
            "0");
  // Sending again is answered with a message, not an error, and the count below shows that no
  // empty request was made.
  EXPECT_EQ(wait(purchasing().sendHouseBuyList(maple.id)).message,
            "Nothing to send \u2014 every line is bought or already ordered.");
  EXPECT_EQ(requestsOf(maple.id).size(), 2u);

  // One line of one phase: that phase is the request's.
  const std::string one = buy(maple.id, "Mud", 1, "<none>", "12", "", rough.id);
  // The earlier lines are already ordered, so only Mud is sent, and the message uses the singular.
  EXPECT_EQ(wait(purchasing().sendHouseBuyList(maple.id)).message,
            "Sent 1 material to purchasing as 1 purchase request.");
  EXPECT_EQ(value("select house_phase_id from public.purchase_requests where house_id = $1 "
                  "order by id desc limit 1",
                  {maple.id}),
            rough.id);
}

TEST_F(HousePlanOpsBackendTest, AFailedLineLeavesNoHalfRequestAndTwoSendsShareNoLine) {
  const auto maple = house("Maple St");
  const std::string a = buy(maple.id, "Boom board", 1, "Depot", "5", "");
  const std::string b = buy(maple.id, "Nails", 1, "Depot", "5", "");
  // The failure is played inside the database, on the insert of a line, so it can come after the
  // request row has been written.
  sql("create or replace function public.hp_refuse_boom() returns trigger language plpgsql as "
      "$$ begin raise exception 'played line failure'; end $$");
  // Limited to "Boom board", so the Nails line of the same request is not itself refused.
  sql("create trigger hp_refuse_boom before insert on public.purchase_request_items for each row "
      "when (new.description like 'Boom board%') execute function public.hp_refuse_boom()");
  EXPECT_THROW(wait(purchasing().sendHouseBuyList(maple.id)), std::runtime_error);
  // Removed before the checks, so that the retry below meets an ordinary table.
  sql("drop trigger hp_refuse_boom on public.purchase_request_items");
  sql("drop function public.hp_refuse_boom()");
  // Looks at the request rows directly, as requestsOf would not show one left without lines.
  EXPECT_EQ(value("select count(*)::text from public.purchase_requests where house_id = $1",
                  {maple.id}),
            "0");
  // Both lines are still open after the failure, so the retry sends them together on one request.
  EXPECT_EQ(wait(purchasing().sendHouseBuyList(maple.id)).message,
            "Sent 2 materials to purchasing as 1 purchase request.");
  EXPECT_EQ(requestsOf(maple.id).size(), 1u);

  // Two sends at once: each line on one request.
  const auto elm = house("Elm");
  // Three lines for Yard and three for Depot, so that the two sends compete over two groups.
  for (int i = 0; i < 6; ++i)
    buy(elm.id, "Line " + std::to_string(i), 1, i % 2 ? "Depot" : "Yard", "1", "");
  // Both sends are started before either is waited for, so their requests can overlap.
  auto first = purchasing().sendHouseBuyList(elm.id);
  auto second = purchasing().sendHouseBuyList(elm.id);
  int sentOk = 0;
  // Either send may lose all its lines to the other and throw, but at least one has to succeed.
  for (auto* f : {&first, &second}) {
    try {
      wait(std::move(*f));
      ++sentOk;
    } catch (const std::exception&) {
      // The other send took every line first.
    }
  }
  EXPECT_GE(sentOk, 1);
  // Six rows together with six distinct buy items below mean that no line was lost and none was
  // ordered twice.
  EXPECT_EQ(value("select count(*)::text from public.purchase_request_items where house_id = $1",
                  {elm.id}),
            "6");
  EXPECT_EQ(value("select count(distinct house_buy_item_id)::text from "
                  "public.purchase_request_items where house_id = $1",
                  {elm.id}),
            "6");
}

TEST_F(HousePlanOpsBackendTest, AFailedDemandReadIsAnErrorForTheSendAndEmptyForTheList) {
  const auto maple = house("Maple St");
  buy(maple.id, "Nails", 1, "Depot", "5", "");
  // Fails the read of the buy lines only; both calls below depend on it.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/house_buy_items"))
      return testing::ProxyAnswer{503, "backend stopped"};
    return std::nullopt;
  };
  // The list view falls back to empty, but the send must throw: an empty answer there would tell
  // the user that nothing was left to order.
  EXPECT_TRUE(wait(purchasing().openDemand()).empty());
  EXPECT_THROW(wait(purchasing().sendHouseBuyList(maple.id)), std::exception);
  // The played failure is lifted before the rows are checked.
  proxy_->intercept = nullptr;
  EXPECT_EQ(requestsOf(maple.id).size(), 0u);

  // Clears the organization while the user stays signed in, so the refusal is about the missing
  // organization.
  AuthService::instance().setOrganizationContext(std::nullopt);
  try {
    wait(purchasing().sendHouseBuyList(maple.id));
    // Reached only if the send did not throw.
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Sign in with an organization to send purchases.");
  }
}

TEST_F(HousePlanOpsBackendTest, BuyWeekMergesTitlesAcrossHousesAndMarksThemBought) {
  const auto maple = house("Maple St");
  const auto elm = house("Elm St");
  buy(maple.id, "2x4 Stud", 10, "<none>", "", "");
  // Differs from Maple's stud in case and outer spaces only, so the two must merge into one line.
  buy(elm.id, " 2x4 stud ", 10, "<none>", "", "");
  // A blank title is dropped: four lines go in, three items come back, and they form two merged
  // lines.
  buy(elm.id, "   ", 3, "<none>", "", "");
  buy(elm.id, "Paint", 2, "<none>", "", "");
  const auto week = wait(PlanBuyWeekService::instance().load());
  EXPECT_EQ(week.items.size(), 3u);
  ASSERT_EQ(week.lines.size(), 2u);
  EXPECT_EQ(week.lines[0].label, "2x4 Stud");  // first in the read, by title descending
  // 10 from Maple St and 10 from Elm St.
  EXPECT_EQ(week.lines[0].quantity, 20);
  // The houses are named with Elm first although Maple's line was added first.
  EXPECT_EQ(week.lines[0].why(), "Elm St \u00b7 Maple St");

  // Given in yet another spelling, the title must still reach the lines of both houses.
  wait(PlanBuyWeekService::instance().markTitleBought("  2X4 STUD "));
  // Only the flag changes: the stored titles keep their own case and spaces, and Paint stays open.
  EXPECT_EQ(value("select string_agg(title || '=' || is_bought::text, ',' order by title) from "
                  "public.house_buy_items where organization_id = $1::uuid and title <> '   '",
                  {org_}),
            " 2x4 stud =true,2x4 Stud=true,Paint=false");

  AuthService::instance().setOrganizationContext(std::nullopt);
  const std::size_t before = mark();
  const auto none = wait(PlanBuyWeekService::instance().load());
  EXPECT_TRUE(none.items.empty() && none.lines.empty());
  // Without an organization the answer is empty, and no request at all is sent.
  EXPECT_EQ(mark(), before);
}

TEST_F(HousePlanOpsBackendTest, ApplyingADraftLaysOutPhasesMergesNotesAndAddsBuys) {
  // This draft names no phases, so the house is expected to get the whole "flip" template.
  HouseDraftPlan none = parseHouseDraft(base::Json::parse(
      R"({"name":"Oak","start_date":"2025-03-03","buy_items":[{"title":"Nails","store":"Depot"}]})"));
  const auto oak = wait(service().applyDraft(none));
  const auto oakPhases = wait(service().listPhases(oak.id));
  EXPECT_EQ(oakPhases.size(), HousePlanTemplate::byId("flip").phases.size());
  const auto oakBuys = wait(service().listBuyItems(oak.id));
  ASSERT_EQ(oakBuys.size(), 1u);
  EXPECT_EQ(oakBuys[0].store, "Depot");
  // Lines that come from a draft are stored like ones typed in by hand.
  EXPECT_EQ(oakBuys[0].source, "manual");

  // Neither phase has a budget or a note, which the later check for no PATCH relies on; the copy
  // below adds them to the first.
  const auto drafted = parseHouseDraft(base::Json::parse(R"({"name":"Elm","job_kind":"renovation",
      "start_date":"2025-03-03","phases":[{"title":"demo","days":2},{"title":"Paint","days":1}],
      "buy_items":[{"title":"Tile","quantity":4}]})"));
  // Phases are laid out from their template tasks; a draft note joins them on a line of its own.
  auto withNotes = drafted;
  withNotes.phases[0].title = "Demo";
  withNotes.phases[0].budget = 5000;
  withNotes.phases[0].notes = "Check asbestos";
  withNotes.name = "Elm 2";
  const auto elm = wait(service().applyDraft(withNotes));
  auto phases = wait(service().listPhases(elm.id));
  std::sort(phases.begin(), phases.end(),
            [](const auto& x, const auto& y) { return x.sortOrder < y.sortOrder; });
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(text(phases[0].startDate), "2025-03-03");
  // The end date is inclusive: two days from March 3 end on March 4.
  EXPECT_EQ(text(phases[0].endDate), "2025-03-04");
  EXPECT_EQ(phases[0].budget, 5000);
  std::string seeded;
  // Rebuilds the notes that the template tasks give, one bullet a line, so the test follows the
  // engine's task list instead of repeating it.
  for (const auto& task : ZivoZoreEngine::tasksForPhaseTitle("Demo"))
    seeded += (seeded.empty() ? "\u2022 " : "\n\u2022 ") + task;
  EXPECT_EQ(phases[0].notes, seeded + "\nCheck asbestos");
  // A phase without a drafted budget keeps none, rather than getting 0.
  EXPECT_EQ(phases[1].budget, std::nullopt);

  // A draft without budgets or notes writes no phase update.
  const std::size_t before = mark();
  auto plain = drafted;
  plain.name = "Elm 3";
  wait(service().applyDraft(plain));
  // Counted from the mark, so the updates made for "Elm 2" are left out.
  EXPECT_EQ(requests(before, "PATCH", "house_phases"), 0u);

  // A new build must also get draws and permits, even though the draft lists none.
  const auto build = wait(service().applyDraft(
      parseHouseDraft(base::Json::parse(R"({"name":"Lot 9","job_kind":"new_build"})"))));
  EXPECT_GT(count("house_draws", build.id), 0);
  EXPECT_GT(count("house_permits", build.id), 0);

  HouseDraftPlan blank = none;
  blank.name = "  ";
  // A name of spaces only is refused as an invalid argument, not as an incomplete draft.
  EXPECT_THROW(wait(service().applyDraft(blank)), std::invalid_argument);
}

TEST_F(HousePlanOpsBackendTest, ADraftStoppedAfterItsHouseIsFinishedOnRetryNotMadeAgain) {
  // A refusal of this organization's rows only, on one table and one kind of write.
  const auto refuse = [&](const std::string& table, const std::string& event) {
    // The organization id is joined into the text because a function body takes no query
    // parameters. Rows of other organizations pass, so other tests on the same database are not
    // disturbed.
    sql("create or replace function public.houseops_refuse_draft_write() returns trigger "
        "language plpgsql as $$ begin if new.organization_id = '" + org_ +
        "'::uuid then raise exception 'refused draft write'; end if; return new; end $$");
    sql("create trigger houseops_refuse_draft_write before " + event + " on public." + table +
        " for each row execute function public.houseops_refuse_draft_write()");
  };
  // The trigger has to go before the retry, which would otherwise be refused in the same way.
  const auto allow = [&](const std::string& table) {
    sql("drop trigger houseops_refuse_draft_write on public." + table);
  };
  // The steps run in order: phases, then their budgets and notes, then the buy list. A refusal at
  // one leaves out the later ones too, so the first case misses both phases and buys, and the last
  // only the buys.
  struct Case {
    const char* table;
    const char* event;
    const char* missing;
  } cases[] = {
      {"house_phases", "insert", "its phases and its buy list"},
      {"house_phases", "update", "the budgets and notes of its phases and its buy list"},
      {"house_buy_items", "insert", "its buy list"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.event);
    auto draft = parseHouseDraft(base::Json::parse(R"({"job_kind":"renovation",
        "start_date":"2025-03-03","phases":[{"title":"Demo","days":2,"budget":900,
        "notes":"Mind the wiring"},{"title":"Paint","days":1}],
        "buy_items":[{"title":"Tile","quantity":4},{"title":"Grout"}]})"));
    // A new name for each case, so that the count of houses by name below can be exactly 1.
    draft.name = "Birch " + std::to_string(++n);
    refuse(c.table, c.event);
    std::optional<HouseRecord> written;
    try {
      wait(service().applyDraft(draft));
      ADD_FAILURE() << "the refused write went through";
    } catch (const HouseDraftIncomplete& e) {
      // The exception carries the house already written; the retry needs it to continue there
      // instead of creating another.
      written = e.house();
      EXPECT_EQ(e.missing(), c.missing);
      // The database's own reason must survive into the cause, and from there into the message.
      EXPECT_NE(e.cause().find("refused draft write"), std::string::npos) << e.cause();
      EXPECT_EQ(std::string(e.what()), "House \"" + draft.name + "\" was created without " +
                                           c.missing + ". Try again to finish it.\n" + e.cause());
    }
    allow(c.table);
    ASSERT_TRUE(written);

    // The first pass finishes the house; the second finds it complete and must change nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::size_t before = mark();
      const auto done = wait(service().applyDraft(draft, *written));
      EXPECT_EQ(done.id, written->id);
      EXPECT_EQ(value("select count(*)::text from public.houses where organization_id = "
                      "$1::uuid and name = $2",
                      {org_, draft.name}),
                "1");
      // Two phases and two buy lines whichever step was refused, so what was already written is
      // not added again.
      EXPECT_EQ(count("house_phases", written->id), 2);
      EXPECT_EQ(count("house_buy_items", written->id), 2);
      // "Mind the wiring" has 15 characters, so the length lost by removing it, divided by 15, is
      // how often the note occurs. "900|1" means that the budget is set and the note was added
      // once, even after a second retry.
      EXPECT_EQ(value("select budget::float8::text || '|' || (length(notes) - "
                      "length(replace(notes, 'Mind the wiring', ''))) / 15 from "
                      "public.house_phases where house_id = $1::uuid and title = 'Demo'",
                      {written->id}),
                "900|1");
      // A house that holds everything is left as it is.
      if (attempt == 1) {
        // The prefix "house_" covers the phases and the buy list as well as any other table named
        // that way.
        EXPECT_EQ(requests(before, "POST", "house_"), 0u);
        EXPECT_EQ(requests(before, "PATCH", "house_phases"), 0u);
      }
    }
  }
}

// Waits for the draft and gives the text of its failure, or "no failure", so that an unexpected
// success shows up in the comparison as well.
std::string failureOf(base::Future<HouseDraftPlan> call) {
  try {
    wait(std::move(call));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

TEST_F(HousePlanOpsBackendTest, DraftAgentSendsOnlyAFullDescriptionOfAMemberOrganization) {
  auto& agent = HouseDraftAgentService::instance();
  const HouseDay march3 = house_day::of(2025, 3, 3);
  // Counts calls of the agent alone, since the proxy also sees the table requests.
  const auto calls = [&](std::size_t from) {
    std::size_t n = 0;
    for (std::size_t i = from; i < proxy_->seen().size(); ++i)
      if (proxy_->seen()[i].target.starts_with("/functions/v1/house-draft-agent")) ++n;
    return n;
  };
  std::size_t before = mark();
  // Seven characters once trimmed, one short of the limit of eight; the spaces around them do not
  // count.
  EXPECT_EQ(failureOf(agent.draft("  1234567  ", "", march3)),
            "Tell Baltrune about the house first.");
  EXPECT_EQ(calls(before), 0u);
  // The refusal comes before the part that logs, so it leaves no debug line.
  EXPECT_TRUE(debug_.empty());

  before = mark();
  const auto eight = wait(agent.draft(" 12345678 ", "  ", march3));
  EXPECT_EQ(calls(before), 1u);
  const auto sent = base::Json::parse(proxy_->seen().back().body);
  // The text is sent trimmed, and the blank job kind is left out instead of being sent as "". Both
  // sides are dumped from base::Json, so the check is on keys and values and not on the order they
  // were sent in.
  EXPECT_EQ(sent.dump(), base::Json({{"text", "12345678"},
                                     {"organization_id", org_},
                                     {"start_date", "2025-03-03"}})
                             .dump());
  // With nothing to read from "12345678", the draft falls back to a default name and the "flip"
  // kind.
  EXPECT_EQ(eight.name, "New house");
  EXPECT_EQ(eight.jobKind, "flip");

  const auto plan = wait(agent.draft(
      "Flip the ranch at 12 Oak Lane, about $85,000 of work, kitchen and baths", "", march3));
  EXPECT_EQ(plan.name, "12 Oak Lane");
  EXPECT_EQ(plan.street, "12 Oak Lane");
  // "$85,000" must be read past its comma, and for a flip it is the rehab budget.
  EXPECT_EQ(plan.rehabBudget, 85000);
  EXPECT_EQ(text(plan.startDate), "2025-03-03");
  EXPECT_EQ(plan.phases.size(), HousePlanTemplate::byId("flip").phases.size());
  const auto build = wait(agent.draft("Lot 4 on 9 Birch Court, contract $420k", "new_build", march3));
  EXPECT_EQ(build.jobKind, "new_build");
  // "$420k" is read as 420 × 1000. In a new build the amount is the contract price, and the rehab
  // budget stays unset.
  EXPECT_EQ(build.contractPrice, 420000);
  EXPECT_EQ(build.rehabBudget, std::nullopt);

  // The app's own context claims the owner role there, so the refusal has to come from the
  // backend, which knows that the user is no member.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrgId_, .role = "owner"});
  EXPECT_EQ(failureOf(agent.draft("Flip at 12 Oak Lane", "", march3)),
            "Not a member of this organization.");
  // Puts the owner's own organization back; the answers played below need a draft call that is
  // otherwise valid.
  actAs("owner");

  // The agent's answers it may give besides a draft.
  struct Case {
    const char* answer;
    const char* failure;
  } cases[] = {
      {"[1,2]", "Draft agent returned nothing."},
      {R"({"error":"Model busy"})", "Model busy"},
      {R"({"draft":"a house"})", "Draft agent did not return a house plan."},
      {R"({"draft":{"name":42}})", "Draft field name is not text."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string answer = c.answer;
    // The lambda holds its own copy of the answer, so it does not depend on the loop's local
    // variable.
    proxy_->intercept = [answer](const testing::ProxyRequest& r)
        -> std::optional<testing::ProxyAnswer> {
      if (r.target.starts_with("/functions/v1/house-draft-agent"))
        return testing::ProxyAnswer{200, answer};
      return std::nullopt;
    };
    // Cleared for each case, so that exactly one line per failure can be asserted.
    debug_.clear();
    EXPECT_EQ(failureOf(agent.draft("Flip at 12 Oak Lane", "", march3)), c.failure);
    ASSERT_EQ(debug_.size(), 1u);
    EXPECT_EQ(debug_[0], std::string("HouseDraftAgentService.draft: ") + c.failure);
  }
}

}  // namespace
}  // namespace app
