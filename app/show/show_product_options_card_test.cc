// The options card headless over a stand-in service, held by a page that reads the options again
// when told: its rows, the option editor, delete, the BOM and pasted imports, each write's failure.
#include "app/show/show_product_options_card.h"

#include <gtest/gtest.h>


#include "app/show/show_product_options_card_test_host.h"
#include "app/show/show_test_shots.h"
#include "engine/core/binding.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// A future that has already failed. The card is expected to show the exception's text after "Could
// not save: ".
base::Future<void> failedVoid(const std::string& message) {
  return base::Future<void>::failed(std::make_exception_ptr(std::runtime_error(message)));
}

// Keeps option rows the way the table does: a write without an id adds a row, one with an id
// changes it.
class StubStore : public ShowStorefrontService {
 public:
  // rows plays the table, while upserts keeps the fields as the card sent them. A refused write
  // appears in neither.
  std::vector<Json> rows, upserts;
  std::vector<std::string> deleted;
  std::vector<std::pair<std::int64_t, std::string>> bomImports;
  // Each failure is off while its string is empty. failUpsertAt names the option whose write is
  // refused; the other two hold the message to fail with.
  std::string failUpsertAt, failDelete, failBom;
  // loads counts the reads of the list, which lets a test show that nothing was read again.
  int bomCount = 0, loads = 0, nextId = 100;

  base::Future<std::vector<Json>> listOptionsOrFail(std::string productId) override {
    ++loads;
    EXPECT_EQ(productId, "p1");
    return base::Future<std::vector<Json>>::ready(rows);
  }
  base::Future<void> upsertOption(Json fields) override {
    // Refusing by name lets a paste get its first row in and fail at its second.
    if (!failUpsertAt.empty() && fields.value("name", "") == failUpsertAt)
      return failedVoid(kNoOrganization);
    // Recorded before an id is added, so a test can compare exactly what the card sent.
    upserts.push_back(fields);
    if (!fields.contains("id")) {
      fields["id"] = "o" + std::to_string(nextId++);
      // New rows go in front whatever their sort_order; the stub does no sorting.
      rows.insert(rows.begin(), fields);
    } else {
      // update merges, so a field that was not sent, such as option_code, keeps its value. An id
      // that matches no row changes nothing.
      for (Json& r : rows)
        if (r["id"] == fields["id"]) r.update(fields);
    }
    return base::readyFuture();
  }
  base::Future<void> deleteOption(std::string id) override {
    if (!failDelete.empty()) return failedVoid(failDelete);
    deleted.push_back(id);
    std::erase_if(rows, [&](const Json& r) { return r["id"] == id; });
    return base::readyFuture();
  }
  base::Future<int> importOptionsFromBomOrFail(std::int64_t bomId,
                                               std::string productId) override {
    if (!failBom.empty())
      return base::Future<int>::failed(std::make_exception_ptr(std::runtime_error(failBom)));
    // Recorded even when the count is zero, so the tests can tell an import that found nothing
    // from one that was not asked for.
    bomImports.emplace_back(bomId, productId);
    const int n = bomCount;
    bomCount = 0;  // a second import finds nothing new
    return base::Future<int>::ready(n);
  }
};

// A row with its fields filled in, hidden, and with a sort_order of 9 that differs from its place
// in the list, so a test can see whether an edit keeps the one or sends the other.
const Json kEngine = {{"id", "o1"},           {"name", "6.7L"},        {"option_group", "Engine"},
                      {"price_cents", 450000}, {"sort_order", 9},       {"published", false},
                      {"option_code", "ENG"},  {"default_selected", true}};
// Has neither name, price nor published, to show what the card falls back on for each.
const Json kPlain = {{"id", "o2"}, {"sort_order", 1}};
const Json kShown = {{"id", "o3"}, {"name", "Winch"}, {"price_cents", 0}, {"published", true}};

