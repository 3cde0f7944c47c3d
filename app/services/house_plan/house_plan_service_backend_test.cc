// The house plan service against the local backend: houses and their counts, phases and crews,
// slips, seeding, site records, the buy list, draw invoices, the bundle, and tenancy. A proxy in
// front of the backend counts requests and plays failures.
#include "app/services/house_plan/house_plan_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "base/debug_log.h"
#include "platform/http/testing/rounds_counter.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using supabase::testing::wait;
using HousePlanServiceBackendTest = testing::HousePlanBackendTest;
using testing::text;

// Covers where a listed house gets its counts and homeowner name. The client's company name wins
// over the first name, a skipped phase counts toward the total but not as done, and a client id
// that matches no client leaves the name stored on the house.
TEST_F(HousePlanServiceBackendTest, HousesListWithPhaseCountsAndHomeownerNames) {
  const std::size_t before = mark();
  EXPECT_TRUE(wait(service().listHouses()).empty());
  // With no houses there are no phases to count and no homeowners to name, so the call has to stop
  // after its first request.
  EXPECT_EQ(mark() - before, 1u);

  const std::int64_t clientKey = newClient(org_, "Ann");
  const std::string clientId = value("select client_id from public.clients where id = $1::bigint",
                                     {std::to_string(clientKey)});
  sql("update public.clients set company_name = '  Acme Homes  ' where id = $1::bigint",
      {std::to_string(clientKey)});
  // The id is handed over with spaces around it and must still lead to the client, whose own
  // padded company name has to come out trimmed as "Acme Homes".
  const auto owned = house("Oak", "  " + clientId + "  ");
  const auto placeholder = house("Elm", "house-9");
  sql("update public.houses set client_display_name = 'Kept name' where id = $1::uuid",
      {placeholder.id});
  house("Ash");
  wait(service().addPhase(owned.id, "Demo"));
  const auto skipped = wait(service().addPhase(owned.id, "Paint"));
  sql("update public.house_phases set status = 'done' where house_id = $1::uuid and title = 'Demo'",
      {owned.id});
  sql("update public.house_phases set status = 'skipped' where id = $1::uuid", {skipped.id});
  foreignHouse();

  const std::size_t listed = mark();
  const auto houses = wait(service().listHouses());
  ASSERT_EQ(houses.size(), 3u);
  EXPECT_EQ(houses[0].name, "Ash");  // newest first
  // Dereferences the result without comparing it to end(), so it may only be given ids known to be
  // in the list. It returns a copy of the record.
  const auto find = [&](const std::string& id) {
    return *std::find_if(houses.begin(), houses.end(), [&](const auto& h) { return h.id == id; });
  };
  EXPECT_EQ(find(owned.id).phaseCount, 2);
  EXPECT_EQ(find(owned.id).donePhaseCount, 1);
  EXPECT_EQ(find(owned.id).clientDisplayName, "Acme Homes");
  EXPECT_EQ(find(placeholder.id).clientDisplayName, "Kept name");
  EXPECT_EQ(find(placeholder.id).phaseCount, 0);
  // Three requests answer the whole list of three houses. Reading the counts house by house would
  // already exceed that, and the loop below also proves that the placeholder "house-9" is never
  // sent to the backend as a client id.
  EXPECT_EQ(mark() - listed, 3u);
  for (std::size_t i = listed; i < mark(); ++i)
    EXPECT_EQ(proxy_->seen()[i].target.find("house-9"), std::string::npos);
}

// Follows one house from refusal through creation to update. The organization is checked before
// anything else, then the name, and a refused house costs no request.
TEST_F(HousePlanServiceBackendTest, CreateAndUpdateHouse) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  try {
    wait(service().createHouse({.name = "Oak"}));
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    // std::invalid_argument derives from std::logic_error, so this handler would catch a complaint
    // about the name too. Comparing the text is what proves that the organization was the reason.
    EXPECT_STREQ(e.what(), "Sign in with an organization to plan houses.");
  }
  actAs("owner");
  const std::size_t before = mark();
  try {
    wait(service().createHouse({.name = "   "}));
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "House name is required.");
  }
  EXPECT_EQ(mark(), before);

  // Text is trimmed on the way in, and a client id of nothing but spaces is stored as no client at
  // all rather than as an empty string.
  NewHouse h{.name = "  12 Oak Lane ",
             .city = " Springfield ",
             .rehabBudget = 25000,
             .clientId = "   ",
             .notes = " corner lot "};
  h.builder.jobKind = "new_build";
  h.builder.warrantyStart = house_day::of(2025, 3, 7);
  const auto created = wait(service().createHouse(h));
  EXPECT_EQ(created.name, "12 Oak Lane");
  EXPECT_EQ(created.city, "Springfield");
  EXPECT_EQ(created.notes, "corner lot");
  EXPECT_EQ(created.clientId, std::nullopt);
  EXPECT_EQ(created.unit, std::nullopt);
  EXPECT_EQ(created.rehabBudget, 25000);
  EXPECT_EQ(created.status, "planning");
  EXPECT_EQ(text(created.builder.warrantyStart), "2025-03-07");
  EXPECT_EQ(value("select created_by::text from public.houses where id = $1::uuid", {created.id}),
            ownerId_);

  // An option left out of copyWith keeps the old value, so an empty rehabBudget could not mean
  // "remove it". The separate clear flag does that: 25000 becomes no value, and updateHouse must
  // write that null instead of leaving the column out.
  auto changed = created.copyWith({.status = "in_progress",
                                   .publishedAt = base::DateTime::utc(2025, 3, 7, 12),
                                   .clearRehabBudget = true});
  wait(service().updateHouse(changed));
  const auto loaded = wait(service().loadHouse(created.id));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->house.status, "in_progress");
  EXPECT_EQ(loaded->house.rehabBudget, std::nullopt);
  EXPECT_EQ(loaded->house.publishedAt, base::DateTime::utc(2025, 3, 7, 12));
  // The update did not mention the builder details, so finding the job kind intact shows that
  // writing the whole record back does not lose them.
  EXPECT_TRUE(loaded->house.builder.isNewBuild());
}

