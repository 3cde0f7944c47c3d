// Cycle counts against the local backend: which parts a day's list takes and in what order, the
// ready and variance notices and who gets them, counts that set stock once, a session's
// completion and re-opening, and the rows of another organization the signed-in user also
// belongs to.
#include <gtest/gtest.h>

#include "app/services/inventory/cycle_count_service.h"
#include "app/services/inventory/inventory_backend_fixture.h"

namespace app {
namespace {

using supabase::testing::wait;

// Each test starts with a signed-in owner, a second organization that user also belongs to, and a
// location named Warehouse without stock. The helpers write and read rows with plain SQL instead
// of through the service, so an expectation does not lean on the code it checks.
class CycleCountTest : public testing::InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so without this
    // check the inserts below would still run on an unfinished fixture.
    if (IsSkipped() || HasFatalFailure()) return;
    // A member of both organizations is given both organizations' rows by the backend.
    theirs_ = otherOrganization();
    sql("insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, 'member')",
        {theirs_, userId_});
    warehouse_ = location("Warehouse");
  }

  static CycleCountService& counts() { return CycleCountService::instance(); }

  // The part's own total starts at 0 and stockAt writes just the location row, so tests read
  // "Warehouse=5 total 0" until a correction brings the two together. The description is derived
  // from the number: "NUT" gets "Desc NUT".
  std::int64_t numbered(const std::string& number, const std::string& org = "") {
    return insertId(
        "insert into public.parts (organization_id, part_number, description, quantity) values "
        "($1, $2, 'Desc ' || $2, 0)",
        {org.empty() ? org_ : org, number});
  }
  // A stock row written `minutesAgo` before now; an empty quantity writes null.
  void stockAt(std::int64_t part, const std::string& place, const std::string& quantity,
               int minutesAgo, const std::string& org = "") {
    // nullif turns the empty text into null before the cast, which would otherwise fail on an
    // empty string. A larger minutesAgo means an older row, which the day's list takes earlier.
    sql("insert into public.part_locations (organization_id, part_id, location_name, quantity, "
        "updated_at) values ($1, $2::bigint, $3, nullif($4, '')::bigint, now() - make_interval("
        "mins => $5::int))",
        {org.empty() ? org_ : org, s(part), place, quantity, std::to_string(minutesAgo)});
  }
  // An empty user clears the custodian.
  void custodian(std::int64_t place, const std::string& user) {
    sql("update public.storage_locations set custodian_user_id = nullif($2, '')::uuid where id = "
        "$1::bigint",
        {s(place), user});
  }
  // The expectation is not fatal, so after a failed start the test goes on with session 0, which
  // its later checks then report. The error is dereferenced just when the expectation fails, as
  // the message is not evaluated otherwise.
  std::int64_t start(std::int64_t place) {
    const auto started = wait(counts().startDailyCount(place));
    EXPECT_FALSE(started.error) << *started.error;
    return started.sessionId.value_or(0);
  }
  // The session's part ids as the lines were written.
  std::vector<std::int64_t> partsOn(std::int64_t session) {
    std::vector<std::int64_t> out;
    for (const auto& r : sql("select part_id::text as v from public.cycle_count_lines where "
                             "session_id = $1::bigint order by id",
                             {s(session)}))
      out.push_back(std::stoll(r["v"].get<std::string>()));
    return out;
  }
  // The pair names a single line, because a part is listed once at most in a session.
  std::int64_t lineOf(std::int64_t session, std::int64_t part) {
    return std::stoll(one("select id::text as v from public.cycle_count_lines where session_id = "
                          "$1::bigint and part_id = $2::bigint",
                          {s(session), s(part)}));
  }
  // Status, counted quantity, variance and notes in one string, with "-" for null: an untouched
  // line reads "pending - - -", and 3 counted where 5 were expected reads "adjusted 3 -2 -". The
  // coalesce calls are needed because joining a null with || makes the whole result null.
  std::string lineState(std::int64_t line) {
    return one("select status || ' ' || coalesce(counted_quantity::text, '-') || ' ' || "
               "coalesce(variance::text, '-') || ' ' || coalesce(notes, '-') as v from "
               "public.cycle_count_lines where id = $1::bigint",
               {s(line)});
  }
  // The second word tells whether completed_at is set, so "open false" also proves that re-opening
  // cleared the time.
  std::string sessionState(std::int64_t session) {
    return one("select status || ' ' || (completed_at is not null)::text as v from "
               "public.cycle_count_sessions where id = $1::bigint",
               {s(session)});
  }
  // "title | body" of the user's notices of that type, oldest first.
  std::vector<std::string> notices(const std::string& type, const std::string& user = "") {
    std::vector<std::string> out;
    for (const auto& r : sql("select title || ' | ' || body as v from public.in_app_notifications "
                             "where user_id = $1::uuid and notification_type = $2 order by "
                             "created_at, id",
                             {user.empty() ? userId_ : user, type}))
      out.push_back(r["v"].get<std::string>());
    return out;
  }
  // Joins the part's adjust moves in the order written, such as "-2 recount". Without any move
  // string_agg gives null, which the tests expect back as "-".
  std::string moveNotes(std::int64_t part) {
    return one("select string_agg(quantity::text || ' ' || coalesce(notes, '-'), ', ' order by "
               "id) as v from public.inventory_moves where part_id = $1::bigint and move_type = "
               "'adjust'",
               {s(part)});
  }

