// The vehicle editor headless: VIN checks before any request, a look-up that fills the identity
// but never the colour, what a save hands to the service, and the history question on add only.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/client_info/vehicles/vehicle_editor.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/license_plate_scanner_screen.h"
#include "app/inventory/vehicle_tag_scanner_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/vin_decode_service.h"
#include "base/future.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using namespace ui;
using http::testing::LocalServer;

Finder byKey(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// One call of the fake save, with its arguments copied so they can be checked after the dialog has
// closed.
struct SaveCall {
  std::int64_t clientId;
  std::optional<std::int64_t> id;
  ClientVehicleService::VehicleFields fields;
  bool primary;
};

// Runs the real editor against fake services and a local server that stands in for the VIN
// decoder. A test sets config_, heldConfig_, holdDecodes_ or locale_ first, then calls open(), and
// afterwards reads what the fakes recorded. The recorded lists last for the whole test, so a later
// block in the same test sees the entries of earlier ones.
class VehicleEditorTest : public ::testing::Test {
 protected:
  VehicleEditorTest()
      : vpic_([this](SoupServerMessage* msg, const std::string& path) {
          // Recorded before the hold is considered, so a look-up that is never answered still
          // counts as a request.
          requests_.push_back(path);
          if (holdDecodes_) return vpic_.hold(msg);
          // Make comes in capitals, and Trim is empty while Series holds XLT. The look-up test
          // relies on both: it expects "Ford" and a trim of "XLT".
          LocalServer::respond(msg, 200, "application/json",
                               R"({"Results":[{"ModelYear":"2013","Make":"FORD","Model":"F-150",
                                   "Trim":"","Series":"XLT","BodyClass":"Pickup","ErrorCode":"0"}]})");
        }) {
    // The decode service is a single shared instance, so its address is kept here and put back by
    // the destructor.
    previousUrl_ = VinDecodeService::instance().baseUrl();
    VinDecodeService::instance().setBaseUrl(vpic_.url());
    auto& svc = VehicleEditor::servicesForTesting();
    // Answers as a store would: an add has no id and gets 77, an edit keeps its own id. A missing
    // VIN becomes a JSON null.
    svc.save = [this](std::int64_t client, std::optional<std::int64_t> id,
                      ClientVehicleService::VehicleFields f,
                      bool primary) -> base::Future<ClientVehiclesRow> {
      saves_.push_back({client, id, f, primary});
      co_return ClientVehiclesRow(
          base::Json{{"id", id.value_or(77)}, {"vin", f.vin ? base::Json(*f.vin) : base::Json()}});
    };
    svc.historyConfig = [this]() -> base::Future<VinHistoryConfig> {
      // With a completer set, the editor waits here until the test completes it. Otherwise config_
      // is read at the moment of the call, so a test may fill it any time before open().
      if (heldConfig_) co_return co_await heldConfig_->future();
      co_return config_;
    };
    // Only notes the VIN, so that no browser or paid report is involved.
    svc.openReport = [this](std::string vin) -> base::Future<bool> {
      opened_.push_back(vin);
      co_return true;
    };
  }
  ~VehicleEditorTest() override {
    VinDecodeService::instance().setBaseUrl(previousUrl_);
    VehicleEditor::servicesForTesting() = {};
    LicensePlateScannerScreen::standInForTesting() = nullptr;
    VehicleTagScannerScreen::standInForTesting() = nullptr;
    BarcodeScannerScreen::standInForTesting() = nullptr;
  }

  // A page with a button that opens the editor as its task; leavePage() puts another in its
  // place while the editor may still be up.
  void open(WidgetTester& t, std::optional<ClientVehiclesRow> existing = std::nullopt,
            bool defaultPrimary = false) {
    // An earlier block of the same test may have called leavePage().
    pageShown_ = true;
    t.pumpWidget(App(
        {.locale = locale_,
         .localizationsDelegates = AppLocalizations::delegates(),
         .home = StatefulBuilder({.builder = [this, existing, defaultPrimary](
                                                 BuildContext&, const StateSetter& setState) {
           // Kept so that leavePage() can rebuild the app from outside the tree.
           setPageShown_ = setState;
           if (!pageShown_) return Scaffold({.body = Text("Elsewhere")});
           // The inner builder gives the button a state of its own below the outer one. Switching
           // to "Elsewhere" removes that inner state, the page the editor was asked from, while
           // the outer one stays and can be rebuilt.
           return Scaffold({.body = StatefulBuilder({.builder = [this, existing, defaultPrimary](
                                                                    BuildContext& c,
                                                                    const StateSetter&) {
             BuildContext* ctx = &c;
             return TextButton({.onPressed =
                                    [this, ctx, existing, defaultPrimary] {
                                      auto page = askingState(*ctx).lock();
                                      auto f = VehicleEditor::show(*page, 12, defaultPrimary,
                                                                   existing)
                                                   .future();
                                      // Keeps a copy of the future so the result can be moved out
                                      // once it is ready. After an error done_ stays false, so a
                                      // test waiting for it fails at its wait instead of reading
                                      // an empty result_ as a cancel.
                                      f.onComplete([this, f]() mutable {
                                        if (f.error()) return;
                                        result_ = std::move(f).get();
                                        done_ = true;
                                      });
                                    },
                                .child = Text("Open editor")});
           }})});
         }})}));
    t.tap(find::text("Open editor"));
    t.pumpAndSettle();
  }
  // Only marks the change; the caller has to pump a frame before the page is really gone.
  void leavePage() {
    setPageShown_([&] { pageShown_ = false; });
  }

  // The line under the VIN buttons, or an empty string when it is not in the tree. Since the
  // intake fields add that line only when there is a message, tests can wait for a look-up by
  // waiting for this to become non-empty.
  std::string status(WidgetTester& t) {
    if (!t.exists(byKey("vehicle-status"))) return "";
    return t.props<RawTextProps>(find::descendant(byKey("vehicle-status"), find::byKind("Text")))
        .text;
  }

  std::string previousUrl_;
  std::vector<std::string> requests_;
  std::vector<SaveCall> saves_;
  std::vector<std::string> opened_;
  // As constructed it configures no report, so the editor shows no history button unless a test
  // fills it.
  VinHistoryConfig config_;
  // Empty both before the editor has finished and after a cancel or refusal; done_ tells the two
  // apart.
  std::optional<ClientVehiclesRow> result_;
  // Stays true once set, so a test with several blocks must clear it before opening the editor
  // again, or the next wait ends at once.
  bool done_ = false;
  // Null means the settings are answered immediately.
  std::shared_ptr<base::Completer<VinHistoryConfig>> heldConfig_;
  bool pageShown_ = true;
  StateSetter setPageShown_;
  // When true, the server leaves look-ups unanswered, which keeps the editor in its busy state.
  bool holdDecodes_ = false;
  // Without a value the app picks its default, and the tests that leave it so expect English
  // texts.
  std::optional<Locale> locale_;
  // Last, so it goes first: answering a held look-up at its end may bring the service's retry to
  // the handler, which records into the members above.
  LocalServer vpic_;
};