TEST_F(HousePlanServiceBackendTest, PhasesAndTheirCrewReplacedAtOnce) {
  const auto h = house("Oak");
  // These three take positions 0, 1 and 2, so the next phase gets 3. Lists come highest position
  // first, which is why later checks find "Paint" at index 0.
  for (const char* title : {"Demo", "Framing", "Roof"}) wait(service().addPhase(h.id, title));
  const auto added = wait(service().addPhase(h.id, "  Paint "));
  EXPECT_EQ(added.sortOrder, 3);
  EXPECT_EQ(added.title, "Paint");
  EXPECT_EQ(added.status, "planned");
  EXPECT_FALSE(added.startDate || added.endDate);
  auto phases = wait(service().listPhases(h.id));
  std::vector<int> order;
  for (const auto& p : phases) order.push_back(p.sortOrder);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));

  const std::int64_t four = technician(org_, "Four"), seven = technician(org_, "Seven");
  const std::int64_t theirs = technician(otherOrgId_, "Theirs");
  // Reads the crew afresh from the backend each time. A phase that is no longer listed also gives
  // an empty crew, so an empty answer proves a cleared crew only while the phase exists. The
  // std::vector copy belongs to the loop and lives until it ends, whatever becomes of the
  // temporary future.
  const auto crew = [&] {
    for (const auto& p : std::vector(wait(service().listPhases(h.id))))
      if (p.id == added.id) return p.technicianIds;
    return std::vector<std::int64_t>{};
  };
  // Repeated ids and ids below 1 are dropped before the write, and the order of first appearance
  // is kept: seven, seven, 0, -1, four becomes seven, four.
  wait(service().setPhaseAssignments(added.id, {seven, seven, 0, -1, four}));
  EXPECT_EQ(crew(), (std::vector<std::int64_t>{seven, four}));
  // A technician that does not exist, or is another organization's, fails the whole replacement.
  for (const std::int64_t bad : {std::int64_t{999'999'999}, theirs}) {
    // The list starts with a valid technician on purpose: if the old crew were deleted or the new
    // one written row by row, the crew read next would be just "four" or empty. Still finding
    // seven and four shows that the whole replacement was undone.
    EXPECT_ANY_THROW(wait(service().setPhaseAssignments(added.id, {four, bad})));
    EXPECT_EQ(crew(), (std::vector<std::int64_t>{seven, four}));
  }
  wait(service().setPhaseAssignments(added.id, {}));
  EXPECT_TRUE(crew().empty());
  // Puts one technician back so that deletePhase below has an assignment row to take along; with
  // an empty crew the count of 0 would prove nothing.
  wait(service().setPhaseAssignments(added.id, {four}));

  auto edited = added.copyWith(
      {.startDate = house_day::of(2025, 3, 3), .budget = 1200, .blockedReason = "Rain"});
  // The budget and the blocked reason are really stored first, so the second update has something
  // to clear. The start date survives it because the second record is copied from the edited one,
  // not from the phase as added.
  wait(service().updatePhase(edited));
  wait(service().updatePhase(edited.copyWith({.clearBudget = true, .clearBlocked = true})));
  phases = wait(service().listPhases(h.id));
  EXPECT_EQ(text(phases[0].startDate), "2025-03-03");
  EXPECT_EQ(phases[0].budget, std::nullopt);
  EXPECT_FALSE(phases[0].isBlocked());

  wait(service().deletePhase(added.id));
  EXPECT_EQ(wait(service().listPhases(h.id)).size(), 3u);
  EXPECT_EQ(
      value("select count(*)::text from public.house_phase_assignments where phase_id = $1::uuid",
            {added.id}),
      "0");
  std::vector<std::string> names;
  for (const auto& t : std::vector(wait(service().listCrew()))) names.push_back(t.fullName());
  // "Seven" comes before "Four" although it was inserted later, and the other organization's
  // technician does not appear.
  EXPECT_EQ(names, (std::vector<std::string>{"Seven", "Four"}));
}