  // The second organization. The backend lets this user read its rows, so it is the service's own
  // organization filter that the tests exercise with them.
  std::string theirs_;
  // Has no custodian until a test calls custodian(), so starts made before that send no ready
  // notice.
  std::int64_t warehouse_ = 0;
};

// With 30 lines per start, 45 rows split into 30, 15 and 0.
TEST_F(CycleCountTest, FortyFiveStockRowsFillTwoStartsOldestFirstAndAThirdAddsNothing) {
  custodian(warehouse_, userId_);
  std::vector<std::int64_t> byAge;  // oldest row first
  for (int i = 0; i < 45; ++i) {
    byAge.push_back(numbered("P" + std::to_string(i)));
    // P0 is 1000 minutes old and P44 is 956, so byAge is already in the order the list should
    // have.
    stockAt(byAge.back(), "Warehouse", "4", 1000 - i);
  }
  // Another organization's "Warehouse", older still, is never listed.
  const auto foreign = numbered("THEIRS", theirs_);
  stockAt(foreign, "Warehouse", "9", 5000, theirs_);

  const auto session = start(warehouse_);
  EXPECT_EQ(partsOn(session),
            std::vector<std::int64_t>(byAge.begin(), byAge.begin() + 30));
  // The same location and day lead back to the same session; the 15 parts left over go behind the
  // first 30.
  EXPECT_EQ(start(warehouse_), session);
  const auto all = partsOn(session);
  EXPECT_EQ(std::vector<std::int64_t>(all.begin() + 30, all.end()),
            std::vector<std::int64_t>(byAge.begin() + 30, byAge.end()));
  EXPECT_EQ(start(warehouse_), session);
  EXPECT_EQ(partsOn(session).size(), 45u);
  // Three starts but two notices: the third one neither made the session nor added a line.
  EXPECT_EQ(notices("cycle_count_ready"),
            (std::vector<std::string>{
                "Cycle count ready — Warehouse | Verify 30 parts at Warehouse today.",
                "Cycle count ready — Warehouse | Verify 15 parts at Warehouse today.",
            }));
  // Any line will do, since each of our stock rows holds 4.
  EXPECT_EQ(one("select system_quantity::text as v from public.cycle_count_lines where "
                "session_id = $1::bigint limit 1",
                {s(session)}),
            "4");
  const auto started = events("cycle_count_started");
  // Fatal on purpose, because the indexing below needs three entries.
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0]["lines_added"], 30);
  EXPECT_EQ(started[0]["is_new"], true);
  EXPECT_EQ(started[2]["lines_added"], 0);
  EXPECT_EQ(started[2]["is_new"], false);
  EXPECT_EQ(one("select count(*)::text as v from public.cycle_count_sessions where "
                "organization_id = $1::uuid",
                {theirs_}),
            "0");
}

