// The add-materials sheet against the local backend: parts pulled onto an empty device, search,
// scans of known and unknown codes (the scanner answered by the test), parts that cannot be added
// yet, quantities refused before anything is written, and the readiness run after a save.
#include "app/widgets/add_job_materials_sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/create_part_screen.h"
#include "app/inventory/order_online_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/widgets/job_cards_backend_fixture.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using find::byKey;
using find::text;

// Shared set-up for the sheet tests. A test seeds parts, calls open(), then drives the sheet with
// scan(), taps and save(). The outcome comes back through closed_ and result_, which run() fills
// in once the sheet's future completes.
class AddJobMaterialsSheetTest : public testing::JobCardsBackendTest {
 protected:
  void SetUp() override {
    JobCardsBackendTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so without this
    // check the lines below would run on a half-made fixture.
    if (IsSkipped() || HasFatalFailure()) return;
    // The bundled database's sample rows would stand in the lists.
    for (const char* table : {"local_parts", "local_job_parts", "local_jobs"})
      db_.db().rawDelete(std::string("DELETE FROM ") + table).get();
    BarcodeScannerScreen::standInForTesting() = [this](const std::string& title,
                                                       const BarcodeScanOptions& options) {
      EXPECT_EQ(title, "Scan part barcode");
      EXPECT_EQ(options.hint, "Scan a part barcode to add it to this job");
      return scanned_;
    };
  }
  void TearDown() override {
    BarcodeScannerScreen::standInForTesting() = nullptr;
    AuthService::instance().setCurrentUser(std::nullopt);
    JobCardsBackendTest::TearDown();
  }

  // $2 fills both part_id and part_number, so the two are equal. An empty barcode is stored as
  // NULL. Price and quantity are put into the statement as SQL text, not bound, so "12.5" is a
  // number and "null" gives a part with no price.
  std::int64_t backendPart(const std::string& number, const std::string& description,
                           const std::string& barcode, const std::string& price,
                           const std::string& quantity = "10") {
    return std::stoll(sqlValue(
        "insert into public.parts (organization_id, part_id, part_number, description, barcode, "
        "price, quantity, is_active) values ($1::uuid, $2, $2, $3, nullif($4, ''), " +
            price + ", " + quantity + ", true) returning id::text",
        {org_, number, description, barcode}));
  }
  // A part on the device only; with an organization it counts as known to the backend.
  void localPart(const std::string& number, double price, std::optional<std::int64_t> id,
                 bool onBackend) {
    // synced is 1 for both kinds of part, so what marks a part as known to the backend is
    // organization_id, together with the id the caller passes. An absent id is bound as NULL.
    // Quantity starts at 10, which the stock check later relies on.
    db_.db()
        .rawInsert(
            "INSERT INTO local_parts (id, part_id, part_number, description, price, quantity, "
            "organization_id, synced) VALUES (?, ?, ?, 'Local part', ?, 10, ?, 1)",
            {id ? sqlite::Value(*id) : sqlite::Value(), number, number, price,
             onBackend ? sqlite::Value(org_) : sqlite::Value()})
        .get();
  }
  bool realForm_ = false;
  // Counts the lines of all jobs, which works as a count for the one open job because SetUp
  // empties the table.
  int storedLines() {
    return static_cast<int>(db_.db().rawQuery("SELECT * FROM local_job_parts").get().size());
  }