TEST_F(HousePlanServiceBackendTest, SlipMovesTheRemainingPhases) {
  const auto h = house("Oak");
  // Laid out from 3 March, the flip template gives ten phases. They are read back last phase
  // first, so index 0 is the end of the job and index 9 is "Demo".
  wait(service().seedTemplate(h.id, house_day::of(2025, 3, 3), HousePlanTemplate::byId("flip")));
  auto phases = wait(service().listPhases(h.id));
  // Highest position first: the punch list leads, so a slip from the first not-done phase moves
  // everything from there on in that order.
  ASSERT_EQ(phases.size(), 10u);
  wait(service().updatePhase(phases[0].copyWith({.status = "done"})));

  std::size_t before = mark();
  // Slipping by zero days still reads the phases but must write none of them and report 0 moved.
  EXPECT_EQ(wait(service().slipRemaining(0, phases[1].id, h.id)), 0);
  EXPECT_EQ(requests(before, "PATCH", "house_phases"), 0u);
  EXPECT_EQ(mark() - before, 2u);  // the phases and their crews, read once

  before = mark();
  // Ten phases less the done one at index 0 leaves nine, each with its own PATCH. The shift is in
  // calendar days: "Demo" goes from 3 to 5 March and the phase at index 1 from 25 to 27 March.
  EXPECT_EQ(wait(service().slipRemaining(2, phases[1].id, h.id)), 9);
  EXPECT_EQ(requests(before, "PATCH", "house_phases"), 9u);
  const auto slipped = wait(service().listPhases(h.id));
  EXPECT_EQ(text(slipped[0].endDate), "2025-03-28");    // done: stays
  EXPECT_EQ(text(slipped[1].startDate), "2025-03-27");  // was 25 March
  EXPECT_EQ(text(slipped[9].startDate), "2025-03-05");  // Demo, was 3 March
}

// Seeding has to be repeatable. Phases are laid out only in a house that has none, and each kit
// list is filled only when it is empty, so a second press or a retry does not double anything.
TEST_F(HousePlanServiceBackendTest, SeedingLaysOutOnceAndFillsOnlyMissingKitLists) {
  const auto flip = house("Flip");
  const auto phases = wait(
      service().seedTemplate(flip.id, house_day::of(2025, 3, 3), HousePlanTemplate::byId("flip")));
  ASSERT_EQ(phases.size(), 10u);
  EXPECT_EQ(text(phases.front().endDate), "2025-03-28");
  EXPECT_EQ(phases.back().title, "Demo");
  // The template's checklist for a phase is stored in its notes as one text, a bullet per line
  // with no line break after the last.
  EXPECT_EQ(phases.back().notes,
            "• Protect floors and remaining finishes\n• Tear-out kitchens / baths / debris\n"
            "• Haul dumpster / debris\n• Walk remaining structure");
  // A flip gets phases only; draws and the other kit lists come with the new build template.
  EXPECT_EQ(count("house_draws", flip.id), 0);

  // A house with a phase is left alone, even for a new build.
  std::size_t before = mark();
  // The answer is the house's ten existing phases, not the fourteen of the new build template. The
  // kit must be skipped along with the phases, or a flip would end up with a builder's draw
  // schedule.
  EXPECT_EQ(wait(service().seedTemplate(flip.id, house_day::of(2025, 4, 1),
                                        HousePlanTemplate::byId("new_build")))
                .size(),
            10u);
  EXPECT_EQ(requests(before, "POST", "house_"), 0u);
  EXPECT_EQ(count("house_draws", flip.id), 0);

  // The third argument is the budget, which seedTemplate passes on as the contract price when it
  // fills the draws.
  const auto build = house("Build", std::nullopt, 400000);
  wait(service().seedTemplate(build.id, house_day::of(2025, 6, 2),
                              HousePlanTemplate::byId("new_build")));
  const auto loaded = wait(service().loadHouse(build.id));
  ASSERT_TRUE(loaded);
  // The house was made without naming a job kind, so it is the seeding that marks it as a new
  // build.
  EXPECT_TRUE(loaded->house.builder.isNewBuild());
  EXPECT_EQ(loaded->phases.size(), 14u);
  EXPECT_EQ(text(loaded->phases.front().endDate), "2025-09-12");
  std::vector<double> amounts;
  // A draw without an amount turns into -1, so it shows up as a mismatch below instead of passing
  // for 0.
  for (const auto& d : loaded->draws) amounts.push_back(d.amount.value_or(-1));
  // From the first draw to the fifth the shares of 400000 are 15, 25, 20, 25 and 15 percent. They
  // add up to 100, so the draws together bill exactly the contract price.
  EXPECT_EQ(amounts, (std::vector<double>{60000, 100000, 80000, 100000, 60000}));  // 5th first
  EXPECT_EQ(loaded->draws.front().title, "Draw 5 — Final / CO");
  EXPECT_EQ(loaded->inspections.size(), 7u);
  EXPECT_EQ(loaded->selections.size(), 8u);
  EXPECT_EQ(loaded->permits.size(), 4u);
  std::vector<int> permitOrder;
  for (const auto& p : loaded->permits) permitOrder.push_back(p.sortOrder);
  EXPECT_EQ(permitOrder, (std::vector<int>{3, 2, 1, 0}));

  // Seeding twice writes nothing; with draws already there only the other three lists come.
  before = mark();
  wait(service().seedBuilderKit(build.id, 400000));
  EXPECT_EQ(requests(before, "POST", "house_"), 0u);
  const auto drawsOnly = house("Draws only");
  sql("insert into public.house_draws (house_id, title) values ($1::uuid, 'Deposit')",
      {drawsOnly.id});
  // One row is enough for a list to count as present: the single "Deposit" is neither replaced nor
  // topped up to the usual five draws, while the three empty lists are filled.
  wait(service().seedBuilderKit(drawsOnly.id, std::nullopt));
  EXPECT_EQ(count("house_draws", drawsOnly.id), 1);
  EXPECT_EQ(count("house_inspections", drawsOnly.id), 7);
  EXPECT_EQ(count("house_selections", drawsOnly.id), 8);
  EXPECT_EQ(count("house_permits", drawsOnly.id), 4);

  // A failed read seeds nothing and reaches the caller.
  const auto failing = house("Failing");
  // Only the selections read fails, yet none of the four tables gets a row. All four lists
  // therefore have to be read before the first insert; treating the failed read as an empty list
  // could seed a second set into a house that already has one.
  failNext("GET", "house_selections", 500, "XX000");
  EXPECT_ANY_THROW(wait(service().seedBuilderKit(failing.id, 100)));
  for (const char* t : {"house_draws", "house_inspections", "house_selections", "house_permits"})
    EXPECT_EQ(count(t, failing.id), 0) << t;

  // No contract price: every draw is 0.
  const auto unpriced = house("Unpriced");
  wait(service().seedBuilderKit(unpriced.id, std::nullopt));
  // The amount is a real 0 and not a missing value, which the comparison would tell apart.
  for (const auto& d : std::vector(wait(service().listDraws(unpriced.id)))) EXPECT_EQ(d.amount, 0);
}