// The count in the message is that of the characters typed: 1HGCM82633A00435 has 16, one short of
// a full VIN. An empty field gets a wording of its own rather than "got 0".
TEST_F(VehicleEditorTest, LookUpRefusesABadVinWithoutARequest) {
  const struct {
    const char* vin;
    const char* message;
  } cases[] = {
      {"1HGCM82633A00435", "VIN should be 17 characters (got 16)."},
      {"1HGCM8263", "VIN should be 17 characters (got 9)."},
      {"", "Enter a VIN."},
  };
  for (const auto& c : cases) {
    // A fresh tester for each case, so no message or text carries over from the one before.
    WidgetTester t;
    open(t);
    t.enterText(byKey("vehicle-vin"), c.vin);
    t.tap(byKey("vehicle-look-up"));
    t.pumpAndSettle();
    EXPECT_EQ(status(t), c.message) << c.vin;
    // Typing clears the message at once.
    t.enterText(byKey("vehicle-vin"), std::string(c.vin) + "X");
    // A single frame is enough, as clearing the message waits for nothing.
    t.pump();
    EXPECT_EQ(status(t), "") << c.vin;
  }
  // Checked after the loop because requests_ gathers the look-ups of all three cases.
  EXPECT_TRUE(requests_.empty());
}

// The VIN is typed in lower case and comes back in capitals, and the make typed by hand gives way
// to the decoded one. The colour stays "Red", since a decode result has none to offer.
TEST_F(VehicleEditorTest, LookUpFillsTheIdentityButNotTheColour) {
  WidgetTester t;
  open(t);
  t.enterText(byKey("vehicle-color"), "Red");
  t.enterText(byKey("vehicle-make"), "typed");
  t.enterText(byKey("vehicle-vin"), "1ftfw1et9dfc10312");
  t.tap(byKey("vehicle-look-up"));
  // The answer travels through a real local connection, so the test pumps until the line appears
  // instead of only letting the frames settle.
  t.pumpUntil([&] { return !status(t).empty(); }, "the look-up");
  EXPECT_EQ(status(t), "Filled from VIN (Pickup). Color is not in the VIN — enter it if needed.");
  auto text = [&](const char* key) { return t.props<EditableTextProps>(byKey(key)).text; };
  EXPECT_EQ(text("vehicle-vin"), "1FTFW1ET9DFC10312");
  EXPECT_EQ(text("vehicle-year"), "2013");
  EXPECT_EQ(text("vehicle-make"), "Ford");
  EXPECT_EQ(text("vehicle-model"), "F-150");
  EXPECT_EQ(text("vehicle-trim"), "XLT");
  EXPECT_EQ(text("vehicle-color"), "Red");
  // One tap makes one request; a repeat would show up here.
  ASSERT_EQ(requests_.size(), 1u);
}

