// The build order list and the release screen headless on the app's router, their reads and
// writes answered by the test: cards and the empty state, a pull, the BOM from the address, the
// options passed in and their groups, the date pickers' bounds, one release at a time and a
// refused one.
#include "app/manufacturing/build_order_screen.h"

#include <gtest/gtest.h>

#include "app/services/foundation/network_access_service.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/core/keyboard.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Answers the app's network check at once, from an already completed future with a
// default-constructed rule, so the harness never waits on a real backend.
class OpenNetwork : public NetworkAccessBackend {
 public:
  bool canManageOrganization() override { return false; }
  base::Future<CompanyWifiRule> companyWifiRule() override {
    return base::Future<CompanyWifiRule>::ready(CompanyWifiRule{});
  }
};

// Builds an optional BOM line with a fixed quantity of 2 and a code made from its id: option(72,
// "Cab", false, "CAB-XL") has code "C72" and shows up on the release screen as "C72 · Group: Cab ·
// Qty 2.0". Without a number the part number stays empty, which is how the fallback title "Option
// #73" gets exercised.
BomLine option(std::int64_t id, std::optional<std::string> group, bool byDefault,
               std::optional<std::string> number = std::nullopt) {
  return BomLine{.id = id,
                 .partNumber = number,
                 .quantity = 2,
                 .isOptional = true,
                 .optionCode = "C" + std::to_string(id),
                 .optionGroup = group,
                 .defaultIncluded = byDefault};
}

// In-memory answers for the screens and a record of what they asked for. The functions from
// services() capture this object by pointer, so they see later changes to its fields, and the
// object must outlive their installation; Harness removes them in its destructor.
struct Fakes {
  std::vector<BuildOrder> orders;
  // Counts failed reads too, since the counter goes up before the failure is checked.
  int listReads = 0;
  std::exception_ptr listFailure;
  std::vector<AssemblyBom> boms;
  std::map<std::int64_t, std::vector<BomLine>> lines;
  // What one release call passed on. The required date is not kept, so tests cannot assert on it
  // here.
  struct Release {
    std::int64_t bomId;
    double quantity;
    std::optional<std::string> notes;
    std::set<std::int64_t> selected;
    std::optional<base::DateTime> start;
  };
  std::vector<Release> releases;
  // When set, a release stays open until the test completes it, which lets a second tap arrive
  // while the first is still running. A releaseFailure takes precedence over it.
  std::optional<base::Completer<BuildOrder>> pending;
  std::exception_ptr releaseFailure;
  std::vector<BuildOrderScreenServices::DayChoice> choices;
  // The day the fake picker returns; empty acts as a cancelled picker.
  std::optional<base::DateTime> pick;

  BuildOrderScreenServices services() {
    // Starts from the app's own services and then replaces the five functions the screens call.
    BuildOrderScreenServices s = BuildOrderScreenServices::app();
    s.listBuildOrders = [this] {
      ++listReads;
      if (listFailure) return base::Future<std::vector<BuildOrder>>::failed(listFailure);
      return base::Future<std::vector<BuildOrder>>::ready(orders);
    };
    s.listBoms = [this] { return base::Future<std::vector<AssemblyBom>>::ready(boms); };
    // A BOM without an entry yields an empty list, so BOM 8 in the release tests has no options at
    // all.
    s.getLinesForBom = [this](std::int64_t bom) {
      return base::Future<std::vector<BomLine>>::ready(lines[bom]);
    };
    s.releaseBuildOrder = [this](std::int64_t bom, double quantity, base::DateTime,
                                 std::optional<std::string> notes, std::set<std::int64_t> selected,
                                 std::optional<base::DateTime> start) {
      // Recorded before the outcome is decided, so refused and still pending calls are counted as
      // well.
      releases.push_back({bom, quantity, notes, selected, start});
      if (releaseFailure) return base::Future<BuildOrder>::failed(releaseFailure);
      if (pending) return pending->future();
      return base::Future<BuildOrder>::ready(BuildOrder{.id = 77, .bomId = bom, .orderNumber = "BO-77"});
    };
    // Keeps the bounds it was given, then answers without checking the pick against them; the
    // tests compare the bounds themselves.
    s.pickDay = [this](BuildContext&, BuildOrderScreenServices::DayChoice choice) {
      choices.push_back(choice);
      return base::Future<std::optional<base::DateTime>>::ready(pick);
    };
    return s;
  }
};

