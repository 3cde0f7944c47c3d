// The fleet vehicle editor against the local backend and a local stand-in for the vPIC decoder:
// what each kind shows and stores, numbers with commas, VIN scans and look-ups, the busy state,
// a rating tag's figures, the history button, the reminder's choices, and a failed save that
// leaves the dialog open on what was typed.
#include "app/maintenance/fleet_vehicle_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/license_plate_scanner_screen.h"
#include "app/inventory/vehicle_tag_scanner_screen.h"
#include "app/maintenance/fleet_screens_fixture.h"
#include "app/services/clients/vin_decode_service.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/toggles.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using http::testing::LocalServer;
using testing::keyed;

// Points the shared VIN decoder at a local server, opens the editor from a page and records how
// the dialog ended. One fixture serves a whole test, so a test that opens several dialogs sets
// closed_ back to false itself.
class FleetEditorTest : public testing::FleetScreensTest {
 protected:
  FleetEditorTest()
      : FleetScreensTest("fleet-editor"),
        vpic_([this](SoupServerMessage* msg, const std::string& path) {
          // Noted before the hold is considered, so a look-up that is left unanswered still counts
          // as a request.
          requests_.push_back(path);
          // A held request gets no answer here, which keeps the editor in its busy state for as
          // long as the test needs to look at it.
          if (holdDecodes_) return vpic_.hold(msg);
          LocalServer::respond(msg, 200, "application/json",
                               R"({"Results":[{"ModelYear":"2019","Make":"FORD","Model":"Transit",
                                   "Trim":"XLT","BodyClass":"Van","ErrorCode":"0"}]})");
        }) {
    // The decoder service is one shared instance. Its address is remembered before it is replaced,
    // so that the destructor can put it back and later tests do not ask a server that has gone.
    previousUrl_ = VinDecodeService::instance().baseUrl();
    VinDecodeService::instance().setBaseUrl(vpic_.url());
  }
  ~FleetEditorTest() override {
    VinDecodeService::instance().setBaseUrl(previousUrl_);
    BarcodeScannerScreen::standInForTesting() = nullptr;
    VehicleTagScannerScreen::standInForTesting() = nullptr;
    LicensePlateScannerScreen::standInForTesting() = nullptr;
  }

  // Returns once the Save button exists. The callback runs when the editor's task ends, on a
  // cancel as well as on a save: closed_ tells that it ended, and result_ holds a row only after a
  // save.
  void open(WidgetTester& t, std::optional<FleetVehiclesRow> existing = std::nullopt) {
    pumpOpener(t, [this, existing](BuildContext& c) {
      return testing::onPage<std::optional<FleetVehiclesRow>>(
          showFleetVehicleEditor(testing::pageOf(c), existing), [this](std::optional<FleetVehiclesRow> r) {
            result_ = std::move(r);
            closed_ = true;
          });
    });
    t.pumpUntil([&] { return t.exists(keyed("fleet-save")); }, "the editor");
  }
  // The dialog scrolls: what sits below its fold is brought into view first.
  void tapShown(WidgetTester& t, const char* key) {
    t.ensureVisible(keyed(key));
    // Lets the scroll take effect in a frame, so the tap lands where the widget now is.
    t.pump();
    t.tap(keyed(key));
  }
  // For saves that are expected to succeed: it waits on closed_, which a refused save never sets.
  // A true left over from an earlier dialog would end the wait at once, before this save is done.
  void save(WidgetTester& t) {
    t.tap(keyed("fleet-save"));
    t.pumpUntil([&] { return closed_; }, "the save");
  }
  // A missing status line reads as an empty string, so tests can compare with "" to say that no
  // message is shown.
  std::string status(WidgetTester& t) {
    if (!t.exists(keyed("vehicle-status"))) return "";
    return t.props<RawTextProps>(find::descendant(keyed("vehicle-status"), find::byKind("Text")))
        .text;
  }
  // The key belongs to an outer widget, so the toggle itself is looked up beneath it.
  std::optional<bool> checked(WidgetTester& t, const char* key) {
    return t.props<ToggleProps>(find::descendant(keyed(key), find::byKind("Toggle"))).value;
  }
  bool enabled(WidgetTester& t, const char* key) { return t.props<ButtonProps>(keyed(key)).enabled; }
  // Takes the row by the id the dialog returned, so checks are made on what was stored rather than
  // on what was typed. EXPECT_TRUE does not stop the test, hence the null Json instead of reading
  // an empty result_.
  Json saved() {
    EXPECT_TRUE(result_.has_value());
    return result_ ? vehicleRow(result_->id()) : Json();
  }

  std::string previousUrl_;
  std::vector<std::string> requests_;
  // Read by the handler when a request arrives, so it has to be set before the look-up is started.
  bool holdDecodes_ = false;
  std::optional<FleetVehiclesRow> result_;
  bool closed_ = false;
  // Last, so it goes first: a held look-up answered at its end may reach the handler.
  LocalServer vpic_;
};

