// The publish parts screen headless over stand-in reads: the selection across searches and
// select-all, listed parts, quotes and their limit, a late older load, publishing and failures.
#include "app/show/show_publish_parts_screen.h"

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "app/show/show_pricing_test_stub.h"
#include "app/show/show_test_shots.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using Ids = std::vector<std::int64_t>;

// An empty description leaves the key out of the row, which differs from a description of blanks.
Json partRow(std::int64_t id, const std::string& number, const std::string& description = "",
             double onHand = 0) {
  Json row = {{"id", id}, {"part_number", number}, {"quantity", onHand}};
  if (!description.empty()) row["description"] = description;
  return row;
}

class ShowPublishPartsScreenTest : public ::testing::Test {
 protected:
  // Without an organization the screen stops before it reads anything. The context belongs to a
  // shared instance, so TearDown resets it for the tests that follow.
  void SetUp() override {
    AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "org"});
  }
  void TearDown() override { AuthService::instance().setOrganizationContext(std::nullopt); }

  // Rows whose part number or description holds the search, as the backend matches it.
  base::Future<std::vector<Json>> read(ShowPartsQuery q) {
    // Recorded before the failure and hold branches, so tests also see queries that fail or are
    // left waiting.
    queries_.push_back(q);
    if (!failRead_.empty())
      return base::Future<std::vector<Json>>::failed(
          std::make_exception_ptr(std::runtime_error(failRead_)));
    // A held read stays open until the test completes it, which lets a test answer reads in a
    // different order from the one they were asked in.
    if (hold_) {
      held_.emplace_back();
      return held_.back().future();
    }
    std::vector<Json> out;
    for (const Json& r : rows_) {
      // The bar between the two texts keeps a search from matching across the end of the number
      // and the start of the description. An empty search matches every row, and the part type is
      // not applied.
      const std::string text =
          r["part_number"].get<std::string>() + "|" + r.value("description", "");
      if (text.find(q.search) != std::string::npos) out.push_back(r);
    }
    return base::Future<std::vector<Json>>::ready(out);
  }
  void show(Size size = {900, 1400}) {
    t_.setWindowSize(size);
    t_.pumpWidget(App({.home = make<ShowPublishPartsScreen>(
                           &service_, [this](ShowPartsQuery q) { return read(std::move(q)); })}));
    t_.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    t_.tap(find::byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  void pickPart(std::int64_t id) { tapKey("publish-row-" + std::to_string(id)); }
  // The first pump lasts as long as the screen's search pause, so the load starts; settling then
  // lets it finish. A longer pause in the screen needs a longer pump here.
  void search(const std::string& text) {
    t_.enterText(find::byKey(ValueKey("publish-search")), text);
    t_.pump(std::chrono::milliseconds(350));
    t_.pumpAndSettle();
  }
  // Reads the shown text by key, so a test can tell the price of one row from the same amount in
  // another.
  std::string price(std::int64_t id) {
    return t_.props<RawTextProps>(find::byKey(ValueKey("publish-price-" + std::to_string(id))))
        .text;
  }
  bool ticked(std::int64_t id) {
    return t_
        .props<ToggleProps>(find::descendant(
            find::byKey(ValueKey("publish-row-" + std::to_string(id))), find::byKind("Toggle")))
        .value.value_or(false);
  }
  // The markup is fixed at 35, which is the figure the expected explanation text contains.
  void quote(std::int64_t id, std::int64_t cents, std::string basis = "markup") {
    service_.quotes[id] = {.priceCents = cents, .markupPercent = 35, .basis = std::move(basis)};
  }

  WidgetTester t_;
  testing::StubPricing service_;
  std::vector<Json> rows_;
  std::vector<ShowPartsQuery> queries_;
  std::string failRead_;
  bool hold_ = false;
  // A deque leaves earlier completers in place when another is added.
  std::deque<base::Completer<std::vector<Json>>> held_;
};

TEST_F(ShowPublishPartsScreenTest, TheSelectionLastsAcrossSearches) {
  // Ids 1 and 2 match "A-", and 3 to 7 match "B-", which gives two and five rows.
  for (int i = 1; i <= 7; ++i)
    rows_.push_back(partRow(i, (i <= 2 ? "A-" : "B-") + std::to_string(i)));
  show();
  pickPart(2);
  pickPart(1);
  search("B-");
  EXPECT_EQ(queries_.back().search, "B-");
  EXPECT_TRUE(t_.exists(find::text("Add 2 to the store")));
  // Five visible: tapping takes exactly those, dropping the two picked before.
  tapKey("publish-select-all");
  EXPECT_TRUE(t_.exists(find::text("Add 5 to the store")));
  EXPECT_TRUE(t_.exists(find::text("Clear selection")));
  search("A-");
  // Five ids are still selected and two rows are visible, and 5 is not less than 2, so the button
  // offers to clear.
  EXPECT_TRUE(t_.exists(find::text("Clear selection"))) << "the count takes every selected id";
  search("B-");
  // Five selected against five visible clears the selection, so the add button goes away.
  tapKey("publish-select-all");
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("publish-add"))));
  EXPECT_TRUE(t_.exists(find::text("Select all 5")));
  search("");
  pickPart(2);
  pickPart(1);
  search("B-");
  tapKey("publish-add");
  // The ids arrive as 2, 1, the order of picking and not of the list, although neither part is
  // visible under the last search.
  EXPECT_EQ(service_.published, (std::vector<Ids>{{2, 1}}));
}

