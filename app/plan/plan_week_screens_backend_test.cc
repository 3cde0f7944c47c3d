// The house week and buy week screens headless over the local backend: which phases the week
// lists and what it copies, the return from a house; the store run's merged lines, check-offs,
// its one purchase request that claims the items, the edit rights and a failed load.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/models/two_product_ops.h"
#include "app/plan/house_plan_screen_test_fixture.h"
#include "app/plan/house_week_screen.h"
#include "app/plan/plan_buy_week_screen.h"
#include "engine/core/clipboard.h"
#include "engine/widgets/snack_bar.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::keyed;

// Opens the two week screens on a small router and reads them back by widget key. A test first
// seeds houses, phases or buy items in the local database, then calls openAt, because a screen
// shows what it loaded on opening. Later checks read both the screen and the rows, so a write is
// proved in the database and not just by a message.
class PlanWeekScreensTest : public testing::HousePlanScreenTest {
 protected:
  // Builds a fresh router at the location and returns once the load has ended. The week screens
  // are real; their neighbours are plain text pages, so a test recognises a navigation by the
  // words it finds.
  void openAt(const std::string& location) {
    // The inner lambda copies the text, since the route keeps it after this call has returned.
    const auto page = [](const std::string& text) {
      return [text](BuildContext&, const RouterState&) -> Widget {
        return Scaffold({.body = Text(text)});
      };
    };
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Plan", "/plan", page("Houses home")},
                   {"HouseWeek", "/plan/week",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return make<HouseWeekScreen>();
                    }},
                   {"PlanBuyWeek", "/plan/buy-week",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return make<PlanBuyWeekScreen>();
                    }},
                   {"HousePlan", "/plan/house/:houseId",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      // Prints the id taken from the path, so finding "House <id>" proves both the
                      // route and the house that was passed.
                      return Scaffold({.body = Text("House " + s.pathParameters.at("houseId"))});
                    }},
                   {"PurchaseRequests", "/purchase-requests", page("Purchase requests")}},
        .initialLocation = location});
    show({900, 900});
    weekLoaded();
  }
  // Waits for both loading keys to be gone, so one helper serves either screen: the key of the
  // screen that is not open is absent anyway. A failed load ends the wait too, which the error
  // test needs.
  void weekLoaded() {
    t_.pumpUntil([&] {
      return !t_.exists(keyed("house-week-loading")) && !t_.exists(keyed("buy-week-loading"));
    }, "the week");
    t_.pumpAndSettle();
  }
  // Takes the second text inside the row, in tree order, so a text added ahead of the title would
  // shift both this and titleOf. Rows count from 0, and a missing row or subtitle gives "".
  std::string subtitleOf(int index) {
    std::vector<std::string> texts;
    for (Element* e : t_.findAll(
             find::descendant(keyed("house-week-item-" + std::to_string(index)), find::byKind("Text"))))
      if (const auto* p = static_cast<RenderElement*>(e)->propsAs<RawTextProps>()) texts.push_back(p->text);
    return texts.size() > 1 ? texts[1] : "";
  }
  std::string titleOf(int index) {
    for (Element* e : t_.findAll(
             find::descendant(keyed("house-week-item-" + std::to_string(index)), find::byKind("Text"))))
      if (const auto* p = static_cast<RenderElement*>(e)->propsAs<RawTextProps>()) return p->text;
    return "";
  }
  // "returning id" gives value() a column to read back, which a plain update would not have. The
  // reason is stored as passed, spaces included.
  std::string blocked(const std::string& phaseId, const std::string& reason) {
    return value("update public.house_phases set blocked_reason = $2 where id = $1::uuid "
                 "returning id::text",
                 {phaseId, reason});
  }
  // The quantity travels as text and is cast by the database: 2.5 goes out as "2.500000". An empty
  // unit is stored as null.
  std::string buy(const std::string& houseId, const std::string& title, double quantity,
                  const std::string& unit = "") {
    return value(
        "insert into public.house_buy_items (house_id, title, quantity, unit) values ($1::uuid, "
        "$2, $3::numeric, nullif($4, '')) returning id::text",
        {houseId, title, std::to_string(quantity), unit});
  }
  // The column name is joined into the SQL because a placeholder can stand for a value but not for
  // a name; the calls here pass literals. A null reads as "" and a boolean as "true" or "false".
  std::string item(const std::string& id, const std::string& column) {
    return value("select coalesce(" + column + "::text, '') from public.house_buy_items "
                 "where id = $1::uuid",
                 {id});
  }
  // A check-off is written asynchronously, so the new summary is polled for. The expected text
  // also names the wait when it times out.
  void untilSummary(const std::string& text) {
    t_.pumpUntil([&] { return textOf("buy-week-summary") == text; }, text);
  }
  // Counts from the first day of the current week, so the tests hold on whatever date they run: 0
  // is this Monday, -1 last Sunday and 7 next Monday.
  static std::string dayOf(int offset) {
    return ymd(house_day::addDays(ZivoZoreOps::weekStart(base::DateTime::now()), offset));
  }
};