// The server holds the answer, so the editor is still busy when the buttons are checked. The test
// ends in that state, and the server deals with the held request when it is destroyed.
TEST_F(VehicleEditorTest, WhileALookUpRunsTheDialogCannotBeClosed) {
  holdDecodes_ = true;
  WidgetTester t;
  open(t);
  t.enterText(byKey("vehicle-vin"), "1FTFW1ET9DFC10312");
  t.tap(byKey("vehicle-look-up"));
  t.pumpUntil([&] { return t.exists(find::text("Looking up…")); }, "the busy state");
  for (const char* key : {"vehicle-cancel", "vehicle-save", "vehicle-look-up", "vehicle-scan-vin",
                          "vehicle-history", "vehicle-scan-tag"}) {
    if (!t.exists(byKey(key))) continue;  // no history button without a configured report
    EXPECT_FALSE(t.props<ButtonProps>(byKey(key)).enabled) << key;
  }
  // Scanning a plate touches neither the VIN nor the look-up, so this button takes no notice of
  // the busy state.
  EXPECT_TRUE(t.props<ButtonProps>(byKey("vehicle-scan-plate")).enabled);
}

// The year "20x4" must arrive as no value, not as the 20 a lenient parse would give, while " 1200
// " loses its blanks and arrives as 1200. A make alone is enough to identify the vehicle.
TEST_F(VehicleEditorTest, SaveHandsOverWholeNumbersOnlyAndNeedsAnIdentity) {
  {
    WidgetTester t;
    open(t, std::nullopt, /*defaultPrimary=*/true);
    t.enterText(byKey("vehicle-year"), "20x4");
    t.enterText(byKey("vehicle-mileage"), " 1200 ");
    t.enterText(byKey("vehicle-make"), " Ford ");
    t.tap(byKey("vehicle-save"));
    t.pumpUntil([&] { return done_; }, "the save");
    ASSERT_EQ(saves_.size(), 1u);
    EXPECT_EQ(saves_[0].clientId, 12);
    EXPECT_EQ(saves_[0].id, std::nullopt);
    EXPECT_EQ(saves_[0].fields.year, std::nullopt);
    EXPECT_EQ(saves_[0].fields.mileage, 1200);
    EXPECT_EQ(saves_[0].fields.make, "Ford");
    EXPECT_TRUE(saves_[0].primary);
    ASSERT_TRUE(result_);
  }
  {
    // Left true by the first block.
    done_ = false;
    WidgetTester t;
    open(t);
    // Colour and notes do not identify a vehicle, so the save is refused although two fields are
    // filled.
    t.enterText(byKey("vehicle-color"), "Blue");
    t.enterText(byKey("vehicle-notes"), "lift kit");
    t.tap(byKey("vehicle-save"));
    t.pumpUntil([&] { return done_; }, "the refusal");
    EXPECT_TRUE(t.exists(find::text("Enter year/make/model, VIN, or license plate.")));
    // Still the one call from the first block: the refusal happens before the service is asked.
    EXPECT_EQ(saves_.size(), 1u);
    // The first block left a row here, so this also shows that the refusal delivered an empty
    // result.
    EXPECT_FALSE(result_);
  }
}