TEST_F(ShowPublishPartsScreenTest, ListedPartsAndPrices) {
  // The quantity 12.6 tests rounding to 13, and the blank description of part 4 tests falling back
  // to its number.
  rows_ = {partRow(1, "P-1", "Brass elbow", 12.6), partRow(2, "P-2"), partRow(3, "P-3"),
           partRow(4, "P-4", " ")};
  service_.listed = {3};
  service_.types = {"fitting"};
  quote(1, 123450);
  service_.quotes[1].ruleName = "Fittings";
  quote(2, 0);
  quote(4, 1999, "catalog");
  show();
  // Listed parts are hidden from the start, so row 3 is missing until the chip is tapped.
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("publish-row-3"))));
  EXPECT_EQ(price(1), "$1234.50");
  EXPECT_EQ(price(2), "Needs a price");
  EXPECT_EQ(price(4), "$19.99");
  EXPECT_TRUE(t_.exists(find::text("Brass elbow")));
  EXPECT_TRUE(t_.exists(find::text("P-1 \u00b7 13 on hand")));
  EXPECT_TRUE(t_.exists(find::text("Fittings \u2014 cost plus 35%")));
  EXPECT_TRUE(t_.exists(find::text("No cost or catalog price \u2014 it will come in as a draft.")));
  EXPECT_TRUE(t_.exists(find::text("Catalog price on the part")));
  EXPECT_EQ(t_.count(find::text("P-4")), 1u) << "a blank description titles the row by number";
  EXPECT_TRUE(t_.exists(find::text("Select all 3")));
  tapKey("publish-hide-listed");
  EXPECT_EQ(price(3), "Already listed");
  EXPECT_FALSE(ticked(3));
  EXPECT_FALSE(t_.props<ToggleProps>(find::descendant(find::byKey(ValueKey("publish-row-3")),
                                                      find::byKind("Toggle")))
                   .enabled)
      << "a listed part cannot be picked";
  // Still 3 with four rows on view, because the listed one cannot be selected.
  EXPECT_TRUE(t_.exists(find::text("Select all 3")));
}

TEST_F(ShowPublishPartsScreenTest, OnlyTheFirstSixtyGetQuotes) {
  for (int i = 1; i <= 70; ++i) {
    rows_.push_back(partRow(i, "P-" + std::to_string(i)));
    quote(i, 1000 + i);
  }
  // Tall enough for the whole list: 70 rows of 72 and the padding of 88 make 5128, so rows 61 to
  // 70 exist and can be checked.
  show({900, 5600});
  EXPECT_EQ(service_.quoted.size(), 60u);
  // Part 60 was quoted at 1000 + 60 cents.
  EXPECT_EQ(price(60), "$10.60");
  EXPECT_EQ(price(61), "\u2026");
  EXPECT_EQ(price(70), "\u2026");
}