TEST_F(HousePlanServiceBackendTest, SiteRecords) {
  const auto h = house("Oak");
  EXPECT_TRUE(wait(service().listPermits(h.id)).empty());
  EXPECT_TRUE(wait(service().listChangeOrders(h.id)).empty());

  // 30 days of logs: the 21 newest, newest first.
  sql("insert into public.house_daily_logs (house_id, log_date, notes) "
      "select $1::uuid, date '2025-03-01' + n, 'day ' || n from generate_series(0, 29) n",
      {h.id});
  const auto logs = wait(service().listDailyLogs(h.id));
  ASSERT_EQ(logs.size(), 21u);
  EXPECT_EQ(text(logs.front().logDate), "2025-03-30");
  // The dates run from 1 to 30 March, so the 21 newest go from the 30th back to the 10th.
  EXPECT_EQ(text(logs.back().logDate), "2025-03-10");

  // One row per day; the latest write's notes, weather and author.
  const auto day = house_day::of(2025, 4, 2);
  wait(service().upsertDailyLog(h.id, day, " poured ", "rain"));
  // Switches the signed-in user between the two writes of the same day, so that the stored author
  // can tell which write won.
  const std::string member = signInMember();
  const auto stored = wait(service().upsertDailyLog(h.id, day, "framed", " clear "));
  EXPECT_EQ(stored.notes, "framed");
  EXPECT_EQ(stored.weather, "clear");
  // The house and the day together identify a log. With a single row, max() simply yields its
  // author, so the expected text is "1 " followed by the member's id; a second row would change
  // the count.
  EXPECT_EQ(
      value("select count(*)::text || ' ' || max(created_by::text) from public.house_daily_logs "
            "where house_id = $1::uuid and log_date = '2025-04-02'",
            {h.id}),
      "1 " + member);

  const auto punch = wait(service().addPunch(h.id, "  Touch up paint  "));
  EXPECT_EQ(punch.title, "Touch up paint");
  EXPECT_EQ(punch.sortOrder, 0);
  EXPECT_EQ(wait(service().addPunch(h.id, "Caulk")).sortOrder, 1);
  wait(service().setPunchDone(punch.id, true));
  // An id that matches no row is not an error: the update touches nothing, and the list below
  // still has two punches.
  wait(service().setPunchDone("00000000-0000-0000-0000-000000000000", true));
  const auto punches = wait(service().listPunches(h.id));
  ASSERT_EQ(punches.size(), 2u);
  EXPECT_EQ(punches[0].title, "Caulk");
  EXPECT_TRUE(punches[1].isDone);

  // Change orders come newest first, so the second one is at index 0 below. An amount is optional,
  // and a new order starts as a draft.
  const auto first = wait(service().addChangeOrder(h.id, "Bigger deck", 4200));
  const auto second = wait(service().addChangeOrder(h.id, "Skylight", std::nullopt));
  EXPECT_EQ(first.status, "draft");
  wait(service().updateChangeOrderStatus(first.id, "approved"));
  const auto orders = wait(service().listChangeOrders(h.id));
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0].id, second.id);
  EXPECT_EQ(orders[1].status, "approved");
  EXPECT_EQ(orders[1].amount, 4200);

  for (int i = 0; i < 3; ++i)
    sql("insert into public.house_selections (house_id, title, sort_order) values ($1::uuid, $2, "
        "$3::int)",
        {h.id, "S" + std::to_string(i), std::to_string(i)});
  auto selections = wait(service().listSelections(h.id));
  EXPECT_EQ(selections[0].title, "S2");
  EXPECT_EQ(selections[2].title, "S0");
  wait(service().updateSelection(selections[0].copyWith("selected", "Oak floor", 5000, 6500)));
  EXPECT_EQ(wait(service().listSelections(h.id))[0].actualCost, 6500);

  sql("insert into public.house_permits (house_id, title, number) values ($1::uuid, 'Building', "
      "'B-1')",
      {h.id});
  // List reads answer empty when they fail. at(0) then throws and ends the test with a clear
  // failure, where [0] would read past the end.
  auto permit = wait(service().listPermits(h.id)).at(0);
  // The row was inserted with the number "B-1". Reading back no number shows that updatePermit
  // writes an empty field as null instead of skipping it.
  permit.number.reset();
  wait(service().updatePermit(permit.copyWith("issued", std::nullopt, house_day::of(2025, 3, 7))));
  permit = wait(service().listPermits(h.id)).at(0);
  EXPECT_EQ(permit.number, std::nullopt);
  EXPECT_EQ(text(permit.issuedAt), "2025-03-07");

  sql("insert into public.house_inspections (house_id, title) values ($1::uuid, 'Framing')",
      {h.id});
  auto inspection = wait(service().listInspections(h.id)).at(0);
  wait(service().updateInspection(inspection.copyWith("scheduled", house_day::of(2025, 3, 9))));
  EXPECT_EQ(text(wait(service().listInspections(h.id)).at(0).scheduledDate), "2025-03-09");

  // One row whose id reads as a number empties its whole list, with a debug line.
  proxy_->rewrite = [](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/house_permits")) {
      auto rows = base::Json::parse(a.body);
      // A numeric id makes this one record unreadable. The answer must then be empty as a whole,
      // not a list that silently lacks a permit.
      if (!rows.empty()) rows[0]["id"] = 17;
      a.body = rows.dump();
    }
  };
  // Drops earlier lines so that the count of one below belongs to this call alone.
  debug_.clear();
  EXPECT_TRUE(wait(service().listPermits(h.id)).empty());
  ASSERT_EQ(debug_.size(), 1u);
  EXPECT_TRUE(debug_[0].starts_with("HousePlanService.listPermits: ")) << debug_[0];
  proxy_->rewrite = nullptr;

  AuthService::instance().setOrganizationContext(std::nullopt);
  // The unary plus turns each captureless lambda into a plain function pointer. All three then
  // have one type, which the braced list of the loop needs. Unlike the list reads, these writes
  // must throw when no organization is set.
  for (auto* call : {+[](HousePlanService&s, const std::string&id) { wait(s.addPunch(id, "x")); },
                     +[](HousePlanService&s, const std::string&id) {
                       wait(s.addChangeOrder(id, "x", std::nullopt));
                     },
                     +[](HousePlanService&s, const std::string&id) {
                       wait(s.upsertDailyLog(id, house_day::today(), "", "clear"));
                     }}) {
    try {
      call(service(), h.id);
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "No organization.");
    }
  }
}