  // The job page stand-in under a router that also has a create-part stand-in page, which saves
  // a backend part with the barcode it was given and closes; with realForm_ the real form.
  void open(WidgetTester& t, const std::string& jobId) {
    RouterConfig config;
    config.routes = {
        {"Job", "/",
         [this, jobId](BuildContext&, const RouterState&) -> Widget {
           return Scaffold({.body = Builder({.builder = [this, jobId](BuildContext& context) {
                              // The press handler runs long after this builder has returned, so it
                              // keeps the context by pointer. The Builder's context lies beneath
                              // the router, where the sheet is to be opened.
                              BuildContext* c = &context;
                              return TextButton({.key = ValueKey("open-sheet"),
                                                 .onPressed =
                                                     [this, c, jobId] {
                                                       closed_ = false;
                                                       // onPressed cannot wait for the sheet, so the
                                                       // coroutine is left running and reports through
                                                       // result_ and closed_.
                                                       base::unawaited(run(*c, jobId));
                                                     },
                                                 .child = Text("Add materials")});
                            }})});
         }},
        {"CreatePart", "/create-part",
         [this](BuildContext&, const RouterState& s) -> Widget {
           // A route opened without a barcode gives an empty one here.
           const std::string barcode = s.extraMap().value("barcode", "");
           if (realForm_) return make<CreatePartScreen>(CreatePartScreenProps{.barcode = barcode});
           return Scaffold({.body = Builder({.builder = [this, barcode](BuildContext& context) {
                              BuildContext* c = &context;
                              return TextButton({.key = ValueKey("create-part-save"),
                                                 .onPressed =
                                                     [this, c, barcode] {
                                                       // The row goes to the backend only, not to the
                                                       // device, so the sheet has to fetch it before it can
                                                       // list it. The insert comes before popPage so that
                                                       // the row is there when the sheet carries on.
                                                       backendPart("NEW-PN", "New part", barcode,
                                                                   "7");
                                                       Router::of(*c).popPage();
                                                     },
                                                 .child = Text("create part " + barcode)});
                            }})});
         }},
    };
    router_ = std::make_shared<Router>(std::move(config));
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .navigatorBuilder = [r = router_](BuildContext&) { return RouterView({.router = r}); },
    }));
    t.tap(byKey(ValueKey("open-sheet")));
    // Only a Progress inside the parts list counts as loading; one elsewhere on the page does not
    // hold up the wait.
    t.pumpUntil(
        [&] {
          return !t.exists(
              find::descendant(byKey(ValueKey("add-materials-list")), find::byKind("Progress")));
        },
        "the parts list");
  }
  // jobId is taken by value because the coroutine outlives the call that started it. result_ is
  // written before closed_, so a test that sees closed_ true can read the result.
  base::Future<void> run(BuildContext& context, std::string jobId) {
    result_ = co_await AddJobMaterialsSheet::show(context, jobId);
    closed_ = true;
  }

  void scan(WidgetTester& t, std::string code) {
    scanned_ = std::move(code);
    t.tap(byKey(ValueKey("add-materials-scan")));
    // A known code is done when the "Scanning…" label goes away. An unknown one is done as soon as
    // its dialog is up, even while the label still stands, because the dialog waits for the test
    // to choose.
    t.pumpUntil(
        [&] {
          return !t.exists(find::descendant(byKey(ValueKey("add-materials-list")),
                                            find::byKind("Progress"))) &&
                 (!t.exists(text("Scanning…")) || t.exists(text("Unknown barcode")));
        },
        "the scan");
  }
  // Goes from the part number's text up to the tile around it, so the number has to be showing in
  // the list.
  static bool selected(WidgetTester& t, const std::string& number) {
    return t
        .props<ListTilePrimitiveProps>(
            find::ancestor(text(number), find::byKind("ListTile")).first())
        .selected;
  }
  // The key sits on the outer field while the typed text belongs to the EditableText inside it,
  // hence the search among descendants.
  static std::string fieldText(WidgetTester& t, const char* key) {
    return t
        .props<EditableTextProps>(
            find::descendant(byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }
  // Presses the save button and waits for either outcome, so it serves for accepted and refused
  // saves alike; the caller looks at closed_ to tell them apart.
  void save(WidgetTester& t) {
    // The last try's message goes first: it lies over the button.
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
    t.ensureVisible(byKey(ValueKey("add-materials-save")));
    t.tap(byKey(ValueKey("add-materials-save")));
    // An accepted save ends with the sheet closed. A refused one leaves closed_ false, and there
    // the wait ends when the button no longer reads "Adding…".
    t.pumpUntil([&] { return closed_ || !t.exists(text("Adding…")); }, "the save");
    t.pumpAndSettle();
  }

  // What the scanner answers next; with no value the scan gives no code.
  std::optional<std::string> scanned_;
  // Empty both while the sheet is open and after it was dismissed, so closed_ is needed to tell
  // the two apart.
  std::optional<bool> result_;
  bool closed_ = false;
};

TEST_F(AddJobMaterialsSheetTest, AnEmptyDeviceListsThePulledPartsAndTheSearchNarrowsThem) {
  backendPart("VLV-2", "Ball valve", "0123456789012", "12.5");
  // This part has neither barcode nor price: the empty barcode becomes NULL and "null" is an SQL
  // NULL, which the list shows as $0.00.
  backendPart("FLT-1", "Filter", "", "null");
  WidgetTester t;
  open(t, "JOB-M1");
  ASSERT_TRUE(t.exists(text("VLV-2")));
  EXPECT_TRUE(t.exists(text("FLT-1")));
  EXPECT_TRUE(t.exists(text("Ball valve\nBarcode: 0123456789012")));
  EXPECT_TRUE(t.exists(text("$12.50")));
  EXPECT_TRUE(t.exists(text("$0.00")));
  EXPECT_FALSE(t.props<ButtonProps>(byKey(ValueKey("add-materials-save"))).enabled)
      << "nothing selected yet";

  auto listHeight = [&] {
    return laidOutRect(t.findOne(byKey(ValueKey("add-materials-list"))))->height;
  };
  EXPECT_EQ(listHeight(), 160);
  // An inset of 300 at the bottom plays the open keyboard, and the list gives up 64 of its 160 in
  // height. The inset is cleared again so that the search below runs at the usual size.
  t.setViewInsets({0, 0, 0, 300});
  t.pump();
  EXPECT_EQ(listHeight(), 96) << "the keyboard is open";
  t.setViewInsets({});
  t.pump();

  t.enterText(byKey(ValueKey("add-materials-search")), "zzz");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("No matches. Scan to create this part.")));
  t.enterText(byKey(ValueKey("add-materials-search")), "");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("VLV-2")));
  EXPECT_TRUE(t.exists(text("FLT-1")));
  // VLV-2 was inserted first, so finding FLT-1 above it shows that the list is sorted and does not
  // follow the order of insertion.
  EXPECT_LT(laidOutRect(t.findOne(text("FLT-1")))->top, laidOutRect(t.findOne(text("VLV-2")))->top)
      << "by part number";
}