// Runs the router from "/make" with the network backend and the screen services replaced. Both
// replacements are global, so the destructor takes them back; its body runs before the fakes
// member is destroyed, so no installed function is left pointing at a dead object.
struct Harness : testing::RouterHarness {
  Fakes fakes;
  Harness() : RouterHarness("/make") {
    NetworkAccessService::instance().setBackend(std::make_shared<OpenNetwork>());
    settle();
  }
  ~Harness() {
    BuildOrderScreenServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
  }
  // Installs the fakes before opening the location, because a screen may start reading as soon as
  // it is created. The extra value travels with the navigation, as an alternative to query
  // parameters.
  void show(const std::string& location, base::Json extra = nullptr) {
    BuildOrderScreenServices::setForTesting(fakes.services());
    open(location, std::move(extra));
  }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  // Reads the toggle inside the option's row, since the key sits on the row and not on the toggle.
  bool ticked(std::int64_t line) {
    return t.props<ToggleProps>(descendant(byKey(ValueKey("release-option-" + std::to_string(line))),
                                           byKind("Toggle")))
               .value == true;
  }
};

// Spells a day as the screens do, without a leading zero: month 6, day 30 picks kMonths[5] and
// gives "Jun 30, 2026".
std::string dayText(const base::DateTime& day) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return std::string(kMonths[day.month() - 1]) + " " + std::to_string(day.day()) + ", " +
         std::to_string(day.year());
}

// The whole trimmed text must be a finite number above zero. "2x" fails on its tail, and "inf" and
// "nan" are refused although common number parsers accept them.
TEST(ReleaseQuantity, TakesOnlyNumbersAboveZero) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"0", std::nullopt},  {"-2", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
      {" 2.5 ", 2.5},       {"3", 3.0},           {"2x", std::nullopt},
      // Pasted with a no-break space; a decimal comma is no separator here, whatever the locale.
      {"2.5\u00a0", 2.5},  {"2,5", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"1e2", 100.0}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(releaseQuantity(text), expected) << text;
}

TEST(ToggleOption, OptionsOfOneGroupExcludeEachOther) {
  const std::vector<BomLine> lines = {option(1, "Cab", true), option(2, "Cab", false),
                                      option(3, std::nullopt, false), option(4, "cab", false)};
  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(toggleOption(lines, {1, 3}, lines[1], true), (Ids{3, 2}));
  // A line without a group excludes nothing, so the earlier choice stays.
  EXPECT_EQ(toggleOption(lines, {1}, lines[2], true), (Ids{1, 3}));
  EXPECT_EQ(toggleOption(lines, {1}, lines[3], true), (Ids{1, 4})) << "groups match exactly";
  // Unticking removes that one id and does not tick another line of its group in its place.
  EXPECT_EQ(toggleOption(lines, {1, 3}, lines[0], false), (Ids{3}));
}