// By age alone the order would be counted (300 minutes), empty (200), plain (100). The recent
// count moves the first of these to the end, though its stock row is the oldest.
TEST_F(CycleCountTest, RecentlyCountedPartsComeLastAndMissingQuantitiesCountZero) {
  const auto counted = numbered("COUNTED"), plain = numbered("PLAIN"), empty = numbered("EMPTY");
  stockAt(counted, "Warehouse", "3", 300);
  stockAt(plain, "Warehouse", "2", 100);
  stockAt(empty, "Warehouse", "", 200);
  // Counted three days ago at a location of the same name; a part of the other organization's
  // same-named location counted then does not move ours.
  const auto earlier = insertId(
      "insert into public.cycle_count_sessions (organization_id, storage_location_id, "
      "count_date, status) values ($1, $2::bigint, current_date - 3, 'completed')",
      {org_, s(warehouse_)});
  // The status matters: a line still pending in the earlier session would not make the part
  // recently counted.
  sql("insert into public.cycle_count_lines (organization_id, session_id, part_id, status) "
      "values ($1, $2::bigint, $3::bigint, 'verified')",
      {org_, s(earlier), s(counted)});

  const auto session = start(warehouse_);
  EXPECT_EQ(partsOn(session), (std::vector<std::int64_t>{empty, plain, counted}));
  // Same order as the parts above, so the leading 0 belongs to the row whose quantity is null.
  EXPECT_EQ(one("select string_agg(system_quantity::text, ',' order by id) as v from "
                "public.cycle_count_lines where session_id = $1::bigint",
                {s(session)}),
            "0,2,3");
  // Nobody is the custodian: no ready notice.
  EXPECT_TRUE(notices("cycle_count_ready").empty());
}

TEST_F(CycleCountTest, ACorrectionSetsStockOnceAndReportsItToAdminsAndTheCustodianOnce) {
  custodian(warehouse_, userId_);  // the owner, who also gets the report as owner
  const auto admin = signInMember("admin", "admin");
  const auto tech = signInMember("tech", "technician");
  // The counts below are made as the owner again, after the two members' sign-ins.
  signInOwner();
  // The blanks around the description are there to show that the notice's label trims them: "BR-1
  // — Bracket".
  const auto bracket = insertId(
      "insert into public.parts (organization_id, part_number, description, quantity) values "
      "($1, 'BR-1', '  Bracket ', 5)",
      {org_});
  const auto bolt = numbered("BOLT"), nut = numbered("NUT");
  stockAt(bracket, "Warehouse", "5", 30);
  stockAt(bolt, "Warehouse", "5", 20);
  stockAt(nut, "Warehouse", "5", 10);
  const auto session = start(warehouse_);

  // Below zero counts as nothing: the whole 5 is written off.
  const auto b = lineOf(session, bracket);
  EXPECT_EQ(wait(counts().adjustLine(b, "", -4)), std::nullopt);
  EXPECT_EQ(lineState(b), "adjusted 0 -5 -");
  EXPECT_EQ(stockOf(bracket), "Warehouse=0 total 0");
  // With no note typed the move gets a default text, while the line's own notes stay null, as the
  // last "-" above shows.
  EXPECT_EQ(moveNotes(bracket), "-5 Cycle count variance at Warehouse");
  const std::string writeOff =
      "Cycle count write-off — BR-1 — Bracket | Warehouse: system 5.0 → counted 0.0 (wrote off "
      "5.0). Review training, theft, or BOM usage.";
  // The owner qualifies twice, by role and as custodian, and still gets one report; the technician
  // has neither claim and gets none.
  EXPECT_EQ(notices("cycle_count_variance"), std::vector<std::string>{writeOff});
  EXPECT_EQ(notices("cycle_count_variance", admin), std::vector<std::string>{writeOff});
  EXPECT_TRUE(notices("cycle_count_variance", tech).empty());
  // Nut and bolt are still pending, so the session has begun but cannot complete.
  EXPECT_EQ(sessionState(session), "in_progress false");

  // A note with blanks around it, quotes, a percent sign and an emoji, kept as typed.
  const std::string note = "bin \"B\" 100% 📦";
  const auto n = lineOf(session, nut);
  EXPECT_EQ(wait(counts().adjustLine(n, "  " + note + "  ", 3)), std::nullopt);
  // The outer blanks are gone and the inner text is unchanged. The same trimmed note goes to the
  // line, the stock move and the end of the notice.
  EXPECT_EQ(lineState(n), "adjusted 3 -2 " + note);
  EXPECT_EQ(moveNotes(nut), "-2 " + note);
  EXPECT_EQ(notices("cycle_count_variance").back(),
            "Cycle count write-off — NUT — Desc NUT | Warehouse: system 5.0 → counted 3.0 (wrote "
            "off 2.0). Review training, theft, or BOM usage. Note: " +
                note);

  // The system quantity again only verifies: no move, no report.
  const auto v = lineOf(session, bolt);
  // A matching quantity is handed to verifyLine, which takes no note, so the text is dropped and
  // the line's notes stay null.
  EXPECT_EQ(wait(counts().adjustLine(v, "ignored", 5)), std::nullopt);
  EXPECT_EQ(lineState(v), "verified 5 0 -");
  EXPECT_EQ(moveNotes(bolt), "-");
  EXPECT_EQ(notices("cycle_count_variance").size(), 2u);

  // Every line counted: the session completes; a line counted again is refused.
  EXPECT_EQ(sessionState(session), "completed true");
  EXPECT_EQ(wait(counts().verifyLine(v)), "Already counted.");
  // Refused on the line's status, before the quantity is looked at, so the 9 does not reach the
  // stock.
  EXPECT_EQ(wait(counts().adjustLine(b, "", 9)), "Already counted.");
  EXPECT_EQ(stockOf(bracket), "Warehouse=0 total 0");
  EXPECT_EQ(wait(counts().verifyLine(999999999)), "Line not found.");
  // Two entries for bracket and nut. The bolt went through adjustLine too, but is tracked as
  // verified, and the refused calls track nothing.
  const auto adjusted = events("cycle_count_adjusted");
  ASSERT_EQ(adjusted.size(), 2u);
  EXPECT_EQ(adjusted[0]["variance"], -5.0);
  EXPECT_EQ(events("cycle_count_verified").size(), 1u);
}

