// The chassis receive screen headless on the app's router: the builds it offers, a scanned VIN
// decoded by a local stand-in of the vPIC decoder, the validation note in Spanish, a receive
// without a build that empties the vehicle fields, and one with a build that offers the slip and
// opens the build; its services answered by the test.
#include "app/manufacturing/chassis_receive_screen.h"

#include <gtest/gtest.h>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/vin_decode_service.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;
using http::testing::LocalServer;

// Seventeen characters, the length the Spanish test below shows the look-up insisting on. The
// builds, the stock, the receive answer and the assertions share this one value.
constexpr const char* kVin = "1FTFW1E50PFA00000";

// Derives the labels from the id, so id 4 gives order BO-4, serial SN-4 and job J-4, which the
// route test expects to find in the form. A VIN marks a build that already has a chassis, and
// issued sets the issue time to now.
BuildOrder build(std::int64_t id, std::string status, std::optional<std::string> vin = std::nullopt,
                 bool issued = false) {
  BuildOrder b{.id = id, .bomId = 3, .orderNumber = "BO-" + std::to_string(id), .status = std::move(status)};
  b.bomName = "Dump body";
  b.chassisVin = std::move(vin);
  if (issued) b.chassisIssuedAt = base::DateTime::now();
  b.machineSerial = "SN-" + std::to_string(id);
  b.jobRef = "J-" + std::to_string(id);
  return b;
}

// Answers the screen from memory and records what it sends. The lambdas from services() hold a
// pointer to this object, so it must stay in place and outlive their use.
struct Fakes {
  std::vector<BuildOrder> builds;
  std::vector<ChassisStockItem> stock;
  std::vector<ChassisReceive> receives;
  ChassisReceiveResult answer{.lotId = 1, .partId = 2, .vin = kVin};
  std::vector<std::pair<std::int64_t, ChassisAssignment>> assigns;
  std::vector<std::int64_t> slips;
  // Counts reads of the build list, which lets a test see that a receive made the screen load
  // again.
  int loads = 0;

  ChassisScreenServices services() {
    // Starts from the app's services and overwrites members one by one. A member added to the
    // struct later would keep the app's real service here until it is replaced too.
    ChassisScreenServices s = ChassisScreenServices::app();
    s.listBuildOrders = [this] {
      ++loads;
      return base::Future<std::vector<BuildOrder>>::ready(builds);
    };
    s.listChassisStock = [this] { return base::Future<std::vector<ChassisStockItem>>::ready(stock); };
    s.receiveChassis = [this](ChassisReceive r) {
      receives.push_back(r);
      ChassisReceiveResult result = answer;
      // A success echoes the build that was asked for, so one canned answer serves receives with
      // and without a build. With an error set, the answer goes back unchanged.
      if (!result.error) result.buildOrderId = r.buildOrderId;
      return base::Future<ChassisReceiveResult>::ready(result);
    };
    s.assignChassis = [this](std::int64_t b, ChassisAssignment a) {
      assigns.emplace_back(b, a);
      return base::Future<std::optional<std::string>>::ready(std::nullopt);
    };
    s.printSlip = [this](std::int64_t b) {
      slips.push_back(b);
      return base::Future<std::optional<std::string>>::ready(std::nullopt);
    };
    s.historyConfig = [] { return base::Future<VinHistoryConfig>::ready(VinHistoryConfig{}); };
    s.openReport = [](std::string) { return base::Future<bool>::ready(true); };
    s.pickClient = [](BuildContext&) {
      return base::Future<std::optional<PickedClient>>::ready(PickedClient{9, "Jo Farm: Acme"});
    };
    return s;
  }
};

// Runs the app's router with the VIN decoder pointed at a local server, which gives the same
// vehicle for whatever it is asked.
struct Harness : testing::RouterHarness {
  Fakes fakes;
  LocalServer vpic{[](SoupServerMessage* msg, const std::string&) {
    LocalServer::respond(msg, 200, "application/json",
                         R"({"Results":[{"ModelYear":"2023","Make":"FORD","Model":"F-150",
                             "Trim":"XLT","BodyClass":"Pickup","ErrorCode":"0"}]})");
  }};
  // Member initializers run before the constructor's body, so this keeps the old address before
  // setBaseUrl overwrites it.
  std::string previousUrl = VinDecodeService::instance().baseUrl();
  Harness() : RouterHarness("/make") {
    VinDecodeService::instance().setBaseUrl(vpic.url());
    settle();
  }
  // These overrides are static and would carry over into the next test. The chassis services must
  // also go while fakes is still alive, since their lambdas point into it.
  ~Harness() {
    VinDecodeService::instance().setBaseUrl(previousUrl);
    BarcodeScannerScreen::standInForTesting() = nullptr;
    ChassisScreenServices::setForTesting(std::nullopt);
  }
  // Fill fakes before calling this. The services are installed before the route opens, because the
  // screen reads its lists as it comes up.
  void show(const std::string& location) {
    ChassisScreenServices::setForTesting(fakes.services());
    open(location);
  }
  // The decode travels over HTTP to the local server, so a test waits for a visible result,
  // pumping 20 ms a turn, instead of relying on one settle.
  void until(const std::function<bool()>& done, const std::string& what) {
    t.pumpUntil([&] {
      t.pump(std::chrono::milliseconds(20));
      return done();
    }, what);
  }
};