TEST(BuildOrderListScreen, CardsShowNumberBomDueDateAndStatusAndAPullReadsAgain) {
  Harness h;
  // The second order has neither a BOM name nor a due date, which drives the fallbacks checked
  // below.
  h.fakes.orders = {
      BuildOrder{.id = 1, .bomId = 9, .orderNumber = "BO-2026-0002", .quantity = 2,
                 .status = "draft", .requiredDate = base::DateTime::local(2026, 6, 30),
                 .bomName = "Dump body"},
      BuildOrder{.id = 2, .bomId = 12, .orderNumber = "BO-2026-0001", .quantity = 1.5,
                 .status = "on_hold"}};
  h.show("/build-orders");
  EXPECT_TRUE(h.shows("Build Orders"));
  EXPECT_TRUE(h.shows("Dump body"));
  EXPECT_TRUE(h.shows("Qty: 2 · Due Jun 30, 2026"));
  EXPECT_TRUE(h.shows("BOM #12"));
  // Matches the full text of the second card: its quantity 1.5 is displayed as the whole number 2,
  // and with no due date nothing follows it.
  EXPECT_TRUE(h.t.exists(text("Qty: 2")));
  EXPECT_EQ(h.t.props<RawTextProps>(byKey(ValueKey("build-order-status-1"))).text, "Draft");
  EXPECT_EQ(h.t.props<RawTextProps>(byKey(ValueKey("build-order-status-1"))).style.color,
            Colors::orange);
  // A status without a label of its own is shown as stored.
  EXPECT_EQ(h.t.props<RawTextProps>(byKey(ValueKey("build-order-status-2"))).text, "on_hold");
  EXPECT_EQ(h.fakes.listReads, 1);

  h.fakes.orders.pop_back();
  BuildOrderScreenServices::setForTesting(h.fakes.services());
  // F5 takes the place of the pull gesture; it must be handled and lead to a second read, in which
  // the removed order is gone.
  EXPECT_EQ(h.t.sendKey(LogicalKey::f5), KeyEventResult::handled);
  h.settle();
  EXPECT_EQ(h.fakes.listReads, 2);
  EXPECT_FALSE(h.shows("BOM #12"));

  h.tapKey("build-order-1");
  EXPECT_EQ(h.stack().back(), "/build-orders/1");
  (void)h.router->pop();
  h.settle();
  EXPECT_EQ(h.fakes.listReads, 2) << "coming back does not read again";
}

// The error view shows a fixed headline plus the exception's own message. Retry reads again, and
// the now empty list leads on to the BOM screen.
TEST(BuildOrderListScreen, AFailedFirstLoadOffersRetryAndNoOrdersLeadToTheBoms) {
  Harness h;
  h.fakes.listFailure = std::make_exception_ptr(std::runtime_error("backend unreachable"));
  h.show("/build-orders");
  EXPECT_TRUE(h.shows("Could not load build orders."));
  EXPECT_TRUE(h.shows("backend unreachable"));
  h.fakes.listFailure = nullptr;
  BuildOrderScreenServices::setForTesting(h.fakes.services());
  h.tapKey("build-orders-retry");
  EXPECT_TRUE(h.shows("No build orders"));
  EXPECT_TRUE(h.shows("Create a BOM first, then release a build order."));
  h.tapKey("build-orders-go-boms");
  EXPECT_EQ(h.stack().back(), "/boms");
}

// BOM 7 covers the kinds of line that matter: two options of group "Cab" with 71 as the default,
// an ungrouped option, and a standard line. BOM 8 has no lines and no assembly number.
struct ReleaseHarness : Harness {
  ReleaseHarness() {
    fakes.boms = {AssemblyBom{.id = 7, .name = "Dump body", .assemblyNumber = "DB-1",
                              .revision = "C", .description = "Steel", .estimatedHours = 12.25},
                  AssemblyBom{.id = 8, .name = "Flatbed"}};
    fakes.lines[7] = {option(71, "Cab", true, "CAB-S"), option(72, "Cab", false, "CAB-XL"),
                      option(73, std::nullopt, false), BomLine{.id = 74, .quantity = 1}};
  }
};