TEST_F(AddJobMaterialsSheetTest, AKnownScanSelectsThePartAndTheSaveRunsTheReadiness) {
  backendPart("VLV-2", "Ball valve", "0123456789012", "12.5");
  const auto backendJobId = backendJob("JOB-M2", "scheduled_date", "now() + interval '7 days'");
  WidgetTester t;
  open(t, "JOB-M2");
  // The spaces around the code are deliberate: the part is still found, and the search field
  // checked below holds the code without them.
  scan(t, " 0123456789012 ");
  EXPECT_EQ(t.snackBarText(), "Selected VLV-2");
  EXPECT_TRUE(selected(t, "VLV-2"));
  EXPECT_EQ(fieldText(t, "add-materials-price"), "12.50");
  EXPECT_EQ(fieldText(t, "add-materials-search"), "0123456789012");
  EXPECT_TRUE(t.props<ButtonProps>(byKey(ValueKey("add-materials-suppliers"))).enabled);

  std::optional<OrderOnlineSheet::Opened> opened;
  OrderOnlineSheet::standInForTesting() = [&opened](const OrderOnlineSheet::Opened& o) {
    opened = o;
    return std::optional<std::string>();
  };
  t.tap(byKey(ValueKey("add-materials-order-online")));
  t.pumpAndSettle();
  OrderOnlineSheet::standInForTesting() = nullptr;
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->title, "Ball valve");
  EXPECT_NE(opened->query.find("VLV-2"), std::string::npos) << opened->query;
  t.tap(byKey(ValueKey("add-materials-suppliers")));
  t.pumpUntil([&] { return t.exists(byKey(ValueKey("suppliers-none"))); }, "the supplier links");
  EXPECT_TRUE(t.exists(text("Suppliers · VLV-2")));
  // Closes the suppliers sheet from a context inside it, which leaves the materials sheet on top
  // for the quantity and the save.
  Navigator::pop(t.findOne(text("Suppliers · VLV-2")));
  t.pumpAndSettle();

  t.enterText(byKey(ValueKey("add-materials-qty")), "2");
  save(t);
  ASSERT_TRUE(closed_);
  EXPECT_EQ(result_, std::optional<bool>(true));
  const auto line = db_.db().rawQuery("SELECT * FROM local_job_parts").get();
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0]["quantity"].asReal(), 2);
  // The price was never typed here: 12.5 is what the selected part filled in.
  EXPECT_EQ(line[0]["price_at_time"].asReal(), 12.5);
  // Read from the backend's own row, so this shows that the run reached the backend and not just
  // that the sheet closed.
  EXPECT_EQ(sqlValue("select planning_status from public.jobs where id = $1::bigint",
                     {std::to_string(backendJobId)}),
            "ready");
}