TEST_F(ShowPublishPartsScreenTest, OnlyTheLatestLoadShowsAndQuotes) {
  rows_ = {partRow(1, "A-1"), partRow(2, "A-2"), partRow(3, "B-3")};
  service_.holdQuotes = true;
  show();
  // Quotes are asked for one after another, so the first one held back keeps parts 2 and 3 from
  // being asked about.
  ASSERT_EQ(service_.heldQuotes.size(), 1u);
  hold_ = true;
  search("A");
  search("B");
  ASSERT_EQ(held_.size(), 2u);
  // The newer read is answered first and the older one after it. The late answer belongs to an
  // overtaken load and must not replace row 3.
  held_[1].complete(std::vector<Json>{partRow(3, "B-3")});
  t_.pumpAndSettle();
  held_[0].complete(std::vector<Json>{partRow(1, "A-1"), partRow(2, "A-2")});
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("publish-row-3"))));
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("publish-row-1"))));
  // The first load's pass stops at its waiting quote; the latest load quotes its own part.
  service_.heldQuotes[0].complete(std::optional<ShowPriceQuote>(ShowPriceQuote{.priceCents = 5}));
  t_.pumpAndSettle();
  // Part 2 is missing: the first pass sees that it was overtaken when its quote arrives, and ends
  // before going on.
  EXPECT_EQ(service_.quoted, (Ids{1, 3}));
}

TEST_F(ShowPublishPartsScreenTest, PublishingSummarisesAndReloads) {
  rows_ = {partRow(1, "P-1"), partRow(2, "P-2"), partRow(3, "P-3")};
  for (int i = 1; i <= 3; ++i) quote(i, 500);
  show();
  tapKey("publish-select-all");
  service_.failPublish = "backend away";
  tapKey("publish-add");
  EXPECT_EQ(t_.snackBarText(), "Could not add to the store: backend away");
  // The failed publish has kept the three picked parts, so the next tap can send them again.
  EXPECT_TRUE(t_.exists(find::text("Add 3 to the store")));
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  service_.failPublish.clear();
  service_.publishResult = {.created = 3};
  tapKey("publish-add");
  EXPECT_EQ(t_.snackBarText(), "3 added");
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("publish-add"))));
  // This text needs candidates that are all listed, so it shows that the screen reloaded after
  // publishing.
  EXPECT_TRUE(t_.exists(find::text("Every matching part is already in the store.")));
  tapKey("publish-hide-listed");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(price(i), "Already listed");
}

TEST_F(ShowPublishPartsScreenTest, NoOrganizationAndAFailedLoad) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  show();
  EXPECT_TRUE(t_.exists(find::text("No parts match this search.")));
  // The load ended before its first read of parts, and the screen showed the message for no
  // matches instead of an error.
  EXPECT_TRUE(queries_.empty());
  AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "org"});
  failRead_ = "offline";
  search("x");
  EXPECT_TRUE(t_.exists(find::textContaining("offline")));
  failRead_.clear();
  rows_ = {partRow(1, "x")};
  // Retry loads again with the text still in the box, so the new row has to contain "x".
  tapKey("publish-retry");
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("publish-row-1"))));
}

// Has no expectations of its own; it renders the list in light and dark and passes the result to
// writeShot.
TEST_F(ShowPublishPartsScreenTest, PicturesOfTheList) {
  rows_ = {partRow(1, "FT-1042", "Brass elbow 1/2\"", 40),
           partRow(2, "HS-220", "Hydraulic hose", 12), partRow(3, "BR-9", "", 3)};
  service_.types = {"fitting", "hose"};
  quote(1, 1999);
  quote(2, 0);
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    AppProps app = testing::themedApp(b);
    app.home = make<ShowPublishPartsScreen>(
        &service_, [this](ShowPartsQuery q) { return read(std::move(q)); });
    t_.setWindowSize({900, 760});
    t_.pumpWidget(App(std::move(app)));
    t_.pumpAndSettle();
    pickPart(1);
    testing::writeShot(t_, "show-publish-parts", b);
  }
}

}  // namespace
}  // namespace app