TEST(ReleaseBuildOrderScreen, TheBomFromTheAddressWithItsDefaultOptions) {
  ReleaseHarness h;
  h.show("/build-orders/new?bomId=7");
  EXPECT_TRUE(h.shows("Dump body (DB-1)"));
  // 12.25 hours must round up to 12.3. The value is an exact tie in binary, so formatting that
  // rounds ties to even would give 12.2 and fail here.
  EXPECT_TRUE(h.shows("Steel · Rev C · 12.3h per unit"));
  EXPECT_TRUE(h.shows("CAB-XL"));
  EXPECT_TRUE(h.shows("Option #73"));
  EXPECT_TRUE(h.shows("C72 · Group: Cab · Qty 2.0"));
  EXPECT_FALSE(h.has("release-option-74")) << "standard lines are not options";
  EXPECT_TRUE(h.ticked(71));
  EXPECT_FALSE(h.ticked(72));

  h.tapKey("release-option-72");
  EXPECT_TRUE(h.ticked(72));
  EXPECT_FALSE(h.ticked(71)) << "one option of a group";
  // Option 73 has no group, so ticking it must leave 72 alone.
  h.tapKey("release-option-73");
  EXPECT_TRUE(h.ticked(72));

  // The spaces around the number must not reach the service, which receives 2.5.
  h.t.enterText(byKey(ValueKey("release-quantity")), " 2.5 ");
  h.tapKey("release-submit");
  ASSERT_EQ(h.fakes.releases.size(), 1u);
  EXPECT_EQ(h.fakes.releases[0].bomId, 7);
  EXPECT_EQ(h.fakes.releases[0].quantity, 2.5);
  EXPECT_EQ(h.fakes.releases[0].selected, (std::set<std::int64_t>{72, 73}));
  // Notes left blank are sent as no value and not as an empty string.
  EXPECT_EQ(h.fakes.releases[0].notes, std::nullopt);
  EXPECT_EQ(h.stack().back(), "/build-orders/77");
  // Success replaces the release screen with the new order, so going back cannot return to a form
  // that was already submitted.
  const auto stack = h.stack();
  EXPECT_EQ(std::count(stack.begin(), stack.end(), "/build-orders/new?bomId=7"), 0)
      << "the release screen leaves the stack";
}

// Ids that are not lines of the BOM are dropped: {73, 999} leaves 73 ticked and overrides the
// default 71. If none remain, nothing is ticked, while an empty list counts as not passed and
// brings the defaults back. A blank quantity becomes "1", the BOM id may be a number or a string,
// and an id that is unparsable or not among the listed BOMs selects none.
TEST(ReleaseBuildOrderScreen, PassedOptionsAndQuantityAndBomsThatAreNotThere) {
  const struct {
    const char* name;
    std::string location;
    base::Json extra;
    bool selected;
    std::set<std::int64_t> ticked;
    std::string quantity;
  } cases[] = {
      {"passed ids", "/build-orders/new", {{"bomId", 7}, {"selectedOptionalLineIds", {73, 999}},
                                           {"quantity", 3}},
       true, {73}, "3"},
      {"none remain", "/build-orders/new", {{"bomId", "7"}, {"selectedOptionalLineIds", {999}}},
       true, {}, "1"},
      {"empty list", "/build-orders/new", {{"bomId", 7}, {"selectedOptionalLineIds", base::Json::array()},
                                           {"quantity", "  "}},
       true, {71}, "1"},
      {"inactive BOM", "/build-orders/new?bomId=5", nullptr, false, {}, "1"},
      {"unparsed BOM", "/build-orders/new?bomId=abc", nullptr, false, {}, "1"},
  };
  for (const auto& c : cases) {
    ReleaseHarness h;
    h.show(c.location, c.extra);
    EXPECT_EQ(h.t.exists(text("Dump body (DB-1)")) && h.has("release-bom-facts"), c.selected)
        << c.name;
    // Without a selected BOM there are no option rows, so only rows that exist are compared.
    for (std::int64_t id : {71, 72, 73})
      if (h.has("release-option-" + std::to_string(id)))
        EXPECT_EQ(h.ticked(id), c.ticked.count(id) > 0) << c.name << " " << id;
    EXPECT_EQ(h.field("release-quantity"), c.quantity) << c.name;
  }
}