TEST_F(AddJobMaterialsSheetTest, AScannedPartTheDeviceStillLacksIsPutAtTheTopAndSelected) {
  // LOC-1 keeps the device's list from being empty, while VLV-2 exists on the backend alone.
  localPart("LOC-1", 5, std::nullopt, /*onBackend=*/false);
  backendPart("VLV-2", "Ball valve", "0123456789012", "12.5");
  WidgetTester t;
  open(t, "JOB-M6");
  // The parts pull fails; the look-up by barcode still reaches the backend.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    return r.target.starts_with("/rest/v1/parts") && r.target.find("barcode") == std::string::npos
               ? testing::FaultProxy::Step::kRefuse
               : testing::FaultProxy::Step::kForward;
  };
  scan(t, "0123456789012");
  ASSERT_TRUE(t.exists(text("VLV-2")));
  EXPECT_TRUE(selected(t, "VLV-2"));
  EXPECT_EQ(fieldText(t, "add-materials-price"), "12.50");
  EXPECT_TRUE(t.props<ButtonProps>(byKey(ValueKey("add-materials-suppliers"))).enabled)
      << "a backend part";
}

TEST_F(AddJobMaterialsSheetTest, AnUnknownCodeOffersSearchAndANewPartThatIsThenSelected) {
  backendPart("VLV-2", "Ball valve", "0123456789012", "12.5");
  WidgetTester t;
  open(t, "JOB-M3");
  scan(t, "NEW-777");
  ASSERT_TRUE(t.exists(text("Unknown barcode")));
  EXPECT_TRUE(
      t.exists(text("No part found for \"NEW-777\".\n\nCreate a new part with this "
                    "barcode, or search by the scanned value.")));
  // Searching by the code creates nothing, so the second scan of NEW-777 further down raises the
  // same dialog again.
  t.tap(byKey(ValueKey("unknown-barcode-search")));
  t.pumpAndSettle();
  EXPECT_EQ(fieldText(t, "add-materials-search"), "NEW-777");
  EXPECT_TRUE(t.exists(text("No matches. Scan to create this part.")));

  scan(t, "NEW-777");
  t.tap(byKey(ValueKey("unknown-barcode-add")));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(text("create part NEW-777"))) << "the barcode reaches the new part";
  t.tap(byKey(ValueKey("create-part-save")));
  t.pumpUntil([&] { return t.exists(text("NEW-PN")); }, "the new part in the list");
  t.pumpAndSettle();
  EXPECT_TRUE(selected(t, "NEW-PN"));
  EXPECT_EQ(fieldText(t, "add-materials-price"), "7.00");
}

TEST_F(AddJobMaterialsSheetTest, APartMadeOnTheRealFormIsSelected) {
  realForm_ = true;
  // Creating a part names its author.
  AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
  WidgetTester t;
  t.setWindowSize({1280, 2000});
  open(t, "JOB-M5");
  scan(t, "NEW-778");
  t.tap(byKey(ValueKey("unknown-barcode-add")));
  t.pumpUntil([&] { return t.exists(byKey(ValueKey("create-part-save"))); }, "the form");
  t.pumpAndSettle();
  t.enterText(byKey(ValueKey("create-part-part-number")), "NEW-FORM");
  t.enterText(byKey(ValueKey("create-part-cost")), "7");
  t.pump();
  t.pump(std::chrono::seconds(5));  // the lookup's message leaves the Save button
  t.pumpAndSettle();
  t.ensureVisible(byKey(ValueKey("create-part-save")));
  t.tap(byKey(ValueKey("create-part-save")));
  // The form's closing and the part's arrival are waited for one after the other, so a timeout
  // names the step that hung.
  t.pumpUntil([&] { return !t.exists(byKey(ValueKey("create-part-save"))); }, "the form closed");
  t.pumpUntil([&] { return t.exists(text("NEW-FORM")); }, "the new part in the list");
  t.pumpAndSettle();
  EXPECT_TRUE(selected(t, "NEW-FORM"));
  EXPECT_EQ(sqlValue("select barcode from public.parts where part_number = 'NEW-FORM'"), "NEW-778");
}