class ShowProductOptionsCardTest : public ::testing::Test {
 protected:
  // A null bomId stands for a product without a BOM. The app argument lets a caller bring a theme;
  // its home is replaced here in any case. changes_ is not reset.
  void show(Json bomId = nullptr, AppProps app = {}) {
    t_.setWindowSize({1280, 720});
    app.home = make<testing::OptionsCardHost>(&store_, "p1", std::move(bomId), &changes_);
    t_.pumpWidget(App(std::move(app)));
    t_.pumpAndSettle();
  }
  // The stub's futures are ready at once, so settling is enough for a write, the reload and any
  // dialog to finish.
  void tapKey(const std::string& key) {
    t_.tap(find::byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  bool rowShowsIcon(const std::string& id, std::uint32_t codePoint) {
    return t_.exists(
        find::descendant(find::byKey(ValueKey("option-row-" + id)), find::icon(codePoint)));
  }
  // Gives the text the field holds at the moment, found through the EditableText below the keyed
  // widget.
  std::string field(const std::string& key) {
    return t_
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }
  bool checked(const std::string& key) {
    return t_
        .props<ToggleProps>(find::descendant(find::byKey(ValueKey(key)), find::byKind("Toggle")))
        .value.value_or(false);
  }
  // Lets the snack bar go, so the next case reads only its own.
  void clearSnack() {
    // Ten seconds outlast the bar's time on screen.
    t_.pump(std::chrono::seconds(10));
    t_.pumpAndSettle();
  }

  WidgetTester t_;
  StubStore store_;
  int changes_ = 0;
};

TEST_F(ShowProductOptionsCardTest, HeaderEmptyLineAndFromBomOnlyWithABom) {
  struct Case {
    const char* name;
    Json bomId;
    bool fromBom;
  } cases[] = {{"no BOM", nullptr, false}, {"a BOM", 7, true}, {"a BOM id as text", "12", true}};
  // show() runs again over the tree of the case before. The new id still reaches the card, because
  // the host reads widget().bomId in each build.
  for (const Case& c : cases) {
    show(c.bomId);
    for (const char* label : {"Options", "Excel", "Epicor"}) EXPECT_TRUE(shows(label)) << c.name;
    EXPECT_TRUE(t_.exists(find::byKey(ValueKey("options-add")))) << c.name;
    EXPECT_EQ(shows("From BOM"), c.fromBom) << c.name;
    EXPECT_TRUE(shows("No options yet. Each one adds its price to the running total as the "
                      "customer builds."))
        << c.name;
  }
}

TEST_F(ShowProductOptionsCardTest, RowsShowVisibilityNameGroupAndPrice) {
  store_.rows = {kEngine, kPlain, kShown};
  show();
  EXPECT_FALSE(shows("No options yet. Each one adds its price to the running total as the "
                     "customer builds."));
  // The row's icon tells staff whether customers see the option, so each row is checked for the
  // one it should have.
  const std::uint32_t eyeOff = Icons::visibility_off.codePoint, check = 0xe92d;
  EXPECT_TRUE(rowShowsIcon("o1", eyeOff));
  EXPECT_FALSE(rowShowsIcon("o1", check));
  EXPECT_TRUE(rowShowsIcon("o2", check)) << "a missing published counts as shown";
  EXPECT_TRUE(rowShowsIcon("o3", check));
  EXPECT_EQ(t_.props<IconProps>(find::descendant(find::byKey(ValueKey("option-row-o3")),
                                                 find::icon(check)))
                .color,
            Color(0xFF16A34A));
  auto inRow = [&](const std::string& id, const std::string& text) {
    return t_.exists(find::descendant(find::byKey(ValueKey("option-row-" + id)), find::text(text)));
  };
  EXPECT_TRUE(inRow("o1", "6.7L"));
  // 450000 cents become $4,500.00, with the group and a dot in front. Without a group the dot goes
  // as well, as the bare $0.00 of o2 shows.
  EXPECT_TRUE(inRow("o1", "Engine \u00b7 $4,500.00"));
  EXPECT_TRUE(inRow("o2", "Option"));
  EXPECT_TRUE(inRow("o2", "$0.00"));
  // In the order the service answers.
  const auto top = [&](const char* id) {
    return laidOutRect(t_.findOne(find::byKey(ValueKey(std::string("option-row-") + id))))->top;
  };
  // The card does not sort: o1 has a sort_order of 9 and o3 has none, so sorting with a missing
  // one as 0 would put o3 first.
  EXPECT_LT(top("o1"), top("o3"));
}

TEST_F(ShowProductOptionsCardTest, TheEditorCreatesAndEditsOptions) {
  store_.rows = {kEngine, kPlain, kShown};
  show();

  tapKey("options-add");
  EXPECT_TRUE(shows("New option"));
  EXPECT_TRUE(shows("Options sharing a group are mutually exclusive."));
  EXPECT_TRUE(checked("option-visible")) << "a new option starts visible";
  EXPECT_FALSE(checked("option-default"));
  // The spaces around the name are typed on purpose; the write below has it trimmed.
  t_.enterText(find::byKey(ValueKey("option-name")), "  Light bar ");
  t_.enterText(find::byKey(ValueKey("option-price")), "19.99");
  tapKey("option-default");
  tapKey("option-save");
  ASSERT_EQ(store_.upserts.size(), 1u);
  // The whole object is compared, so an extra field would fail too. There is no id, which makes it
  // an add; the blank group and description go out as null, and 19.99 as 1999 cents.
  EXPECT_EQ(store_.upserts[0],
            (Json{{"machine_id", "p1"}, {"name", "Light bar"}, {"option_group", nullptr},
                  {"description", nullptr}, {"price_cents", 1999}, {"default_selected", true},
                  {"published", true}, {"sort_order", 3}}))
      << "a new option goes after the three listed";
  EXPECT_EQ(changes_, 1);
  EXPECT_TRUE(shows("Light bar")) << "the list reloaded";

  tapKey("option-row-o1");
  EXPECT_TRUE(shows("Edit option"));
  EXPECT_EQ(field("option-name"), "6.7L");
  EXPECT_EQ(field("option-group"), "Engine");
  // The editor fills in a plain 4500.00 without currency sign or thousands comma, a form its own
  // check accepts; "$4,500.00" is refused below.
  EXPECT_EQ(field("option-price"), "4500.00");
  EXPECT_TRUE(checked("option-default"));
  EXPECT_FALSE(checked("option-visible"));
  // A price that reads as no number is refused in the dialog rather than saved as 0, and so is a
  // blank name; what was typed stays.
  tapKey("option-visible");
  // The last value begins with a valid price, so a reader that stopped at the first odd character
  // would take it as 4500.00.
  for (const char* typed : {"abc", "$4,500.00", "4500.00.1"}) {
    t_.enterText(find::byKey(ValueKey("option-price")), typed);
    tapKey("option-save");
    EXPECT_TRUE(shows("Enter a price like 1250.50.")) << typed;
    EXPECT_EQ(field("option-price"), typed);
  }
  // The price is still the bad one from the loop, and the blank name gets its message all the
  // same.
  t_.enterText(find::byKey(ValueKey("option-name")), "  ");
  tapKey("option-save");
  EXPECT_TRUE(shows("Enter a name."));
  EXPECT_EQ(store_.upserts.size(), 1u);
  t_.enterText(find::byKey(ValueKey("option-name")), "6.7L");
  t_.enterText(find::byKey(ValueKey("option-price")), "");
  tapKey("option-save");
  ASSERT_EQ(store_.upserts.size(), 2u);
  const Json edited = store_.upserts[1];
  // The id makes this write a change to o1 and not a second option.
  EXPECT_EQ(edited["id"], "o1");
  EXPECT_EQ(edited["sort_order"], 9) << "an edit keeps its place";
  EXPECT_EQ(edited["price_cents"], 0) << "a blank price is 0";
  EXPECT_EQ(edited["published"], true);
  // The editor has no say over the part number, so it leaves the field out and the stored one
  // survives.
  EXPECT_FALSE(edited.contains("option_code"));
  EXPECT_EQ(changes_, 2);

  // A blank name, Cancel and closing by the barrier write nothing.
  const int loads = store_.loads;
  tapKey("options-add");
  t_.enterText(find::byKey(ValueKey("option-name")), "   ");
  tapKey("option-save");
  // The refused save left the dialog open, so it has to be closed before the next one is opened.
  tapKey("option-cancel");
  tapKey("options-add");
  t_.enterText(find::byKey(ValueKey("option-name")), "Ramp");
  tapKey("option-cancel");
  tapKey("options-add");
  t_.enterText(find::byKey(ValueKey("option-name")), "Ramp");
  t_.tapBarrier();
  t_.pumpAndSettle();
  EXPECT_EQ(store_.upserts.size(), 2u);
  // Compared with the count taken before the three dialogs: closing one without saving does not
  // read the list again either.
  EXPECT_EQ(store_.loads, loads);
  EXPECT_EQ(t_.snackBarText(), "");
}

TEST_F(ShowProductOptionsCardTest, DeleteAsksNothingAndReloads) {
  store_.rows = {kEngine, kShown};
  show();
  tapKey("option-delete-o1");
  EXPECT_FALSE(shows("Edit option")) << "the delete button does not open its row";
  // The single tap has already deleted the row, with no question in between.
  EXPECT_EQ(store_.deleted, std::vector<std::string>{"o1"});
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("option-row-o1"))));
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("option-row-o3"))));
  EXPECT_EQ(changes_, 1);
}