TEST_F(HousePlanServiceBackendTest, BuyList) {
  const auto h = house("Oak");
  const std::size_t before = mark();
  // Drafts with a blank title are dropped, and when none remain the call answers without sending a
  // request.
  EXPECT_TRUE(wait(service().addBuyItems({{.title = "  "}, {.title = ""}}, h.id, "csv")).empty());
  EXPECT_EQ(mark(), before);
  try {
    // The single-item call has to return a row, so a blank title that the list call would quietly
    // drop is a failure here. The message quotes the title as given, spaces included.
    wait(service().addBuyItem(h.id, "  ", 1));
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Could not add \"  \" to the buy list.");
  }

  // A real part of our own organization is needed, because an item that links to another
  // organization's part is refused, as shown further down.
  const std::int64_t part =
      std::stoll(value("insert into public.parts (organization_id, part_number) values ($1::uuid, "
                       "'P-1') returning id::text",
                       {org_}));
  const auto created = wait(service().addBuyItems(
      {{.title = " Studs ",
        .quantity = 0,
        .unit = " ea ",
        .store = "  ",
        .partId = part,
        .partNumber = " P-1 ",
        .unitPrice = 4},
       {.title = "Studs", .quantity = -2, .estimatedCost = 10, .unitPrice = 4}},
      h.id, "csv"));
  ASSERT_EQ(created.size(), 2u);
  // A quantity of 0 counts as 1, and without an estimate the cost is quantity times unit price: 1
  // × 4 = 4. The second draft brings its own estimate of 10, which wins over its unit price. Both
  // titles are "Studs" once trimmed, and they stay two rows.
  EXPECT_EQ(created[0].quantity, 1);
  EXPECT_EQ(created[0].estimatedCost, 4);
  EXPECT_EQ(created[0].unit, "ea");
  EXPECT_EQ(created[0].store, std::nullopt);
  EXPECT_EQ(created[0].partId, part);
  EXPECT_EQ(created[0].partNumber, "P-1");
  EXPECT_EQ(created[0].source, "csv");
  EXPECT_EQ(created[1].estimatedCost, 10);
  const auto one = wait(service().addBuyItem(h.id, "Nails", 2.5, " Depot ", 42));
  EXPECT_EQ(one.source, "manual");
  EXPECT_EQ(one.displayLine(), "2.5 Nails (Depot) · $42");
  const auto items = wait(service().listBuyItems(h.id));
  std::vector<std::string> titles;
  for (const auto& i : items) titles.push_back(i.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Nails", "Studs", "Studs"}));
  EXPECT_EQ(items[0].id, one.id);

  // Marking bought copies the estimate once; unmarking keeps it.
  wait(service().setBuyItemBought(one.id, true));
  wait(service().setBuyItemBought(one.id, false));
  auto nails = wait(service().listBuyItems(h.id))[0];
  EXPECT_FALSE(nails.isBought);
  // Taking the mark back leaves the 42 that was copied from the estimate, so an item that is not
  // bought can still carry an actual cost.
  EXPECT_EQ(nails.actualCost, 42);
  wait(service().setBuyItemBought("00000000-0000-0000-0000-000000000000", true));

  // An older schema without the newer columns: the rows come without them.
  failNext("POST", "house_buy_items", 400, "PGRST204");
  debug_.clear();
  // PGRST204 is PostgREST's answer for a column it does not know. Only then is the insert repeated
  // without the newer columns: the item is kept, its part link is lost, and one debug line records
  // it.
  const auto old = wait(service().addBuyItems({{.title = "Tile", .partId = part}}, h.id, "manual"));
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].partId, std::nullopt);
  ASSERT_EQ(debug_.size(), 1u);
  EXPECT_TRUE(debug_[0].starts_with("HousePlanService.addBuyItems: "));

  // Any other failure reaches the caller at once: no second insert that drops the links.
  const int rows = count("house_buy_items", h.id);
  const std::int64_t theirPart =
      std::stoll(value("insert into public.parts (organization_id, part_number) values ($1::uuid, "
                       "'T-1') returning id::text",
                       {otherOrgId_}));
  std::size_t posted = mark();
  // Both drafts go out in one insert, so the refused part link also keeps "Ours" from being
  // stored. The single POST shows that a refusal does not trigger the repeat without links.
  EXPECT_ANY_THROW(wait(service().addBuyItems(
      {{.title = "Ours"}, {.title = "Theirs", .partId = theirPart}}, h.id, "manual")));
  EXPECT_EQ(requests(posted, "POST", "house_buy_items"), 1u);
  failNext("POST", "house_buy_items", 504, "PGRST000");
  posted = mark();
  EXPECT_ANY_THROW(
      wait(service().addBuyItems({{.title = "Slow", .partId = part}}, h.id, "manual")));
  EXPECT_EQ(requests(posted, "POST", "house_buy_items"), 1u);
  proxy_->intercept = nullptr;
  // Neither the refused batch nor the played timeout left a row behind; the count still equals the
  // one taken before both.
  EXPECT_EQ(count("house_buy_items", h.id), rows);

  wait(service().deleteBuyItem(one.id));
  EXPECT_EQ(count("house_buy_items", h.id), rows - 1);
}

