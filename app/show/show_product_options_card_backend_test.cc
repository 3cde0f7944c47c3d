// The options card over the local backend: the BOM import and the sample paste write the rows
// the editor shows, an edit and a delete reach the table, odd text comes back exactly, a failing
// backend is reported on every write, and on the product editor no option change undoes typing.
#include <gtest/gtest.h>

#include <string>

#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/show/show_product_options_card_test_host.h"
#include "app/show/show_product_editor_screen.h"
#include "app/show/show_storefront_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;

// Every test starts with its own product, linked to a BOM of two optional lines. The steps go
// through the widget tree and the results are read back with SQL, so a write is checked both on
// screen and in the table.
class ShowOptionsCardBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  ShowOptionsCardBackendTest() : ProxiedOwnerBackendTest({.tag = "options-card"}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skip or fatal failure inside the base set-up only returns from that function, so it is
    // asked for here before the statements below run against a backend that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    bom_ = value(
        "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'Cab BOM') "
        "returning id::text",
        {org_});
    // Both lines are optional and carry a code but no name. The import makes one option of each
    // and the code shows up as its name, which is why the tests look for WINCH and LIGHTS.
    for (const char* code : {"WINCH", "LIGHTS"})
      sql("insert into public.assembly_bom_lines (organization_id, bom_id, quantity, "
          "is_optional, option_code, default_included) values ($1::uuid, $2::bigint, 1, true, "
          "$3, false)",
          {org_, bom_, code});
    // The slug ends in ten random hex characters, so products left by other tests or runs do not
    // share it.
    product_ = wait(ShowStorefrontService::instance().insertProduct(
        {{"organization_id", org_},
         {"name", "Crew Cab"},
         {"slug", "crew-cab-" + value("select substr(md5(random()::text), 1, 10)")},
         {"product_kind", "machine"},
         {"published", false}}));
    // This link is what makes the product editor offer the BOM import; the last test clears it
    // again and expects the button gone.
    sql("update public.show_machines set assembly_bom_id = $2::bigint where id = $1::uuid",
        {product_, bom_});
  }

  void show() {
    t_.setWindowSize({900, 1400});
    // The id came from SQL as text and goes to the card as a JSON number. The host gets the
    // address of the counter, so the fixture can read the count after the widgets did their work.
    t_.pumpWidget(App({.home = make<testing::OptionsCardHost>(
                           &ShowStorefrontService::instance(), product_, Json(std::stoll(bom_)),
                           &changes_)}));
    // The heading is there before any option is read, so a test that needs a row waits for it with
    // waitFor.
    t_.pumpUntil([&] { return t_.exists(find::text("Options")); }, "the card");
  }
  void tapKey(const std::string& key) {
    // The card scrolls inside its page, and a tap needs its target within the window. Nothing
    // settles here: callers pump or wait for the effect they expect.
    t_.ensureVisible(find::byKey(ValueKey(key)));
    t_.tap(find::byKey(ValueKey(key)));
  }
  // The message shown, once it holds `text`; then lets it go.
  std::string waitForSnack(const std::string& text) {
    t_.pumpUntil([&] { return t_.snackBarText().find(text) != std::string::npos; },
                 "the message " + text);
    // Copied before the clock moves on, since the bar is meant to be gone afterwards.
    const std::string shown = t_.snackBarText();
    // Ten seconds let the bar time out. Without that, the next wait for the same text, such as the
    // repeated "Could not save: ", could be met by the old message.
    t_.pump(std::chrono::seconds(10));
    t_.pumpAndSettle();
    return shown;
  }
  void waitFor(const std::string& text) {
    t_.pumpUntil([&] { return t_.exists(find::text(text)); }, text + " listed");
  }
  // Numbers and booleans are cast to text, so the expected rows are written as strings. The order
  // by sort_order and then name gives each row a fixed index.
  Json options() {
    return sql(
        "select name, option_group as grp, description, option_code as code, "
        "price_cents::text as cents, published::text as pub, sort_order::text as sort, "
        "(bom_line_id is not null)::text as from_bom from public.show_machine_options where "
        "machine_id = $1::uuid order by sort_order, name",
        {product_});
  }

  WidgetTester t_;
  std::string bom_, product_;
  // Raised by the host each time the card reports a change.
  int changes_ = 0;
};