// The house has a phase, but it ended on day -1, so the week is empty although the calendar is
// not.
TEST_F(PlanWeekScreensTest, AnEmptyWeekSaysSoInTheCopiedWording) {
  const auto h = house("12 Oak");
  phase(h.id, "Demo", 1, "planned", dayOf(-10), dayOf(-1));
  openAt("/plan/week");
  // The expected text comes from the function that words the copied summary. The literal check
  // after it pins that function's own words, which could otherwise change on both sides unnoticed.
  const std::string expected =
      ZivoZoreOps::ownerWeekText({}, ZivoZoreOps::weekStart(base::DateTime::now()));
  EXPECT_NE(expected.find("No phases on the calendar."), std::string::npos) << expected;
  EXPECT_EQ(textOf("house-week-empty"), expected);
  EXPECT_TRUE(shows("Lay out phases on a house and they show up here."));
  EXPECT_FALSE(t_.exists(keyed("house-week-copy")));
  EXPECT_TRUE(shows("This week"));
}

// A phase is listed when its days touch Monday to Sunday, offsets 0 to 6. Framing runs from -3 to
// 1 and counts through its last two days, while Demo stops at -1 and Paint begins at 7. Without an
// end the start decides; without a start the phase is left out.
TEST_F(PlanWeekScreensTest, TheWeekListsPhasesTouchingItAndCopiesTheSummary) {
  const auto oak = house("12 Oak");
  const auto elm = house("7 Elm");
  struct Case {
    std::string house, title;
    int start, end;  // days from Monday; 99: none
    bool listed;
  };
  const std::vector<Case> cases = {
      {oak.id, "Framing", -3, 1, true},      // last Friday to Tuesday
      {oak.id, "Demo", -8, -1, false},       // ended last Sunday
      {oak.id, "Paint", 7, 9, false},        // starts next Monday
      {elm.id, "Roof", 2, 99, true},         // no end, starts Wednesday
      {elm.id, "Drywall", 99, 3, false},     // no start
      {elm.id, "Tile", 4, 4, true},          // one day
  };
  std::map<std::string, std::string> ids;
  int sort = 1;
  for (const Case& c : cases)
    ids[c.title] = phase(c.house, c.title, sort++, "planned", c.start == 99 ? "" : dayOf(c.start),
                         c.end == 99 ? "" : dayOf(c.end));
  blocked(ids["Roof"], "Waiting on trusses");
  blocked(ids["Tile"], "   ");
  openAt("/plan/week");

  const HouseDay monday = ZivoZoreOps::weekStart(base::DateTime::now());
  EXPECT_EQ(textOf("house-week-heading"), houseWeekHeading(monday));
  const auto md = [&](int offset) { return intl::formatDate("MMMd", house_day::addDays(monday, offset)); };
  EXPECT_EQ(titleOf(0), "Framing");
  EXPECT_EQ(subtitleOf(0), "12 Oak · " + md(-3) + " – " + md(1));
  EXPECT_EQ(titleOf(1), "Roof");
  EXPECT_EQ(subtitleOf(1), "7 Elm · " + md(2) + " · Blocked");
  EXPECT_EQ(titleOf(2), "Tile");
  EXPECT_EQ(subtitleOf(2), "7 Elm · " + md(4)) << "a blank reason is not a block";
  // Rows are numbered from 0, so a missing row 3 means that no more than three phases are listed.
  EXPECT_FALSE(t_.exists(keyed("house-week-item-3")));
  for (const char* gone : {"Demo", "Paint", "Drywall"}) EXPECT_FALSE(shows(gone)) << gone;

  tap("house-week-copy");
  // Loads the week again through the service and words it afresh, so the clipboard is compared
  // with the stored rows and not with what the screen drew.
  const auto desk = wait(service().loadOwnerDesk());
  const std::string copied = Clipboard::getText().get().value_or("");
  EXPECT_EQ(copied, ZivoZoreOps::ownerWeekText(desk.week, desk.weekStart));
  // The first and last place of the mark are the same when it occurs no more than once, so Tile's
  // blank reason has not added a second one beside Roof.
  EXPECT_EQ(copied.find("(blocked)"), copied.rfind("(blocked)")) << copied;
  EXPECT_NE(copied.find("Roof"), std::string::npos);
  EXPECT_EQ(t_.snackBarText(), "Week copied");
  picture("week");
}