TEST_F(FleetEditorTest, ATrailerHidesTheTowFieldsAndStoresNoEngineHours) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Add fleet vehicle")));
  EXPECT_TRUE(t.exists(find::text("Towing ratings")));
  EXPECT_TRUE(t.exists(find::text("Curb weight (lbs)")));
  EXPECT_FALSE(t.exists(keyed("fleet-tongue")));
  // Both values are typed while the form still shows a vehicle. The null checks on the stored row
  // then prove that switching to a trailer drops them, not merely that their fields are out of
  // sight.
  t.enterText(keyed("fleet-engine-hours"), "812.5");
  t.enterText(keyed("fleet-gcwr"), "20000");
  tapShown(t, "fleet-kind-trailer");
  t.pump();
  for (const char* hidden : {"fleet-engine-hours", "fleet-gcwr", "fleet-max-trailer",
                             "fleet-max-tongue"})
    EXPECT_FALSE(t.exists(keyed(hidden))) << hidden;
  EXPECT_TRUE(t.exists(find::text("Trailer ratings")));
  EXPECT_TRUE(t.exists(find::text("Empty weight (lbs)")));
  t.enterText(keyed("fleet-tongue"), "1,200");
  t.enterText(keyed("fleet-gvwr"), "12,500");
  t.enterText(keyed("vehicle-mileage"), "12,500");
  save(t);
  const Json row = saved();
  EXPECT_EQ(row["asset_kind"], "trailer");
  EXPECT_TRUE(row["engine_hours"].is_null());
  EXPECT_TRUE(row["gcwr_lbs"].is_null());
  EXPECT_EQ(row["tongue_weight_lbs"], 1200);
  // Ratings drop their commas; the odometer does not read "12,500" as a number.
  EXPECT_EQ(row["gvwr_lbs"], 12500);
  EXPECT_TRUE(row["mileage"].is_null());
}

// A rating reads its thousands grouped or not; a comma out of place or no number at all keeps
// the dialog open on what was typed, with the reason under the field.
TEST_F(FleetEditorTest, ARatingOrEngineHoursItCannotReadKeepsTheDialogOpenWithTheReason) {
  // The field's key, what is typed into it, the reason under it.
  const std::vector<std::array<std::string, 3>> refused = {
      {"fleet-gvwr", "2,5", "Enter a number."},
      {"fleet-gcwr", "ten", "Enter a number."},
      {"fleet-max-trailer", "1,23,456", "Enter a number."},
      {"fleet-curb", "7.5", "Enter a whole number."},
      {"fleet-max-tongue", "-900", "Negative numbers are not allowed."},
      {"fleet-engine-hours", "lots", "Enter a number."}};
  WidgetTester t;
  open(t);
  for (const auto& [field, typed, reason] : refused) {
    SCOPED_TRACE(typed);
    t.ensureVisible(keyed(field));
    t.enterText(keyed(field), typed);
    // Tapped directly instead of through save(), which would wait for a close that must not
    // happen.
    t.tap(keyed("fleet-save"));
    t.pumpAndSettle();
    // Fatal, because the lines below read the field's properties and need the dialog to be there.
    ASSERT_TRUE(t.exists(keyed("fleet-save"))) << "the dialog stays open";
    const auto& shown = t.props<EditableTextProps>(keyed(field));
    EXPECT_EQ(shown.text, typed);
    EXPECT_EQ(shown.decoration.errorText, std::optional<std::string>(reason));
    // Emptied so that the next round is refused for its own field alone. Blank ratings are
    // accepted, as the final save shows: it fills three of these fields and leaves the other three
    // empty.
    t.enterText(keyed(field), "");
  }
  EXPECT_FALSE(closed_);
  // The same dialog is used after six refusals, which shows that none of them leaves it unable to
  // save. "10,000" and "16000" cover the grouped and the plain form.
  t.enterText(keyed("fleet-gvwr"), "10,000");
  t.enterText(keyed("fleet-gcwr"), "16000");
  t.enterText(keyed("fleet-engine-hours"), "812.5");
  save(t);
  const Json row = saved();
  EXPECT_EQ(row["gvwr_lbs"], 10000);
  EXPECT_EQ(row["gcwr_lbs"], 16000);
  EXPECT_EQ(row["engine_hours"], 812.5);
}