// One long sequence in which each step builds on the rows of the step before, so the order of the
// steps matters.
TEST_F(ShowOptionsCardBackendTest, ImportsEditsAndDeletesReachTheTable) {
  show();
  EXPECT_TRUE(t_.exists(find::textContaining("No options yet.")));

  tapKey("options-from-bom");
  waitForSnack("Imported 2 option(s) as drafts. Add prices before publishing.");
  // The list has to be read again before the paste, because pasted options are numbered on from
  // the count of those listed: two here, hence the sort values 2 and 3 below.
  waitFor("LIGHTS");
  tapKey("options-from-bom");
  // Both lines already have their option, so the second import adds nothing and says so.
  waitForSnack("No new optional BOM lines to import.");

  tapKey("options-excel");
  t_.pumpAndSettle();
  // Nothing is typed: the dialog opens with a sample of two options, and that text is imported.
  tapKey("options-paste-go");
  waitForSnack("Imported 2 options.");
  waitFor("Crew cab");
  const Json rows = options();
  ASSERT_EQ(rows.size(), 4u);
  // Rows 0 and 1 are the BOM lines. The sample leaves the part number empty, which is stored as
  // null and not as empty text.
  EXPECT_EQ(rows[2], (Json{{"name", "Crew cab"}, {"grp", "Cab"}, {"description", "Four full doors"},
                           {"code", nullptr}, {"cents", "0"}, {"pub", "true"}, {"sort", "2"},
                           {"from_bom", "false"}}));
  EXPECT_EQ(rows[3], (Json{{"name", "6.7L"}, {"grp", "Engine"}, {"description", "Higher output"},
                           {"code", nullptr}, {"cents", "450000"}, {"pub", "true"}, {"sort", "3"},
                           {"from_bom", "false"}}));
  EXPECT_EQ(rows[0]["pub"], "false") << "BOM lines come in hidden";

  // An edit keeps the BOM line and code it does not send; odd text comes back exactly.
  const std::string odd = "Say \"hi\" <b>" + std::string(500, 'x') + " \xF0\x9F\x9A\x9A";
  // The keys of a row and its delete button end in the row's id, so the id is looked up by name
  // before the name is changed.
  const std::string winch = value(
      "select id::text from public.show_machine_options where machine_id = $1::uuid and name = "
      "'WINCH'",
      {product_});
  tapKey("option-row-" + winch);
  t_.pumpAndSettle();
  // Quotes, angle brackets, a run of 500 letters and a four-byte UTF-8 character, 517 bytes in
  // all, have to pass through the request, the table and the list unchanged.
  t_.enterText(find::byKey(ValueKey("option-name")), odd);
  t_.enterText(find::byKey(ValueKey("option-description")), odd);
  // A price that catches rounding: 19.99 times 100 in a double is a little under 1999, so cutting
  // off the fraction would store 1998.
  t_.enterText(find::byKey(ValueKey("option-price")), "19.99");
  tapKey("option-save");
  // The new name in the list shows that the save went through and the options were read again;
  // only then is the table worth reading.
  t_.pumpUntil([&] { return t_.exists(find::text(odd)); }, "the edited option listed");
  const Json edited = sql(
      "select name, description, price_cents::text as cents, option_code as code, "
      "(bom_line_id is not null)::text as from_bom from public.show_machine_options where id = "
      "$1::uuid",
      {winch});
  EXPECT_EQ(edited[0], (Json{{"name", odd}, {"description", odd}, {"cents", "1999"},
                             {"code", "WINCH"}, {"from_bom", "true"}}));

  tapKey("option-delete-" + winch);
  t_.pumpUntil([&] { return !t_.exists(find::text(odd)); }, "the deleted option gone");
  // LIGHTS and the two pasted options remain.
  EXPECT_EQ(options().size(), 3u);
  // Two BOM imports, one paste, one edit and one delete. The import that found nothing new is
  // reported too, and the paste counts once for its two rows.
  EXPECT_EQ(changes_, 5);
}