// The backend answers at most 1,000 rows a request; longer lists come whole, in their order.
TEST_F(HousePlanServiceBackendTest, ListsLongerThanOneAnswerComeWhole) {
  const auto h = house("Big");
  // generate_series includes both ends, so this makes 1201 items, and the list needs a second
  // request. The phases below pass the same limit with 1050.
  sql("insert into public.house_buy_items (house_id, title, sort_order) "
      "select $1::uuid, 'Item ' || g, g from generate_series(0, 1200) g",
      {h.id});
  sql("insert into public.house_phases (house_id, title, sort_order) "
      "select $1::uuid, 'Phase ' || g, g from generate_series(0, 1049) g",
      {h.id});
  const auto items = wait(service().listBuyItems(h.id));
  ASSERT_EQ(items.size(), 1201u);
  // Checking the first and last item shows that the order, highest position first, holds across
  // the joined answers as well.
  EXPECT_EQ(items.front().title, "Item 1200");
  EXPECT_EQ(items.back().title, "Item 0");
  const auto bundle = wait(service().loadHouse(h.id));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->phases.size(), 1050u);
  EXPECT_EQ(bundle->buyItems.size(), 1201u);
  // The counts on the house list come from phase rows too; stopping at one answer would report
  // 1000 here.
  EXPECT_EQ(wait(service().listHouses()).at(0).phaseCount, 1050);
}