// All three blocks run with prompt_on_add set, so the missing question in the last two comes from
// the missing VIN and from editing, not from the settings.
TEST_F(VehicleEditorTest, HistoryQuestionOnlyAfterAddingAVehicleWithAVin) {
  config_ = VinHistoryConfig::fromJson({{"provider", "carfax"},
                                        {"enabled", true},
                                        {"prompt_on_add", true},
                                        {"report_url_template", "https://r.example/?vin={vin}"}});
  const char* question =
      "Open CARFAX for VIN 1FTFW1ET9DFC10312? Your shop pays the provider for this report.";
  {
    WidgetTester t;
    open(t);
    EXPECT_TRUE(t.exists(find::text("Check ownership / history (CARFAX)")));
    // The blanks must be gone from both the question and the VIN given to openReport.
    t.enterText(byKey("vehicle-vin"), " 1FTFW1ET9DFC10312 ");
    t.tap(byKey("vehicle-save"));
    // Waits for the question to appear and not for done_, because the question is answered in the
    // next step.
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text(question)));
    t.tap(byKey("vehicle-history-open"));
    t.pumpUntil([&] { return done_; }, "the add");
    EXPECT_EQ(opened_, (std::vector<std::string>{"1FTFW1ET9DFC10312"}));
  }
  {
    // Added without a VIN: no question.
    done_ = false;
    WidgetTester t;
    open(t);
    t.enterText(byKey("vehicle-make"), "Ford");
    t.tap(byKey("vehicle-save"));
    t.pumpUntil([&] { return done_; }, "the add without a VIN");
    EXPECT_FALSE(t.exists(find::text("Run ownership / history check?")));
  }
  {
    done_ = false;
    WidgetTester t;
    // Same VIN and settings as in the first block; only the existing row differs.
    open(t, ClientVehiclesRow(base::Json{{"id", 5}, {"vin", "1FTFW1ET9DFC10312"}}));
    EXPECT_TRUE(t.exists(find::text("Edit vehicle")));
    t.tap(byKey("vehicle-save"));
    t.pumpUntil([&] { return done_; }, "the edit");
    EXPECT_FALSE(t.exists(find::text(question)));
    EXPECT_EQ(saves_.back().id, 5);
    // The single report opened in the first block; the edit added none.
    EXPECT_EQ(opened_.size(), 1u);
  }
}

// Covers a plate scan that finds nothing, one that succeeds, and a VIN scan that starts the
// look-up by itself.
TEST_F(VehicleEditorTest, ScannedVinAndPlateFillTheFields) {
  BarcodeScannerScreen::standInForTesting() = [](const std::string&,
                                                 const BarcodeScanOptions& options) {
    EXPECT_TRUE(options.expectVin);
    return std::optional<std::string>("I1FTFW1ET9DFC10312");
  };
  // An empty plate is treated like no plate, so the text already typed has to survive.
  LicensePlateScannerScreen::standInForTesting() = [] { return std::optional<std::string>(""); };
  WidgetTester t;
  open(t);
  t.enterText(byKey("vehicle-plate"), "KEEP");
  // The button sits well down the form and may be outside the visible part of the dialog, where a
  // tap would miss it.
  t.ensureVisible(byKey("vehicle-scan-plate"));
  t.tap(byKey("vehicle-scan-plate"));
  t.pumpAndSettle();
  EXPECT_EQ(t.props<EditableTextProps>(byKey("vehicle-plate")).text, "KEEP");
  LicensePlateScannerScreen::standInForTesting() = [] { return std::optional<std::string>("ABC123"); };
  t.ensureVisible(byKey("vehicle-scan-plate"));
  t.tap(byKey("vehicle-scan-plate"));
  t.pumpAndSettle();
  EXPECT_EQ(t.props<EditableTextProps>(byKey("vehicle-plate")).text, "ABC123");
  t.ensureVisible(byKey("vehicle-scan-vin"));
  t.tap(byKey("vehicle-scan-vin"));
  // Nothing taps the look-up button here; the status line and the year below appear only if the
  // scan went on to decode the VIN.
  t.pumpUntil([&] { return !status(t).empty(); }, "the scan and look-up");
  EXPECT_EQ(t.props<EditableTextProps>(byKey("vehicle-vin")).text, "1FTFW1ET9DFC10312");
  EXPECT_EQ(t.props<EditableTextProps>(byKey("vehicle-year")).text, "2013");
}