TEST_F(ShowOptionsCardBackendTest, AFailingBackendIsReportedOnEveryWrite) {
  sql("insert into public.show_machine_options (organization_id, machine_id, name, sort_order) "
      "values ($1::uuid, $2::uuid, 'Kept', 0)",
      {org_, product_});
  show();
  waitFor("Kept");
  const std::string kept = value(
      "select id::text from public.show_machine_options where machine_id = $1::uuid", {product_});
  // Set only after the first list has loaded, so the card has a row to delete. Requests whose
  // target names the options table get a 503 from the proxy; for the rest it returns nullopt and
  // gives no answer of its own.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.target.find("show_machine_options") != std::string::npos)
      return testing::ProxyAnswer{503, R"({"message":"backend away"})"};
    return std::nullopt;
  };
  struct Case {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"editor save",
       [&] {
         tapKey("options-add");
         t_.pumpAndSettle();
         t_.enterText(find::byKey(ValueKey("option-name")), "Winch");
         tapKey("option-save");
       }},
      {"delete", [&] { tapKey("option-delete-" + kept); }},
      {"BOM import", [&] { tapKey("options-from-bom"); }},
      {"pasted import",
       [&] {
         tapKey("options-excel");
         t_.pumpAndSettle();
         tapKey("options-paste-go");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    const std::string shown = waitForSnack("Could not save: ");
    // rfind from position 0 tests for a prefix; waitForSnack has only shown that the text occurs
    // somewhere. The next check wants the backend's own words in the message.
    EXPECT_EQ(shown.rfind("Could not save: ", 0), 0u) << shown;
    EXPECT_NE(shown.find("backend away"), std::string::npos) << shown;
  }
  // A failed write is not reported as a change, so the host does not read the list again and the
  // row stays on screen.
  EXPECT_EQ(changes_, 0);
  proxy_->intercept = nullptr;
  // Still the one row put in by SQL: the delete did not remove it, and neither the editor nor the
  // two imports added any.
  EXPECT_EQ(options().size(), 1u);
  EXPECT_TRUE(t_.exists(find::text("Kept")));
}

// Uses the whole editor screen in place of the small host, since the risk lies there: reading the
// options again must not fill the form from the saved product.
TEST_F(ShowOptionsCardBackendTest, OnTheProductEditorOptionChangesKeepTheTypedForm) {
  t_.setWindowSize({900, 2800});
  t_.pumpWidget(App({.home = make<ShowProductEditorScreen>(product_)}));
  // The import button depends on the product's BOM, so its arrival also shows that the product has
  // been loaded.
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("options-from-bom"))); },
               "the page with its BOM's import");
  // Reads what the field holds now, which is not what the table holds.
  auto name = [&] {
    return t_
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey("product-name")), find::byKind("EditableText")))
        .text;
  };
  // Neither this name nor the switch below is saved at any point in the test.
  t_.enterText(find::byKey(ValueKey("product-name")), "Typed, not saved");
  tapKey("product-published");
  t_.pump();

  // An add, a BOM import and a delete follow, so each way of changing the list has had its chance
  // to disturb the form before the checks.
  tapKey("options-add");
  t_.pumpAndSettle();
  t_.enterText(find::byKey(ValueKey("option-name")), "Light bar");
  tapKey("option-save");
  waitFor("Light bar");
  tapKey("options-from-bom");
  waitForSnack("Imported 2 option(s) as drafts. Add prices before publishing.");
  waitFor("WINCH");
  const std::string light = value(
      "select id::text from public.show_machine_options where machine_id = $1::uuid and name = "
      "'Light bar'",
      {product_});
  tapKey("option-delete-" + light);
  t_.pumpUntil([&] { return !t_.exists(find::text("Light bar")); }, "the deleted option gone");

  EXPECT_EQ(name(), "Typed, not saved");
  // The product was inserted with published false, so true can only come from the tap above.
  EXPECT_TRUE(t_.props<ToggleProps>(find::descendant(find::byKey(ValueKey("product-published")),
                                                     find::byKind("Toggle")))
                  .value.value_or(false))
      << "an unsaved switch stays as set";
  // The other half of the rule: writing options does not save the unsaved form along with them.
  EXPECT_EQ(value("select name from public.show_machines where id = $1::uuid", {product_}),
            "Crew Cab");

  // Without a BOM the page offers no BOM import.
  sql("update public.show_machines set assembly_bom_id = null where id = $1::uuid", {product_});
  // Taking the screen out of the tree first drops its state, so the next one starts anew and reads
  // the product without its BOM.
  t_.pumpWidget(SizedBox({}));
  t_.pumpWidget(App({.home = make<ShowProductEditorScreen>(product_)}));
  // The add button does not depend on a BOM. Waiting for it makes the missing import button mean
  // something, as an empty page would lack it too.
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("options-add"))); }, "the page");
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("options-from-bom"))));
  // Options imported earlier outlive the link to the BOM they came from.
  EXPECT_TRUE(t_.exists(find::text("WINCH")));
}

}  // namespace
}  // namespace app