TEST(OpenBuildsForChassis, PlannedAndRunningBuildsWithoutAChassisOrTheRoutesOwn) {
  // Builds 1 and 2 qualify. Build 3 has its chassis issued, builds 4 to 6 have the wrong status,
  // and build 7 is planned but carries a VIN, which isolates the VIN rule.
  const std::vector<BuildOrder> all = {build(1, "planned"), build(2, "in_progress"),
                                       build(3, "in_progress", kVin, true), build(4, "complete"),
                                       build(5, "draft"), build(6, "cancelled"),
                                       build(7, "planned", kVin)};
  std::vector<std::int64_t> ids;
  for (const auto& b : openBuildsForChassis(all, std::nullopt)) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));
  ids.clear();
  // Naming build 7 as the route's build lifts the VIN rule for it alone; build 3, which also has a
  // VIN, stays out.
  for (const auto& b : openBuildsForChassis(all, 7)) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 7}));
}

TEST(ChassisReceiveScreen, AScannedVinIsDecodedAndAReceiveOnlyEmptiesTheVehicleFields) {
  Harness h;
  // Lot 11 has no build and so reads as available. Lot 12 has a build but no year, make or model,
  // so its title falls back to the plain word "Chassis".
  h.fakes.stock = {ChassisStockItem{.lotId = 11, .partId = 2, .serialNumber = "1HGCM82633A004352",
                                    .qtyOnHand = 1, .year = 2003, .make = "HONDA", .model = "Accord"},
                   ChassisStockItem{.lotId = 12, .partId = 2, .serialNumber = kVin, .qtyOnHand = 1,
                                    .buildOrderId = 7, .orderNumber = "BO-7"}};
  // The scan comes back in lower case with a "VIN: " prefix, yet the field must end up holding
  // kVin: the prefix is dropped and the letters are raised.
  BarcodeScannerScreen::standInForTesting() = [](const std::string&, const BarcodeScanOptions&) {
    return std::optional<std::string>("VIN: 1ftfw1e50pfa00000");
  };
  h.show("/chassis-receive");
  EXPECT_TRUE(h.shows("Receive chassis"));
  EXPECT_TRUE(h.shows("2003 HONDA Accord · Available"));
  EXPECT_TRUE(h.shows("Chassis · Assigned: BO-7"));
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("chassis-open-12"))));

  // The route named no build and none was chosen, so the tap must end in a message without
  // reaching assignChassis.
  h.tapKey("chassis-assign-11");
  EXPECT_EQ(h.t.snackBarText(), "Select a build order to assign this chassis.");
  EXPECT_TRUE(h.fakes.assigns.empty());
  // The old message has to be gone before the receive, or the later snack bar check could read
  // this one.
  h.waitOutSnackBar();

  h.tapKey("vehicle-scan-vin");
  h.until([&] { return h.shows("Filled from VIN (Pickup). Color is not in the VIN — enter it if needed."); },
          "the decode");
  EXPECT_EQ(h.field("vehicle-vin"), kVin);
  EXPECT_EQ(h.field("vehicle-year"), "2023");
  EXPECT_EQ(h.field("vehicle-trim"), "XLT");

  h.type("vehicle-color", "White");
  h.type("vehicle-plate", "abc 123");
  h.type("vehicle-nickname", "Unit 4");
  h.type("vehicle-notes", "Dent");
  h.type("vehicle-mileage", "40");
  h.tapKey("chassis-customer");
  // The spaces are deliberate: the request must carry "SN-1" while the field keeps " SN-1 " as
  // typed.
  h.type("chassis-machine-serial", " SN-1 ");
  h.tapKey("chassis-receive");
  ASSERT_EQ(h.fakes.receives.size(), 1u);
  const ChassisReceive& r = h.fakes.receives[0];
  EXPECT_EQ(r.vin, kVin);
  EXPECT_EQ(r.decoded.modelYear, 2023);
  // The server answered "FORD", so the make is recased on its way into the request.
  EXPECT_EQ(r.decoded.make, "Ford");
  EXPECT_EQ(r.color, "White");
  EXPECT_EQ(r.mileage, 40);
  EXPECT_EQ(r.clientId, 9);
  EXPECT_EQ(r.customerName, "Jo Farm: Acme");
  EXPECT_EQ(r.machineSerial, "SN-1");
  // The job field was left empty and must arrive as no value, not as an empty string.
  EXPECT_EQ(r.jobRef, std::nullopt);
  EXPECT_EQ(r.buildOrderId, std::nullopt);
  EXPECT_EQ(h.t.snackBarText(), std::string("Chassis ") + kVin + " received into inventory.");
  for (const char* key : {"vehicle-vin", "vehicle-year", "vehicle-make", "vehicle-model", "vehicle-trim",
                          "vehicle-color", "vehicle-plate", "vehicle-mileage", "vehicle-nickname",
                          "vehicle-notes"})
    EXPECT_EQ(h.field(key), "") << key;
  // The machine serial and the client outlast the receive; the loop above covers the fields that
  // belong to one vehicle.
  EXPECT_EQ(h.field("chassis-machine-serial"), " SN-1 ");
  EXPECT_TRUE(h.shows("Jo Farm: Acme"));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("vehicle-status"))));
  EXPECT_EQ(h.fakes.loads, 2) << "the lists are read again";
}