TEST_F(FleetEditorTest, AnExistingVehicleOpensOnItsValuesAndSavesThemBack) {
  const auto id = vehicle({{"unit_number", "3"}, {"make", "Ford"}, {"engine_hours", 812.34},
                           {"mileage", 41000}, {"max_tongue_lbs", 900}});
  WidgetTester t;
  open(t, loaded(id));
  EXPECT_TRUE(t.exists(find::text("Edit vehicle")));
  EXPECT_EQ(fieldText(t, "fleet-unit"), "3");
  // Engine hours are shown with one decimal, so 812.34 opens as 812.3.
  EXPECT_EQ(fieldText(t, "fleet-engine-hours"), "812.3");
  EXPECT_EQ(fieldText(t, "vehicle-mileage"), "41000");
  t.enterText(keyed("vehicle-mileage"), "41500");
  save(t);
  const Json row = saved();
  // The same id means the row was updated and no second one was added.
  EXPECT_EQ(row["id"], id);
  EXPECT_EQ(row["mileage"], 41500);
  EXPECT_EQ(row["max_tongue_lbs"], 900);
  // The save stores what the field shows. Hours nobody touched therefore go from 812.34 to 812.3,
  // while the untouched tongue limit above comes back as it was.
  EXPECT_EQ(row["engine_hours"], 812.3);
}

TEST_F(FleetEditorTest, AScannedVinIsLookedUpOnlyWhenValid) {
  std::string scanned;
  BarcodeScannerScreen::standInForTesting() = [&](const std::string& title,
                                                  const BarcodeScanOptions& o) {
    EXPECT_EQ(title, "Scan VIN");
    EXPECT_TRUE(o.expectVin);
    return std::optional<std::string>(scanned);
  };
  WidgetTester t;
  open(t);
  scanned = "1HGCM8263";
  t.tap(keyed("vehicle-scan-vin"));
  t.pumpAndSettle();
  EXPECT_EQ(status(t), "VIN should be 17 characters (got 9).");
  // The length is checked before the decoder is asked: nine characters cause no request at all.
  EXPECT_TRUE(requests_.empty());
  // Typing in the VIN clears the message.
  t.enterText(keyed("vehicle-vin"), "1HGCM82");
  t.pump();
  EXPECT_EQ(status(t), "");

  // The decoder's answer has neither a color nor a nickname, so these two must survive the look-up
  // that fills the fields around them.
  t.enterText(keyed("vehicle-color"), "White");
  t.enterText(keyed("vehicle-nickname"), "Big van");
  // The two leading characters "I:" are not part of the VIN: the field must end up with just the
  // 17 that follow.
  scanned = "I:1FTFW1ET9DFC10312";
  t.tap(keyed("vehicle-scan-vin"));
  // The answer comes over HTTP, so the test pumps until the message appears rather than for a
  // fixed number of frames.
  t.pumpUntil([&] { return status(t) == "Filled from VIN lookup"; }, "the look-up");
  // One in all: the short scan and the typing before it asked nothing, and the good scan asked
  // once.
  EXPECT_EQ(requests_.size(), 1u);
  EXPECT_EQ(fieldText(t, "vehicle-vin"), "1FTFW1ET9DFC10312");
  EXPECT_EQ(fieldText(t, "vehicle-year"), "2019");
  // The decoder answers "FORD" and the field shows "Ford", while the trim "XLT" keeps its
  // capitals.
  EXPECT_EQ(fieldText(t, "vehicle-make"), "Ford");
  EXPECT_EQ(fieldText(t, "vehicle-model"), "Transit");
  EXPECT_EQ(fieldText(t, "vehicle-trim"), "XLT");
  EXPECT_EQ(fieldText(t, "vehicle-color"), "White");
  EXPECT_EQ(fieldText(t, "vehicle-nickname"), "Big van");
}