TEST(ReleaseBuildOrderScreen, DatePickersKeepTheirBounds) {
  ReleaseHarness h;
  h.show("/build-orders/new?bomId=8");
  const base::DateTime now = base::DateTime::now();
  const base::DateTime today = base::DateTime::local(now.year(), now.month(), now.day());
  // January 15 of next year is later than today on whatever date the test runs.
  h.fakes.pick = base::DateTime::local(now.year() + 1, 1, 15);
  h.tapKey("release-required");
  ASSERT_EQ(h.fakes.choices.size(), 1u);
  EXPECT_EQ(dayText(h.fakes.choices[0].first), dayText(today));
  EXPECT_EQ(h.fakes.choices[0].initial.difference(today), std::chrono::hours(24 * 30));
  // Dividing durations yields whole days: the required date may lie up to 1095 days, three times
  // 365, ahead.
  EXPECT_EQ(h.fakes.choices[0].last.difference(today) / std::chrono::hours(24), 1095);
  EXPECT_TRUE(h.shows(dayText(*h.fakes.pick)));

  EXPECT_TRUE(h.shows("Start date (optional)"));
  h.fakes.pick = base::DateTime::local(now.year() + 1, 1, 2);
  h.tapKey("release-start");
  ASSERT_EQ(h.fakes.choices.size(), 2u);
  // The start date may lie up to 30 days back, and its upper bound is the required date picked
  // above.
  EXPECT_EQ(today.difference(h.fakes.choices[1].first) / std::chrono::hours(24), 30);
  EXPECT_EQ(dayText(h.fakes.choices[1].initial), dayText(today));
  EXPECT_EQ(dayText(h.fakes.choices[1].last), dayText(base::DateTime::local(now.year() + 1, 1, 15)));
  EXPECT_TRUE(h.shows("Start: " + dayText(*h.fakes.pick)));
}

TEST(ReleaseBuildOrderScreen, OneReleaseAtATimeAndARefusalKeepsTheForm) {
  ReleaseHarness h;
  h.show("/build-orders/new");
  h.tapKey("release-submit");
  EXPECT_EQ(h.t.snackBarText(), "Select an assembly BOM first.");
  // Lets the message disappear, so a later check cannot pick up this one.
  h.waitOutSnackBar();

  h.show("/build-orders/new?bomId=8");
  // Said under the field, which keeps what was typed.
  for (const char* bad : {"0", "-2", "abc", ""}) {
    h.t.enterText(byKey(ValueKey("release-quantity")), bad);
    h.tapKey("release-submit");
    EXPECT_TRUE(h.shows("Enter a valid quantity.")) << bad;
    EXPECT_EQ(h.field("release-quantity"), bad);
  }
  // None of the rejected quantities got as far as the service.
  EXPECT_TRUE(h.fakes.releases.empty());

  // Holds the next release open, so the second tap below happens while the first is unanswered.
  h.fakes.pending.emplace();
  h.show("/build-orders/new?bomId=8");
  h.t.enterText(byKey(ValueKey("release-quantity")), "2");
  h.t.enterText(byKey(ValueKey("release-notes")), "  rush  ");
  h.tapKey("release-submit");
  h.tapKey("release-submit");
  EXPECT_EQ(h.fakes.releases.size(), 1u) << "the button waits for the first";
  EXPECT_EQ(h.fakes.releases[0].notes, "rush");
  // Failing the held release must show the reason and leave the screen open with its quantity,
  // ready for another try.
  h.fakes.pending->completeError(std::make_exception_ptr(std::runtime_error("Not signed in.")));
  h.settle();
  EXPECT_EQ(h.t.snackBarText(), "Release failed: Not signed in.");
  EXPECT_TRUE(h.shows("Release Build Order"));
  EXPECT_EQ(h.field("release-quantity"), "2");
}

}  // namespace
}  // namespace app