TEST_F(HousePlanServiceBackendTest, DrawInvoicesDraftOncePerDraw) {
  const auto h = house("12 Oak Lane");
  wait(service().seedBuilderKit(h.id, 400000));
  auto draws = wait(service().listDraws(h.id));
  // Draws are listed last first, so back() is the first one. This copy has no invoice key and
  // keeps none, which matters for the retry below.
  const HouseDrawRecord draw = draws.back();  // "Draw 1 — Foundation", 60000
  const std::int64_t clientKey = newClient(org_, "Ann");
  HouseClientRef homeowner;
  homeowner.id = clientKey;
  // Returns the failure's text, or "no failure" when the call succeeds, so that a missing refusal
  // appears as a readable mismatch.
  const auto message = [&](HouseDrawRecord d, HouseClientRef c) {
    try {
      wait(service().invoiceDraw(d, c, h));
      return std::string("no failure");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  HouseDrawRecord unpriced = draw;
  unpriced.amount.reset();
  // This draw lacks both a client and an amount, and the client is the one reported: that check
  // comes first.
  EXPECT_EQ(message(unpriced, HouseClientRef{}),
            "Attach a Baltrune client before invoicing a draw.");
  EXPECT_EQ(message(unpriced, homeowner), "Set a draw amount first.");
  HouseDrawRecord drafted = draw;
  drafted.invoiceId = 42;
  std::size_t before = mark();
  // A draw that already carries an invoice key is answered from the record alone. No request is
  // sent, and no invoice 42 has to exist. The client is still required, as the next check shows.
  EXPECT_EQ(wait(service().invoiceDraw(drafted, homeowner, h)), 42);
  EXPECT_EQ(mark(), before);
  EXPECT_EQ(message(drafted, HouseClientRef{}),
            "Attach a Baltrune client before invoicing a draw.");

  // The draw update fails after the invoice was made; the retry finds that invoice.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "PATCH" && r.target.starts_with("/rest/v1/house_draws"))
      return testing::ProxyAnswer{503, R"({"message":"played outage"})"};
    return std::nullopt;
  };
  EXPECT_ANY_THROW(wait(service().invoiceDraw(draw, homeowner, h)));
  proxy_->intercept = nullptr;
  // Passes the same stale record again, still without an invoice key. The invoice can therefore
  // only be found through the draw id stored on it, and the retry must also finish the update of
  // the draw that failed before.
  const std::int64_t key = wait(service().invoiceDraw(draw, homeowner, h));
  const auto invoices =
      sql("select id::text, amount::text, notes, status from public.invoices where house_draw_id = "
          "$1::uuid",
          {draw.id});
  ASSERT_EQ(invoices.size(), 1u);
  EXPECT_EQ(invoices[0]["id"], std::to_string(key));
  EXPECT_EQ(invoices[0]["notes"], "12 Oak Lane — Draw 1 — Foundation");
  EXPECT_EQ(invoices[0]["status"], "draft");
  EXPECT_EQ(std::stod(invoices[0]["amount"].get<std::string>()), 60000);
  EXPECT_EQ(wait(service().listDraws(h.id)).back().invoiceId, key);
  // Drafting the invoice records its key on the draw but does not move the draw's status.
  EXPECT_EQ(wait(service().listDraws(h.id)).back().status, "planned");

  // Two presses at once draft one invoice and both answer its key.
  const HouseDrawRecord second = draws[draws.size() - 2];
  // Both calls start before either is waited for, so neither can count on seeing the other's
  // invoice when it looks. Whichever comes second must still end up with the first one's key
  // instead of failing.
  auto a = service().invoiceDraw(second, homeowner, h);
  auto b = service().invoiceDraw(second, homeowner, h);
  EXPECT_EQ(wait(a), wait(b));
  EXPECT_EQ(value("select count(*)::text from public.invoices where house_draw_id = $1::uuid",
                  {second.id}),
            "1");
}

TEST_F(HousePlanServiceBackendTest, LoadHouseGathersOneBundle) {
  {
    // The house, its buy list and its homeowner go out together: a missing house is known in one
    // round, its buy list and homeowner read beside it for nothing.
    http::testing::ClientRounds rounds;
    EXPECT_FALSE(wait(service().loadHouse("00000000-0000-0000-0000-000000000000")));
    EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
  }

  // No client has this id. The bundle must still load, without a homeowner and with the name
  // stored on the house.
  auto h = house("Oak", "C-missing");
  sql("update public.houses set client_display_name = 'Stored name', rehab_budget = 9000 "
      "where id = $1::uuid",
      {h.id});
  const auto bundle = wait(service().loadHouse(h.id));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->house.clientDisplayName, "Stored name");
  EXPECT_FALSE(bundle->homeowner);
  EXPECT_EQ(bundle->budget().budget, 9000);
  EXPECT_EQ(bundle->budget().spent + bundle->budget().allocated, 0);
  EXPECT_EQ(bundle->ledger().contract, 0);
  EXPECT_TRUE(bundle->phases.empty() && bundle->buyItems.empty() && bundle->draws.empty() &&
              bundle->punches.empty() && bundle->dailyLogs.empty());

  const std::int64_t clientKey = newClient(org_, "Ann", "Lee");
  const std::string clientId = value("select client_id from public.clients where id = $1::bigint",
                                     {std::to_string(clientKey)});
  const auto owned = house("Elm", clientId);
  const auto withOwner = wait(service().loadHouse(owned.id));
  ASSERT_TRUE(withOwner && withOwner->homeowner);
  // The house holds the client's text id, while the homeowner reference carries the numeric key,
  // the one that invoiceDraw is given.
  EXPECT_EQ(withOwner->homeowner->id, clientKey);
  // This client has no company name, so the display name is made of first and last name.
  EXPECT_EQ(withOwner->house.clientDisplayName, "Ann Lee");

  // A failing buy list fails the whole load, never a partial bundle.
  failNext("GET", "house_buy_items", 500, "XX000");
  debug_.clear();
  // loadHouse answers none both for a missing house and for a failed read. Only the debug line
  // tells the two apart here.
  EXPECT_FALSE(wait(service().loadHouse(owned.id)));
  ASSERT_FALSE(debug_.empty());
  EXPECT_TRUE(debug_[0].starts_with("HousePlanService.loadHouse: "));
}