TEST_F(AddJobMaterialsSheetTest, PartsNotOnTheBackendAndRefusedNumbersWriteNothing) {
  // Two kinds of part: LOC-1 has no backend id or organization, while VLV-2 is in both places and
  // its device row carries the backend's id.
  localPart("LOC-1", 5, std::nullopt, /*onBackend=*/false);
  const auto partId = backendPart("VLV-2", "Ball valve", "", "12.5");
  localPart("VLV-2", 12.5, partId, /*onBackend=*/true);
  WidgetTester t;
  open(t, "JOB-M4");

  t.tap(text("LOC-1"));
  t.pump();
  EXPECT_EQ(fieldText(t, "add-materials-price"), "5.00");
  // Supplier links need a part known to the backend, but ordering online stays open to a part that
  // is only on the device.
  EXPECT_FALSE(t.props<ButtonProps>(byKey(ValueKey("add-materials-suppliers"))).enabled);
  EXPECT_TRUE(t.props<ButtonProps>(byKey(ValueKey("add-materials-order-online"))).enabled);
  save(t);
  EXPECT_EQ(t.snackBarText(), "Part must be synced before adding to a job.");

  t.tap(text("VLV-2"));
  t.pump();
  // Each refusal stands under its field, which keeps what was typed; the sheet stays open.
  struct Case {
    const char* quantity;
    const char* price;
    const char* field;
    const char* message;
  };
  // Each case spoils one field and gives the other a valid value, so the message can only come
  // from the field named. Zero, negative, non-numeric and empty quantities each have their own
  // message; zero is absent from the price cases because it is allowed there.
  for (const Case& c : {Case{"0", "12.50", "add-materials-qty", "Zero is not allowed."},
                        Case{"-2", "12.50", "add-materials-qty", "Negative numbers are not allowed."},
                        Case{"ten", "12.50", "add-materials-qty", "Enter a number."},
                        Case{"", "12.50", "add-materials-qty", "This field is required."},
                        Case{"1", "-1", "add-materials-price", "Negative numbers are not allowed."},
                        Case{"1", "abc", "add-materials-price", "Enter a number."},
                        Case{"1", "", "add-materials-price", "This field is required."}}) {
    SCOPED_TRACE(std::string(c.quantity) + " at " + c.price);
    // Both fields are filled again each round, since a refused save leaves the earlier text
    // standing.
    t.enterText(byKey(ValueKey("add-materials-qty")), c.quantity);
    t.enterText(byKey(ValueKey("add-materials-price")), c.price);
    save(t);
    const auto& shown =
        t.props<EditableTextProps>(find::descendant(byKey(ValueKey(c.field)), find::byKind("EditableText")));
    EXPECT_EQ(shown.decoration.errorText, std::optional<std::string>(c.message));
    EXPECT_EQ(shown.text, std::string(c.field) == "add-materials-qty" ? c.quantity : c.price);
    EXPECT_FALSE(closed_);
  }
  // Covers eight refused saves: the one for LOC-1 and the seven cases above.
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(db_.db()
                .rawQuery("SELECT quantity FROM local_parts WHERE part_id = 'VLV-2'")
                .get()[0]["quantity"]
                .asReal(),
            10)
      << "stock untouched";

  // Stored as typed; a job not on the backend closes without a readiness run.
  t.enterText(byKey(ValueKey("add-materials-qty")), "2.5");
  t.enterText(byKey(ValueKey("add-materials-price")), "0");
  save(t);
  ASSERT_TRUE(closed_);
  EXPECT_EQ(result_, std::optional<bool>(true));
  const auto line = db_.db().rawQuery("SELECT * FROM local_job_parts").get();
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0]["quantity"].asReal(), 2.5);
  EXPECT_EQ(line[0]["price_at_time"].asReal(), 0);
}

TEST_F(AddJobMaterialsSheetTest, AFailedReadinessRunStillClosesTheSheetWithTheMaterialStored) {
  const auto partId = backendPart("VLV-2", "Ball valve", "", "12.5");
  localPart("VLV-2", 12.5, partId, /*onBackend=*/true);
  const auto backendJobId = backendJob("JOB-M5");
  WidgetTester t;
  open(t, "JOB-M5");
  t.tap(text("VLV-2"));
  t.pump();
  // Refused only now, after the sheet has loaded and the part is selected, so the failure falls on
  // the work that follows the save.
  refuse("part_suppliers");
  save(t);
  ASSERT_TRUE(closed_) << "a second add would store the material twice";
  EXPECT_EQ(result_, std::optional<bool>(true));
  EXPECT_EQ(storedLines(), 1);
  // The status still reads as empty text, which shows that the readiness run did not finish
  // although the material was kept.
  EXPECT_EQ(sqlValue("select planning_status from public.jobs where id = $1::bigint",
                     {std::to_string(backendJobId)}),
            "");
}

}  // namespace
}  // namespace app