// Follows one session through completed, open and completed again, all under the same id.
TEST_F(CycleCountTest, ACompletedDayReopensAndStaysOpenWithNothingNewToCount) {
  const auto p = numbered("P");
  stockAt(p, "Warehouse", "2", 5);
  const auto session = start(warehouse_);
  EXPECT_EQ(wait(counts().verifyLine(lineOf(session, p))), std::nullopt);
  EXPECT_EQ(sessionState(session), "completed true");
  EXPECT_EQ(lineState(lineOf(session, p)), "verified 2 0 -");

  // Named after the session was made, so assigned_to can hold this user just because re-opening
  // rewrites it.
  custodian(warehouse_, userId_);
  EXPECT_EQ(start(warehouse_), session);
  EXPECT_EQ(sessionState(session), "open false");
  EXPECT_EQ(one("select assigned_to::text as v from public.cycle_count_sessions where id = "
                "$1::bigint",
                {s(session)}),
            userId_);
  EXPECT_EQ(partsOn(session).size(), 1u);
  // Re-opened with nothing added: not new, so no ready notice.
  EXPECT_TRUE(notices("cycle_count_ready").empty());

  // A new part in stock is added on the next start and counted; the day completes again.
  const auto q = numbered("Q");
  stockAt(q, "Warehouse", "1", 1);
  EXPECT_EQ(start(warehouse_), session);
  // P is already verified, which makes Q the last pending line. Counting 2 where 1 was expected is
  // an overage and settles the line as a write-off would.
  EXPECT_EQ(wait(counts().adjustLine(lineOf(session, q), "", 2)), std::nullopt);
  EXPECT_EQ(sessionState(session), "completed true");
  // The one notice comes from the start that added Q, and its text uses the singular for a single
  // part.
  EXPECT_EQ(notices("cycle_count_ready"),
            std::vector<std::string>{
                "Cycle count ready — Warehouse | Verify 1 part at Warehouse today."});
}

// A new session notifies even with no lines, with a text that names no number of parts.
TEST_F(CycleCountTest, ANewEmptyListStillTellsTheCustodian) {
  custodian(warehouse_, userId_);
  const auto session = start(warehouse_);
  EXPECT_TRUE(partsOn(session).empty());
  EXPECT_EQ(notices("cycle_count_ready"),
            std::vector<std::string>{
                "Cycle count ready — Warehouse | Open today's cycle count list for Warehouse."});
  const auto listed = wait(counts().listSessions());
  ASSERT_EQ(listed.size(), 1u);
  // The name comes from the location embedded in the session row, not from a second query.
  EXPECT_EQ(listed[0]["storage_locations"]["name"], "Warehouse");
  EXPECT_TRUE(wait(counts().listLines(session)).empty());
}