TEST(ChassisReceiveScreen, ALookUpOfABadVinSaysSoInSpanishAndARefusalKeepsTheForm) {
  // Declared before the tester, so it is destroyed after it and the widgets never outlive the
  // services they call. There is no Harness here, which is why the test clears the services itself
  // at the end.
  Fakes fakes;
  fakes.answer = {.error = "VIN 1FTFW1E50 is bad."};
  ChassisScreenServices::setForTesting(fakes.services());
  WidgetTester t;
  t.setWindowSize({1280, 800});
  t.pumpWidget(App({.locale = Locale{"es", ""},
                    .localizationsDelegates = AppLocalizations::delegates(),
                    .home = make<ChassisReceiveScreen>(std::nullopt)}));
  t.pumpAndSettle();
  const auto key = [](const char* k) { return byKey(ValueKey(k)); };
  // Nine characters, the count the message must report.
  t.enterText(key("vehicle-vin"), "1FTFW1E50");
  t.ensureVisible(key("vehicle-look-up"));
  t.tap(key("vehicle-look-up"));
  t.pumpAndSettle();
  EXPECT_EQ(t.props<RawTextProps>(key("vehicle-status")).text,
            "El VIN debe tener 17 caracteres (tiene 9).");

  // The receive answers in the service's words; the form keeps what was typed.
  t.enterText(key("vehicle-color"), "Red");
  t.ensureVisible(key("chassis-receive"));
  t.tap(key("chassis-receive"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "VIN 1FTFW1E50 is bad.");
  EXPECT_EQ(t.props<EditableTextProps>(descendant(key("vehicle-color"), byKind("EditableText"))).text,
            "Red");
  ChassisScreenServices::setForTesting(std::nullopt);
}

TEST(ChassisReceiveScreen, ABuildFromTheRouteIsSelectedAndAReceiveOffersTheSlipThenOpensIt) {
  Harness h;
  // Build 4 is complete, so the list of open builds leaves it out, but the route names it and the
  // screen must still select it and prefill its serial and job.
  h.fakes.builds = {build(1, "planned"), build(4, "complete")};
  h.show("/chassis-receive?buildOrderId=4");
  EXPECT_TRUE(h.shows("BO-4 · Dump body")) << "selected though it is not offered";
  EXPECT_EQ(h.field("chassis-machine-serial"), "SN-4");
  EXPECT_EQ(h.field("chassis-job-ref"), "J-4");

  h.type("vehicle-vin", kVin);
  h.tapKey("chassis-receive");
  ASSERT_EQ(h.fakes.receives.size(), 1u);
  // The id travels from the route into the request, and the fake echoes it. The slip question, the
  // printed slip and the final page all refer to this same build.
  EXPECT_EQ(h.fakes.receives[0].buildOrderId, 4);
  EXPECT_EQ(h.fakes.receives[0].jobRef, "J-4");
  EXPECT_TRUE(h.shows("Chassis received"));
  EXPECT_TRUE(h.shows(std::string("VIN ") + kVin +
                      " is in inventory and assigned to the build. Print the receive slip now?"));
  h.tapKey("slip-print");
  EXPECT_EQ(h.fakes.slips, (std::vector<std::int64_t>{4}));
  EXPECT_EQ(h.stack().back(), "/build-orders/4");
}

}  // namespace
}  // namespace app