TEST_F(FleetEditorTest, AScannedPlateFillsThePlateAndIsStoredInCapitals) {
  LicensePlateScannerScreen::standInForTesting() = [] {
    return std::optional<std::string>("7trk221");
  };
  WidgetTester t;
  open(t);
  tapShown(t, "vehicle-scan-plate");
  t.pumpAndSettle();
  // The field keeps the plate as it was scanned; the capitals appear in the stored row.
  EXPECT_EQ(fieldText(t, "vehicle-plate"), "7trk221");
  save(t);
  EXPECT_EQ(saved()["license_plate"], "7TRK221");
}

TEST_F(FleetEditorTest, WhileALookUpRunsNothingCanCloseOrScan) {
  holdDecodes_ = true;
  // Clears what the history service remembers, so that the editor sees the configuration written
  // next. Without a configured report there would be no history button to find disabled.
  VinHistoryService::instance().clearCache();
  sql("update public.organizations set vin_history_config = $1::jsonb where id = $2::uuid",
      {R"({"provider":"carfax","enabled":true,"report_url_template":"https://r.example/?vin={vin}"})",
       org_});
  WidgetTester t;
  open(t);
  t.enterText(keyed("vehicle-vin"), "1FTFW1ET9DFC10312");
  t.tap(keyed("vehicle-look-up"));
  t.pumpUntil([&] { return t.exists(find::text("Looking up…")); }, "the busy state");
  for (const char* key : {"fleet-cancel", "fleet-save", "vehicle-look-up", "vehicle-scan-vin",
                          "vehicle-history", "vehicle-scan-tag"})
    EXPECT_FALSE(enabled(t, key)) << key;
  // A tap outside the dialog must not dismiss it either while the look-up is running.
  t.tapBarrier();
  t.pump();
  EXPECT_TRUE(t.exists(keyed("fleet-save")));
  EXPECT_FALSE(closed_);
}