// Stock rows carry a location's name and not its id, so two places called Warehouse differ by
// their organization alone.
TEST_F(CycleCountTest, AnotherOrganizationsSameNamedLocationIsNeverCounted) {
  const auto ours = numbered("OURS");
  stockAt(ours, "Warehouse", "4", 10);
  const auto theirWarehouse = location("Warehouse", theirs_);
  const auto theirPart = numbered("THEIRS", theirs_);
  stockAt(theirPart, "Warehouse", "7", 20, theirs_);

  EXPECT_EQ(wait(counts().startDailyCount(theirWarehouse)).error, "Location not found.");
  const auto session = start(warehouse_);
  EXPECT_EQ(partsOn(session), std::vector<std::int64_t>{ours});
  EXPECT_EQ(wait(counts().adjustLine(lineOf(session, ours), "", 1)), std::nullopt);
  EXPECT_EQ(stockOf(ours), "Warehouse=1 total 1");
  // Their row has the same location name as the one just corrected and must still hold its 7.
  EXPECT_EQ(one("select quantity::text as v from public.part_locations where part_id = "
                "$1::bigint",
                {s(theirPart)}),
            "7");
  // Their sessions are not ours to open or list.
  const auto theirSession = insertId(
      "insert into public.cycle_count_sessions (organization_id, storage_location_id, "
      "count_date) values ($1, $2::bigint, current_date)",
      {theirs_, s(theirWarehouse)});
  sql("insert into public.cycle_count_lines (organization_id, session_id, part_id) values ($1, "
      "$2::bigint, $3::bigint)",
      {theirs_, s(theirSession), s(theirPart)});
  // The signed-in user can read this row as a member there, so the empty answer comes from the
  // filter on the current organization.
  EXPECT_EQ(wait(counts().getSession(theirSession)), std::nullopt);
  EXPECT_TRUE(wait(counts().listLines(theirSession)).empty());
  EXPECT_EQ(wait(counts().listSessions()).size(), 1u);
}

// All three calls exist before the first is waited on, so more than one may read the line as
// pending. Which one wins is left open, and the checks accept each outcome.
TEST_F(CycleCountTest, TwoDevicesCountingOneLineCountItOnce) {
  const auto p = numbered("P");
  stockAt(p, "Warehouse", "5", 5);
  const auto session = start(warehouse_);
  const auto line = lineOf(session, p);
  auto first = counts().adjustLine(line, "", 3);
  auto second = counts().adjustLine(line, "", 1);
  auto third = counts().verifyLine(line);
  int refused = 0;
  for (auto* f : {&first, &second, &third}) {
    const auto answer = wait(std::move(*f));
    if (answer) {
      EXPECT_EQ(*answer, "Already counted.");
      ++refused;
    }
  }
  EXPECT_EQ(refused, 2);
  // The stock and the journal are what the one count that won wrote.
  const std::string state = lineState(line);
  const std::string moves = one(
      "select count(*)::text as v from public.inventory_moves where part_id = $1::bigint", {s(p)});
  // Verifying writes no stock, so the part's total keeps the 0 it was created with.
  if (state == "verified 5 0 -") {
    EXPECT_EQ(stockOf(p), "Warehouse=5 total 0");
    EXPECT_EQ(moves, "0");
  } else {
    ASSERT_TRUE(state == "adjusted 3 -2 -" || state == "adjusted 1 -4 -") << state;
    // "adjusted " takes nine characters, so position 9 is the counted digit, 3 or 1.
    const std::string left = state.substr(9, 1);
    EXPECT_EQ(stockOf(p), "Warehouse=" + left + " total " + left);
    EXPECT_EQ(moves, "1");
  }
}

TEST_F(CycleCountTest, TwoDevicesStartingOneDayShareItsSessionAndListEachPartOnce) {
  // Eight parts fit into one start, so either device could list them all by itself.
  for (int i = 0; i < 8; ++i) stockAt(numbered("P" + std::to_string(i)), "Warehouse", "1", i);
  auto first = counts().startDailyCount(warehouse_);
  auto second = counts().startDailyCount(warehouse_);
  const auto a = wait(std::move(first)), b = wait(std::move(second));
  ASSERT_FALSE(a.error);
  ASSERT_FALSE(b.error);
  EXPECT_EQ(a.sessionId, b.sessionId);
  EXPECT_EQ(partsOn(a.sessionId.value_or(0)).size(), 8u);
  int added = 0;
  // How the eight lines split between the devices is open. The sum is fixed, because a start
  // reports just the lines it inserted itself.
  for (const auto& e : events("cycle_count_started")) added += e["lines_added"].get<int>();
  EXPECT_EQ(added, 8);
}