TEST_F(HousePlanServiceBackendTest, AnotherOrganizationsRowsAreOutOfReach) {
  const std::string theirs = foreignHouse();
  // These rows are planted by SQL so that every check below has a real row to miss; against empty
  // tables the reads would come back empty for any caller.
  const std::string theirPhase = value(
      "insert into public.house_phases (house_id, title) values ($1::uuid, 'Theirs') returning "
      "id::text",
      {theirs});
  const std::string theirDraw = value(
      "insert into public.house_draws (house_id, title, amount) values ($1::uuid, 'D', 5) "
      "returning id::text",
      {theirs});
  const std::string theirItem = value(
      "insert into public.house_buy_items (house_id, title) values ($1::uuid, 'Lumber') returning "
      "id::text",
      {theirs});
  // A daily log also needs a date. It is the same day that the refused upsert below writes to, so
  // that call aims at an existing row.
  for (const char* t : {"house_permits", "house_punches", "house_daily_logs"}) {
    const std::string extra = std::string(t) == "house_daily_logs" ? ", log_date" : "";
    const std::string val = std::string(t) == "house_daily_logs" ? ", '2025-03-01'" : "";
    sql("insert into public." + std::string(t) + " (house_id" + extra + ") values ($1::uuid" + val +
            ")",
        {theirs});
  }
  EXPECT_TRUE(wait(service().listHouses()).empty());
  EXPECT_FALSE(wait(service().loadHouse(theirs)));
  EXPECT_TRUE(wait(service().listPhases(theirs)).empty());
  EXPECT_TRUE(wait(service().listBuyItems(theirs)).empty());
  EXPECT_TRUE(wait(service().listPermits(theirs)).empty());
  EXPECT_TRUE(wait(service().listPunches(theirs)).empty());
  EXPECT_TRUE(wait(service().listDailyLogs(theirs)).empty());

  // Writes by id reach nothing; writes into their house are refused.
  HouseRecord house;
  house.id = theirs;
  house.name = "Mine now";
  // An update or delete by id that matches no reachable row finishes without an error. That these
  // calls return proves nothing by itself, so the stored values are read back by SQL below.
  wait(service().updateHouse(house));
  HousePhaseRecord phase;
  phase.id = theirPhase;
  phase.title = "Mine now";
  wait(service().updatePhase(phase));
  wait(service().deletePhase(theirPhase));
  HouseDrawRecord draw;
  draw.id = theirDraw;
  draw.amount = 1;
  wait(service().updateDraw(draw));
  wait(service().setBuyItemBought(theirItem, true));
  wait(service().deleteBuyItem(theirItem));
  // The technician is our own, so it is the foreign phase that causes the refusal.
  EXPECT_ANY_THROW(wait(service().setPhaseAssignments(theirPhase, {technician(org_, "Ours")})));
  EXPECT_ANY_THROW(wait(service().addPhase(theirs, "Sneaky")));
  EXPECT_ANY_THROW(wait(service().addBuyItems({{.title = "Sneaky"}}, theirs, "manual")));
  EXPECT_ANY_THROW(wait(service().addPunch(theirs, "Sneaky")));
  EXPECT_ANY_THROW(wait(service().upsertDailyLog(theirs, house_day::of(2025, 3, 1), "x", "rain")));
  EXPECT_EQ(value("select name from public.houses where id = $1::uuid", {theirs}), "Theirs");
  EXPECT_EQ(value("select title from public.house_phases where id = $1::uuid", {theirPhase}),
            "Theirs");
  EXPECT_EQ(value("select amount::text from public.house_draws where id = $1::uuid", {theirDraw}),
            "5");
  EXPECT_EQ(
      value("select is_bought::text from public.house_buy_items where id = $1::uuid", {theirItem}),
      "false");
  EXPECT_EQ(count("house_punches", theirs), 1);
  EXPECT_EQ(value("select notes from public.house_daily_logs where house_id = $1::uuid", {theirs}),
            "");

  // A draw invoice of our organization cannot point at their draw.
  HouseClientRef homeowner;
  homeowner.id = newClient(org_, "Ann");
  HouseRecord ours = wait(service().createHouse({.name = "Ours"}));
  // The draw has an amount and the homeowner is a real client of ours, so both checks made before
  // writing pass. The refusal has to come from the backend, and no invoice may remain.
  EXPECT_ANY_THROW(wait(service().invoiceDraw(draw, homeowner, ours)));
  EXPECT_EQ(value("select count(*)::text from public.invoices where house_draw_id = $1::uuid",
                  {theirDraw}),
            "0");
}

}  // namespace
}  // namespace app