// The last case leaves out show_on_vehicle_forms and still expects the button, so an absent
// setting counts as shown and only an explicit false hides it.
TEST_F(FleetEditorTest, TheHistoryButtonNeedsAConfiguredReportShownOnForms) {
  const struct {
    const char* name;
    const char* config;
    bool shown;
  } cases[] = {
      {"none", "null", false},
      {"hidden from forms",
       R"({"provider":"carfax","enabled":true,"report_url_template":"https://r.example/?vin={vin}","show_on_vehicle_forms":false})",
       false},
      {"not enabled",
       R"({"provider":"carfax","enabled":false,"report_url_template":"https://r.example/?vin={vin}"})",
       false},
      {"shown",
       R"({"provider":"carfax","enabled":true,"report_url_template":"https://r.example/?vin={vin}"})",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each round, or the answer remembered from the previous configuration could decide
    // this one.
    VinHistoryService::instance().clearCache();
    sql("update public.organizations set vin_history_config = $1::jsonb where id = $2::uuid",
        {c.config, org_});
    closed_ = false;
    WidgetTester t;
    open(t);
    EXPECT_EQ(t.exists(find::text("Check ownership / history (CARFAX)")), c.shown);
  }
}

TEST_F(FleetEditorTest, ASpecTagFillsTheRatingsOfTheKind) {
  VehicleTagOcrResult tag;
  // Returns the tag as it stands when the button is tapped, so the blocks below can change it
  // between dialogs.
  VehicleTagScannerScreen::standInForTesting() = [&] { return std::optional(tag); };
  {
    // A vehicle's hitch takes a tag's tongue weight when no maximum was read.
    tag.summary = "Tongue weight: 650 lbs";
    tag.tongueWeightLbs = 650;
    WidgetTester t;
    open(t);
    // The tag carries no gross rating in this block, so the typed 9000 must still be there after
    // the scan.
    t.enterText(keyed("fleet-gvwr"), "9000");
    tapShown(t, "vehicle-scan-tag");
    t.pumpAndSettle();
    EXPECT_EQ(fieldText(t, "fleet-max-tongue"), "650");
    EXPECT_EQ(fieldText(t, "fleet-gvwr"), "9000");
    EXPECT_EQ(fieldText(t, "vehicle-notes"), "Spec tag:\nTongue weight: 650 lbs");
    EXPECT_EQ(status(t), "Added tire / spec tag details.");
  }
  {
    // The tongue weight of 650 is still set from the block above. On a trailer it belongs in
    // fleet-tongue, where a vehicle took it as its maximum.
    tag.gvwrLbs = 7000;
    tag.curbWeightLbs = 1800;
    tag.gcwrLbs = 15000;
    closed_ = false;
    WidgetTester t;
    open(t);
    tapShown(t, "fleet-kind-trailer");
    t.pump();
    tapShown(t, "vehicle-scan-tag");
    t.pumpAndSettle();
    EXPECT_EQ(fieldText(t, "fleet-tongue"), "650");
    EXPECT_EQ(fieldText(t, "fleet-gvwr"), "7000");
    EXPECT_EQ(fieldText(t, "fleet-curb"), "1800");
  }
  {
    // Nothing useful read: nothing changes and nothing is said.
    tag = {};
    closed_ = false;
    WidgetTester t;
    open(t);
    tapShown(t, "vehicle-scan-tag");
    t.pumpAndSettle();
    EXPECT_EQ(fieldText(t, "vehicle-notes"), "");
    EXPECT_EQ(status(t), "");
  }
}

TEST_F(FleetEditorTest, TurningTheReminderOnAsksForMileageWhenNothingIsAsked) {
  const auto id = vehicle({{"meter_reminder_mileage", false},
                           {"meter_reminder_engine_hours", false}});
  WidgetTester t;
  open(t, loaded(id));
  EXPECT_FALSE(t.exists(keyed("fleet-ask-mileage")));
  tapShown(t, "fleet-reminder");
  t.pump();
  // With both questions off, switching the reminder on chooses mileage by itself, so the reminder
  // has something to ask for.
  EXPECT_EQ(checked(t, "fleet-ask-mileage"), true);
  EXPECT_EQ(checked(t, "fleet-ask-hours"), false);
  // Adds to the first choice instead of replacing it: both are stored as true.
  tapShown(t, "fleet-ask-hours");
  t.pump();
  save(t);
  const Json row = saved();
  EXPECT_EQ(row["meter_reminder_enabled"], true);
  // Weekly is stored although the test never picks a cadence.
  EXPECT_EQ(row["meter_reminder_cadence"], "weekly");
  EXPECT_EQ(row["meter_reminder_mileage"], true);
  EXPECT_EQ(row["meter_reminder_engine_hours"], true);
}

TEST_F(FleetEditorTest, AFailedSaveKeepsTheDialogAndWhatWasTyped) {
  WidgetTester t;
  open(t);
  t.enterText(keyed("vehicle-make"), "Isuzu");
  t.enterText(keyed("fleet-unit"), "12");
  // Taken away after the dialog has opened, so the failure comes from the save itself.
  dropOrganization();
  t.tap(keyed("fleet-save"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the failure");
  EXPECT_EQ(t.snackBarText(),
            std::string("Could not save: ") + FleetVehicleService::kNoOrganization);
  EXPECT_FALSE(closed_);
  EXPECT_EQ(fieldText(t, "vehicle-make"), "Isuzu");
  EXPECT_EQ(fieldText(t, "fleet-unit"), "12");
  // The button works again once the failure has been told, which is what makes a second try
  // possible.
  EXPECT_TRUE(enabled(t, "fleet-save"));
  restoreOrganization();
  // Saves from the same dialog with nothing typed again, so the stored make and unit are the ones
  // that survived the failure.
  save(t);
  const Json row = saved();
  EXPECT_EQ(row["make"], "Isuzu");
  EXPECT_EQ(row["unit_number"], "12");
}

}  // namespace
}  // namespace app