TEST_F(ShowProductOptionsCardTest, ImportFromBomReportsTheCountThenNothingNew) {
  // The stub hands out this count once and then zero, which gives the second tap its "nothing
  // new".
  store_.bomCount = 2;
  show(Json(41));
  tapKey("options-from-bom");
  EXPECT_EQ(t_.snackBarText(),
            "Imported 2 option(s) as drafts. Add prices before publishing.");
  ASSERT_EQ(store_.bomImports.size(), 1u);
  // The id arrives as a number together with the product it is for.
  EXPECT_EQ(store_.bomImports[0], (std::pair<std::int64_t, std::string>{41, "p1"}));
  EXPECT_EQ(changes_, 1);
  clearSnack();
  tapKey("options-from-bom");
  EXPECT_EQ(t_.snackBarText(), "No new optional BOM lines to import.");

  // Stored as something that is no whole number: nothing is asked of the backend.
  show(Json("B-7"));
  // Clears the message of the import before, which would otherwise still be up when the next tap
  // is judged.
  clearSnack();
  tapKey("options-from-bom");
  EXPECT_EQ(t_.snackBarText(), "Link this product to a BOM in Make first.");
  // Two is the count from the taps above, so this third tap did not reach the service.
  EXPECT_EQ(store_.bomImports.size(), 2u);
}