// Shows that the line, the stock and the move are written together: when the line's update fails,
// the other two must be undone with it.
TEST_F(CycleCountTest, AFailedLineUpdateSetsNoStock) {
  const auto p = numbered("P");
  stockAt(p, "Warehouse", "5", 5);
  const auto session = start(warehouse_);
  const auto line = lineOf(session, p);
  sql("create function public.cycle_count_test_refuse() returns trigger language plpgsql as $f$ "
      "begin raise exception 'line write refused'; end $f$");
  // Tied to this one line's id, so updates of other lines still pass.
  sql("create trigger cycle_count_test_refuse before update on public.cycle_count_lines for each "
      "row when (old.id = " + s(line) + ") execute function public.cycle_count_test_refuse()");
  // A raised database error comes out as an exception, unlike a refusal, which comes back as text.
  EXPECT_THROW(wait(counts().adjustLine(line, "", 2)), std::exception);
  // The trigger goes first, since PostgreSQL will not drop a function that a trigger still uses.
  sql("drop trigger cycle_count_test_refuse on public.cycle_count_lines");
  sql("drop function public.cycle_count_test_refuse()");
  EXPECT_EQ(lineState(line), "pending - - -");
  EXPECT_EQ(stockOf(p), "Warehouse=5 total 0");
  EXPECT_EQ(moveNotes(p), "-");
  // Counted again once the backend takes it.
  EXPECT_EQ(wait(counts().adjustLine(line, "", 2)), std::nullopt);
  EXPECT_EQ(stockOf(p), "Warehouse=2 total 2");
}

TEST_F(CycleCountTest, RefusalsWithoutAnOrganizationOrAnActiveLocation) {
  const auto closed = location("Old van");
  sql("update public.storage_locations set is_active = false where id = $1::bigint", {s(closed)});
  EXPECT_EQ(wait(counts().startDailyCount(closed)).error, "Location not found.");
  // Started while the organization is still set, so the empty getSession below is due to the
  // missing organization and not to a missing row.
  const auto session = start(warehouse_);

  AuthService::instance().setOrganizationContext(std::nullopt);
  const auto started = wait(counts().startDailyCount(warehouse_));
  EXPECT_EQ(started.error, "Not signed in.");
  EXPECT_EQ(started.sessionId, std::nullopt);
  EXPECT_TRUE(wait(counts().listSessions()).empty());
  EXPECT_TRUE(wait(counts().listOrgMembers()).empty());
  EXPECT_EQ(wait(counts().getSession(session)), std::nullopt);
}

// Covers two fallbacks of the label: a blank display name gives way to the full name, and a member
// without a profile is shown by the first eight characters of the id.
TEST_F(CycleCountTest, MembersAreLabelledFromTheirProfilesNewestFirst) {
  const auto named = signInMember("named", "technician");
  const auto bare = signInMember("bare", "member");
  signInOwner();
  // The upsert works whether or not signing in has already made a profile row for this member.
  sql("insert into public.user_profiles (id, display_name, full_name, email) values ($1::uuid, "
      "'  ', 'Nia Tech', 'nia@x.io') on conflict (id) do update set display_name = "
      "excluded.display_name, full_name = excluded.full_name, email = excluded.email",
      {named});
  sql("delete from public.user_profiles where id = $1::uuid", {bare});
  const auto members = wait(counts().listOrgMembers());
  // The newest member comes first, so the owner, who was there before the other two, is last.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0]["user_id"], bare);
  EXPECT_EQ(members[0]["label"], bare.substr(0, 8));
  EXPECT_TRUE(members[0]["email"].is_null());
  EXPECT_EQ(members[1]["label"], "Nia Tech");
  EXPECT_EQ(members[1]["role"], "technician");
  EXPECT_EQ(members[1]["email"], "nia@x.io");
  EXPECT_EQ(members[2]["user_id"], userId_);
  EXPECT_EQ(members[2]["role"], "owner");
}

}  // namespace
}  // namespace app