// Follows one add from the labels to the history question, then an edit that is refused, so that
// each text is seen where the user meets it.
TEST_F(VehicleEditorTest, SpanishLabelsMessagesAndQuestions) {
  config_ = VinHistoryConfig::fromJson({{"provider", "carfax"},
                                        {"enabled", true},
                                        {"prompt_on_add", true},
                                        {"report_url_template", "https://r.example/?vin={vin}"}});
  locale_ = Locale{"es", ""};
  {
    WidgetTester t;
    open(t);
    for (const char* text : {"Agregar vehículo", "Escanear VIN", "Buscar", "Escanear placa",
                             "Escanear etiqueta de llanta", "Vehículo principal", "Cancelar",
                             "Guardar", "Consultar titularidad / historial (CARFAX)"})
      EXPECT_TRUE(t.exists(find::text(text))) << text;
    // An empty hint means the field has none, as the intake fields turn a missing hint into an
    // empty string.
    const struct {
      const char* key;
      const char* label;
      const char* hint;
    } fields[] = {
        {"vehicle-vin", "VIN", "VIN de 17 caracteres"},
        {"vehicle-year", "Año", ""},
        {"vehicle-make", "Marca", ""},
        {"vehicle-model", "Modelo", ""},
        {"vehicle-trim", "Versión", ""},
        {"vehicle-color", "Color", ""},
        {"vehicle-plate", "Placa", ""},
        {"vehicle-mileage", "Kilometraje", ""},
        {"vehicle-nickname", "Apodo", ""},
        {"vehicle-notes", "Notas de mejoras / accesorios",
         "p. ej. turbo, suspensión, estéreo — o escanea una etiqueta de llanta"},
    };
    for (const auto& f : fields) {
      const auto& d = t.props<EditableTextProps>(byKey(f.key)).decoration;
      EXPECT_EQ(d.labelText, f.label) << f.key;
      EXPECT_EQ(d.hintText, f.hint) << f.key;
    }
    // VIN problems and the look-up's line, in the dialog's language.
    const struct {
      const char* vin;
      const char* status;
    } lookUps[] = {
        {"", "Ingresa un VIN."},
        {"1HGCM82633A00435", "El VIN debe tener 17 caracteres (tiene 16)."},
        {"1FTFW1ET9DFC10312",
         "Completado desde el VIN (Pickup). El color no viene en el VIN — ingrésalo si hace "
         "falta."},
    };
    // Typing the next VIN clears the previous message, so each wait is for a new line. The full
    // VIN comes last on purpose: it stays in the field and leads to the history question after the
    // save.
    for (const auto& c : lookUps) {
      t.enterText(byKey("vehicle-vin"), c.vin);
      t.tap(byKey("vehicle-look-up"));
      t.pumpUntil([&] { return !status(t).empty(); }, c.vin);
      EXPECT_EQ(status(t), c.status) << c.vin;
    }
    t.tap(byKey("vehicle-save"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("¿Consultar titularidad / historial?")));
    EXPECT_TRUE(t.exists(find::text(
        "¿Abrir CARFAX para el VIN 1FTFW1ET9DFC10312? Tu taller paga este informe al proveedor.")));
    EXPECT_TRUE(t.exists(find::text("Ahora no")));
    // Tapped by its label and not by its key, which also proves the wording of the button.
    t.tap(find::text("Abrir informe"));
    t.pumpUntil([&] { return done_; }, "the add");
    EXPECT_TRUE(result_);
  }
  {
    // An edited vehicle with nothing that identifies it is refused.
    done_ = false;
    WidgetTester t;
    // A row with only an id leaves every identifying field empty.
    open(t, ClientVehiclesRow(base::Json{{"id", 5}}));
    EXPECT_TRUE(t.exists(find::text("Editar vehículo")));
    t.tap(byKey("vehicle-save"));
    t.pumpUntil([&] { return done_; }, "the refusal");
    EXPECT_TRUE(t.exists(find::text("Ingresa año, marca, modelo, VIN o placa.")));
    EXPECT_FALSE(result_);
  }
}

// The editor outlives the page that asked: it used to read that page after each wait.
TEST_F(VehicleEditorTest, APageLeftBeforeTheEditorOpensOrBeforeSaveGetsNothing) {
  {
    SCOPED_TRACE("left while the history settings load");
    // Holds the editor at its wait for the settings, so open() returns with no dialog on screen
    // yet.
    heldConfig_ = std::make_shared<base::Completer<VinHistoryConfig>>();
    WidgetTester t;
    open(t);
    leavePage();
    // The page has to be gone before the settings arrive, hence a frame between leaving and
    // completing.
    t.pump();
    heldConfig_->complete(config_);
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byKey("vehicle-save")));
    // Lets the second block get its settings at once.
    heldConfig_.reset();
  }
  {
    SCOPED_TRACE("left with the editor up, then Save");
    WidgetTester t;
    open(t);
    t.enterText(byKey("vehicle-make"), "Ford");
    leavePage();
    t.pump();
    // The dialog outlives the page, so its button can still be tapped. It closes the dialog, but
    // the make typed above is not stored and no message is shown.
    t.tap(byKey("vehicle-save"));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byKey("vehicle-save")));
    EXPECT_TRUE(saves_.empty());
    EXPECT_EQ(t.snackBarText(), "");
  }
  // Neither block delivered a result to the page that had gone.
  EXPECT_FALSE(done_);
}

}  // namespace
}  // namespace app