TEST_F(ShowProductOptionsCardTest, PastingTheSampleImportsTwoOptions) {
  // The two rows have sort orders 9 and 1, yet the pasted ones get 2 and 3: numbering goes by how
  // many are listed, not by the highest value.
  store_.rows = {kEngine, kPlain};
  show();
  tapKey("options-excel");
  EXPECT_TRUE(shows("Paste from Excel"));
  EXPECT_TRUE(shows("group, customer name, list price, description, part number"));
  // Three lines but two options: the first line names the columns and is not imported.
  EXPECT_EQ(field("options-paste-text"), "group,name,price,description,part number\n"
                                         "Cab,Crew cab,0,Four full doors,\n"
                                         "Engine,6.7L,4500,Higher output,\n");
  tapKey("options-paste-go");
  // Unlike the editor, a paste sends no default_selected. The empty last column becomes a null
  // option_code, and 4500 becomes 450000 cents.
  const std::vector<Json> want = {
      {{"machine_id", "p1"}, {"name", "Crew cab"}, {"option_group", "Cab"},
       {"description", "Four full doors"}, {"option_code", nullptr}, {"price_cents", 0},
       {"published", true}, {"sort_order", 2}},
      {{"machine_id", "p1"}, {"name", "6.7L"}, {"option_group", "Engine"},
       {"description", "Higher output"}, {"option_code", nullptr}, {"price_cents", 450000},
       {"published", true}, {"sort_order", 3}}};
  EXPECT_EQ(store_.upserts, want);
  EXPECT_EQ(t_.snackBarText(), "Imported 2 options.");
  EXPECT_TRUE(shows("Crew cab"));
  // Reported once after both rows, not once for each.
  EXPECT_EQ(changes_, 1);

  // Nothing to read and Cancel: no write, no message.
  clearSnack();
  const int loads = store_.loads;
  tapKey("options-excel");
  // Lines of nothing but spaces count as no rows.
  t_.enterText(find::byKey(ValueKey("options-paste-text")), "\n  \n");
  tapKey("options-paste-go");
  tapKey("options-excel");
  t_.tap(find::text("Cancel"));
  t_.pumpAndSettle();
  EXPECT_EQ(store_.upserts.size(), 2u);
  EXPECT_EQ(store_.loads, loads);
  EXPECT_EQ(t_.snackBarText(), "");
}