TEST_F(PlanWeekScreensTest, ReturningFromAHouseReloadsTheWeek) {
  const auto oak = house("12 Oak");
  const std::string framing = phase(oak.id, "Framing", 1, "planned", dayOf(0), dayOf(2));
  openAt("/plan/week");
  EXPECT_EQ(titleOf(0), "Framing");

  tap("house-week-item-0");
  EXPECT_TRUE(shows("House " + oak.id));
  // Moves the phase to day 14 behind the screen's back; the week can learn of it just by loading
  // again.
  value("update public.house_phases set start_date = $2::date, end_date = $2::date "
        "where id = $1::uuid returning id::text",
        {framing, dayOf(14)});
  // Marked after the first load and before the pop, so the requests counted below belong to the
  // return.
  const std::size_t from = mark();
  router_->pop();
  t_.pumpUntil([&] { return requests(from, "GET", "houses?") > 0; }, "the reload");
  // The request going out does not mean its answer is on screen, hence a second wait.
  t_.pumpUntil([&] { return t_.exists(keyed("house-week-empty")); }, "the moved phase gone");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A fraction is rounded to two decimals, so 0.126 gives "0.13" and 2.5 keeps its zero as "2.50". A
// million must be written out and not in exponent form.
TEST(BuyWeekQuantityText, WholeNumbersLoseTheirDecimals) {
  const std::vector<std::pair<double, std::string>> cases = {
      {16, "16"}, {3.0, "3"}, {2.5, "2.50"}, {0.126, "0.13"}, {1e6, "1000000"}};
  for (const auto& [quantity, text] : cases) EXPECT_EQ(buyWeekQuantityText(quantity), text);
}

// Two items exist, yet neither belongs on the run: one is already bought and the other has a blank
// title.
TEST_F(PlanWeekScreensTest, AnEmptyRunSaysThereIsNothingToBuy) {
  const auto oak = house("12 Oak");
  const std::string bought = buy(oak.id, "Nails", 2);
  value("update public.house_buy_items set is_bought = true where id = $1::uuid "
        "returning id::text",
        {bought});
  buy(oak.id, "   ", 3);
  openAt("/plan/buy-week");
  EXPECT_EQ(textOf("buy-week-empty"), "Nothing to buy.");
  EXPECT_TRUE(shows("Add buy items on each house. They land here so you make one store run "
                    "for every job."));
  EXPECT_TRUE(shows("Store run"));
}

// Titles merge regardless of case and outer spaces, so 10 of "2x4 stud" and 6 of "2X4 Stud "
// become "Buy 16". The summary counts merged lines first and single items second: studs and caulk
// make 2, while the four items include the screws of quantity 0.
TEST_F(PlanWeekScreensTest, TheRunMergesTitlesAndTicksItemsOff) {
  const auto oak = house("12 Oak");
  const auto elm = house("7 Elm");
  const std::string oakStud = buy(oak.id, "2x4 stud", 10);
  const std::string elmStud = buy(elm.id, "2X4 Stud ", 6);
  const std::string caulk = buy(elm.id, "Caulk", 2.5, "tubes");
  const std::string screws = buy(oak.id, "Screws", 0);
  openAt("/plan/buy-week");

  EXPECT_EQ(textOf("buy-week-summary"), "2 unique items across 4 lines.");
  EXPECT_EQ(textOf("buy-week-line-0-subtitle"), "Buy 16 · 12 Oak, 7 Elm");
  EXPECT_EQ(textOf("buy-week-line-1-subtitle"), "Buy 2.50 tubes · 7 Elm");
  EXPECT_FALSE(t_.exists(keyed("buy-week-line-2"))) << "a quantity of 0 is not merged";
  for (const auto& id : {oakStud, elmStud, caulk, screws})
    EXPECT_TRUE(t_.exists(keyed("buy-week-item-" + id))) << id;
  picture("buy-week");

  tap("buy-week-item-" + caulk + "-bought");
  untilSummary("1 unique items across 3 lines.");
  EXPECT_EQ(item(caulk, "is_bought"), "true");
  EXPECT_FALSE(t_.exists(keyed("buy-week-item-" + caulk)));

  // Ticking a merged line must mark the items of both houses behind it. The screws stay unbought
  // and remain as the one line in "0 unique items across 1 lines."
  tap("buy-week-line-0-bought");
  untilSummary("0 unique items across 1 lines.");
  EXPECT_EQ(item(oakStud, "is_bought"), "true");
  EXPECT_EQ(item(elmStud, "is_bought"), "true");
  EXPECT_EQ(item(screws, "is_bought"), "false");

  // The row itself opens its house; the key ending in "-bought" is the check-off.
  tap("buy-week-item-" + screws);
  EXPECT_TRUE(shows("House " + oak.id));
}

// Sending writes the request's id into the items it covers, and that claim is what stops a second
// order. Screws with quantity 0 are not ordered and so stay unclaimed.
TEST_F(PlanWeekScreensTest, SendingToPurchasingClaimsTheItemsSoASecondSendFindsNothing) {
  const auto oak = house("12 Oak");
  const auto elm = house("7 Elm");
  const std::string oakStud = buy(oak.id, "2x4 stud", 10);
  const std::string elmStud = buy(elm.id, "2X4 Stud ", 6);
  const std::string zero = buy(elm.id, "Screws", 0);
  // Already sent from its house: the run must not order it again.
  const std::string sent = buy(elm.id, "Paint", 2);
  // A request without items, made just to have an id that claims the paint. It is also the first
  // of the two requests counted at the end.
  const std::string earlier = value(
      "select public.create_purchase_request($1::uuid, 'Earlier', 0, '[]')::text", {org_});
  value("update public.house_buy_items set purchase_request_id = $2::bigint where id = $1::uuid "
        "returning id::text",
        {sent, earlier});
  openAt("/plan/buy-week");
  EXPECT_FALSE(t_.exists(keyed("buy-week-item-" + sent)));
  EXPECT_EQ(textOf("buy-week-summary"), "1 unique items across 3 lines.");

  tap("buy-week-send");
  t_.pumpUntil([&] { return router_->location() == "/purchase-requests"; }, "purchasing");
  const std::string request = item(oakStud, "purchase_request_id");
  // Stops here when nothing was claimed, since the queries below cast this text to bigint and
  // would fail on "".
  ASSERT_FALSE(request.empty());
  EXPECT_EQ(t_.snackBarText(), "Purchase request #" + request + " is ready to approve.");
  EXPECT_EQ(item(elmStud, "purchase_request_id"), request);
  EXPECT_EQ(item(zero, "purchase_request_id"), "");
  EXPECT_EQ(item(sent, "purchase_request_id"), earlier);
  // Rows are joined with commas, so this text without one proves a single line: 10 and 6 summed,
  // both houses named.
  EXPECT_EQ(value("select string_agg(description || '=' || quantity::text, ',') from "
                  "public.purchase_request_items where purchase_request_id = $1::bigint",
                  {request}),
            "2x4 stud · 12 Oak · 7 Elm=16");
  EXPECT_EQ(value("select status from public.purchase_requests where id = $1::bigint", {request}),
            "pending_approval");

  // Back on the run as it was loaded: the same lines again are refused, nothing is written.
  router_->pop();
  t_.pumpAndSettle();
  // The success message has to go first, or the wait for a non-empty snack bar would be met at
  // once by the old text.
  ScaffoldMessenger::of(t_.findOne(keyed("buy-week-send"))).clearSnackBars();
  t_.pumpAndSettle();
  tap("buy-week-send");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(t_.snackBarText(), "Nothing to buy this week.");
  EXPECT_EQ(value("select count(*)::text from public.purchase_requests where organization_id = "
                  "$1::uuid",
                  {org_}),
            "2");
}

// The screws are on the screen but make no merged line, so the send is refused before a POST goes
// out.
TEST_F(PlanWeekScreensTest, OnlyUnmergedItemsLeaveNothingToSend) {
  const auto oak = house("12 Oak");
  buy(oak.id, "Screws", 0);
  openAt("/plan/buy-week");
  const std::size_t from = mark();
  tap("buy-week-send");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(t_.snackBarText(), "Nothing to buy this week.");
  EXPECT_EQ(requests(from, "POST", ""), 0u);
}

// The same screen serves all three taps, which works because a refused check-off leaves its row in
// place. Each message names the table the action would have written.
TEST_F(PlanWeekScreensTest, WithoutEditRightsEveryWriteIsRefused) {
  const auto oak = house("12 Oak");
  const std::string stud = buy(oak.id, "2x4 stud", 10);
  actAs("technician");
  openAt("/plan/buy-week");
  const std::size_t from = mark();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"buy-week-item-" + stud + "-bought", "house_buy_items"},
      {"buy-week-line-0-bought", "house_buy_items"},
      {"buy-week-send", "purchase_requests"}};
  for (const auto& [key, label] : cases) {
    // Clears the previous refusal, so that the text read after the tap belongs to this key.
    ScaffoldMessenger::of(t_.findOne(keyed("buy-week-send"))).clearSnackBars();
    t_.pumpAndSettle();
    tap(key);
    EXPECT_EQ(t_.snackBarText(),
              "Editing " + label + " requires permission from an admin for your group.")
        << key;
  }
  EXPECT_EQ(requests(from, "PATCH", ""), 0u);
  EXPECT_EQ(requests(from, "POST", ""), 0u);
  EXPECT_EQ(item(stud, "is_bought"), "false");
}

TEST_F(PlanWeekScreensTest, AFailedLoadShowsItsTextWithRetry) {
  const auto oak = house("12 Oak");
  buy(oak.id, "2x4 stud", 10);
  // Set before the screen opens, so the first load of the buy items meets the error and the retry
  // gets the real answer.
  failNext("GET", "house_buy_items?", 500, "XX000");
  openAt("/plan/buy-week");
  EXPECT_NE(textOf("buy-week-error").find("played XX000"), std::string::npos)
      << textOf("buy-week-error");
  tap("buy-week-retry");
  weekLoaded();
  // A missing loading key would fit an error page as well, so the summary itself is awaited.
  t_.pumpUntil([&] { return t_.exists(keyed("buy-week-summary")); }, "the retried run");
  EXPECT_EQ(textOf("buy-week-summary"), "1 unique items across 1 lines.");
}

}  // namespace
}  // namespace app