TEST_F(ShowProductOptionsCardTest, EveryFailedWriteSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(StubStore&)> arrange;
    std::function<void(WidgetTester&)> act;
    const char* message;
    // upserts is how many writes the store took, changes how often the card reported one. They
    // differ from zero only where a paste got its first row in before failing.
    std::size_t upserts;
    int changes;
  };
  auto tap = [](WidgetTester& t, const char* key) {
    t.tap(find::byKey(ValueKey(key)));
    t.pumpAndSettle();
  };
  const std::vector<Case> cases = {
      {"editor save refused", [](StubStore& s) { s.failUpsertAt = "Winch"; },
       [&](WidgetTester& t) {
         tap(t, "options-add");
         t.enterText(find::byKey(ValueKey("option-name")), "Winch");
         tap(t, "option-save");
       },
       "Could not save: No organization selected", 0, 0},
      {"editor price too large", [](StubStore&) {},
       [&](WidgetTester& t) {
         tap(t, "options-add");
         t.enterText(find::byKey(ValueKey("option-name")), "Winch");
         // Twenty digits, about 10^20, while a signed 64-bit integer ends near 9.2 * 10^18, even
         // before the step to cents. It is still written like a price, so it passes the check for
         // form and fails with a message of its own.
         t.enterText(find::byKey(ValueKey("option-price")), "99999999999999999999");
         tap(t, "option-save");
       },
       "Could not save: The price 99999999999999999999 is too large", 0, 0},
      {"delete", [](StubStore& s) { s.failDelete = "permission denied"; },
       [&](WidgetTester& t) { tap(t, "option-delete-o1"); },
       "Could not save: permission denied", 0, 0},
      {"BOM import", [](StubStore& s) { s.failBom = "backend away"; },
       [&](WidgetTester& t) { tap(t, "options-from-bom"); }, "Could not save: backend away", 0, 0},
      {"pasted import at its second row", [](StubStore& s) { s.failUpsertAt = "6.7L"; },
       [&](WidgetTester& t) {
         // Crew cab is stored before 6.7L is refused. That one row is real, so the message says
         // how far the paste got and the change is reported for the list to be read again.
         tap(t, "options-excel");
         tap(t, "options-paste-go");
       },
       "Could not save: No organization selected (imported 1 of 2 options)", 1, 1},
      {"pasted price too large", [](StubStore&) {},
       [&](WidgetTester& t) {
         tap(t, "options-excel");
         // No heading line this time, and the total is still 2: the first line is left out only
         // when it holds column names. Three columns are enough for a row.
         t.enterText(find::byKey(ValueKey("options-paste-text")),
                     "Cab,Wide,0\nCab,Huge,99999999999999999999\n");
         tap(t, "options-paste-go");
       },
       "Could not save: The price 99999999999999999999 of Huge is too large (imported 1 of 2 "
       "options)",
       1, 1},
  };
  for (const Case& c : cases) {
    // Assigned in place, so the address passed to the host by show() stays the same.
    store_ = StubStore();
    store_.rows = {kEngine};
    changes_ = 0;
    c.arrange(store_);
    // A BOM id is given in each case, since the import button is not there without one.
    show(Json(5));
    c.act(t_);
    EXPECT_EQ(t_.snackBarText(), c.message) << c.name;
    EXPECT_EQ(store_.upserts.size(), c.upserts) << c.name;
    EXPECT_EQ(changes_, c.changes) << c.name << ": only a write that went through counts";
    EXPECT_TRUE(t_.exists(find::byKey(ValueKey("option-row-o1")))) << c.name << ": list kept";
    // Removes the host together with any dialog left open, so the next show() makes a new one
    // whose initState reads the fresh store.
    t_.pumpWidget(SizedBox({}));
    clearSnack();
  }
}

TEST_F(ShowProductOptionsCardTest, EpicorOpensTheCatalogSources) {
  // The card leaves by navigating, so it needs a router around it. The second route is a bare text
  // page; finding its text shows that the tap arrived there.
  auto router = std::make_shared<Router>(RouterConfig{
      .routes = {{"Card", "/card",
                  [this](BuildContext&, const RouterState&) -> Widget {
                    return make<testing::OptionsCardHost>(&store_, "p1", Json(), &changes_);
                  }},
                 {"ShowCatalogSources", "/show-catalog-sources",
                  [](BuildContext&, const RouterState&) -> Widget { return Text("Sources"); }}},
      .initialLocation = "/card"});
  t_.pumpWidget(
      App({.navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }}));
  t_.pumpAndSettle();
  tapKey("options-epicor");
  EXPECT_TRUE(shows("Sources"));
}

TEST_F(ShowProductOptionsCardTest, Shots) {
  store_.rows = {kEngine, kPlain, kShown};
  // Three pictures for each brightness: the list, the editor and the paste dialog. Each dialog is
  // closed before the next step, or it would cover what follows.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    show(Json(3), testing::themedApp(b));
    testing::writeShot(t_, "show-options-card", b);
    tapKey("option-row-o1");
    testing::writeShot(t_, "show-option-editor", b);
    tapKey("option-cancel");
    tapKey("options-excel");
    testing::writeShot(t_, "show-options-paste", b);
    t_.tap(find::text("Cancel"));
    t_.pumpAndSettle();
    // Clears the tree so the second theme starts from a new host.
    t_.pumpWidget(SizedBox({}));
    t_.pumpAndSettle();
  }
}

}  // namespace
}  // namespace app
