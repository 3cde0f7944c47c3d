// The time-off request sheet headless: the hours it proposes for the day it opens on and after
// each change, the last day kept on or after the first, a summons photo demanded, and filing
// against the local backend, whose refusal leaves everything as entered, once per press.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/l10n/app_localizations.h"
#include "app/schedule/pto_request_sheet.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "base/run_loop.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/camera/testing/fixture_frames.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using supabase::testing::wait;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// The two trailing flags are proof, then active: policy("vacation", "Vacation", 8, false, false)
// is a kind that asks for no photo and is switched off. Fields not set here keep the record's own
// defaults.
PtoPolicy policy(std::string kind, std::string name, double hoursPerDay, bool proof = false,
                 bool active = true) {
  PtoPolicy p;
  p.leaveType = std::move(kind);
  p.name = std::move(name);
  p.hoursPerDay = hoursPerDay;
  p.requiresProof = proof;
  p.isActive = active;
  return p;
}

// Opens the sheet from a button; what it closes with lands in `result`. The sheet may outlive
// the harness (the tester closes it last), so what it writes is shared.
class SheetHarness {
 public:
  // An empty `result` alone can't tell a sheet still open from one closed without filing; `closed`
  // makes that difference.
  struct Outcome {
    bool closed = false;
    std::optional<PtoRequest> result;
  };
  // Each call makes a fresh Outcome, so a sheet left over from an earlier call can't write into
  // this one's. The app is pumped, its button tapped and the frames settled, so on return the
  // sheet stands open, or show() has already finished because there was nothing to offer.
  void open(WidgetTester& t, std::vector<PtoPolicy> policies, PtoRequestSheetHooks hooks = {},
            Brightness brightness = Brightness::light) {
    outcome_ = std::make_shared<Outcome>();
    t.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
         .localizationsDelegates = AppLocalizations::delegates(),
         .home = Scaffold({.body = Builder({.builder = [=, outcome = outcome_](BuildContext& c) {
                             // The button's lambda captures by value, and capturing the reference
                             // `c` that way would copy the context itself; the pointer keeps
                             // naming the Builder's own one.
                             BuildContext* ctx = &c;
                             return TextButton({.key = ValueKey("open"),
                                                .onPressed = [=] {
                                                  // A press handler can't wait for the sheet, so the
                                                  // coroutine runs on its own and reports through
                                                  // `outcome`.
                                                  base::unawaited(show(*ctx, policies, hooks, outcome));
                                                },
                                                .child = Text("Open")});
                           }})})}));
    t.tap(key("open"));
    t.pumpAndSettle();
  }
  bool closed() const { return outcome_->closed; }
  const std::optional<PtoRequest>& result() const { return outcome_->result; }

 private:
  // Static on purpose: the coroutine's frame owns the policies, hooks and outcome for as long as
  // the sheet is open and never touches the harness, which may be gone when the sheet closes.
  static base::Future<void> show(BuildContext& c, std::vector<PtoPolicy> policies,
                                 PtoRequestSheetHooks hooks, std::shared_ptr<Outcome> outcome) {
    outcome->result = co_await showPtoRequestSheet(c, std::move(policies), std::move(hooks));
    // Set after the result, so a test that waits for closed() finds result() already filled.
    outcome->closed = true;
  }
  // Starts out non-null so that closed() and result() can be read before open().
  std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
};

// Looks below the hours field only, because a figure such as "8" may also stand elsewhere on the
// screen, for instance as a day in the picker.
bool hoursShow(WidgetTester& t, const std::string& hours) {
  return t.exists(find::descendant(key("pto-hours"), find::text(hours)));
}
// Taps a day figure without changing the month, so `day` must lie in the month the picker opens
// on; for the callers here that is March 2027. OK then hands the day to the sheet, which may still
// move it to keep the range in order.
void pickDay(WidgetTester& t, const char* row, const std::string& day) {
  t.tap(key(row));
  t.pumpAndSettle();
  // The picker's day, not the same figure in the hours field under it.
  t.tap(find::text(day).last());
  t.tap(find::text("OK"));
  t.pumpAndSettle();
}
void chooseKind(WidgetTester& t, const std::string& name) {
  t.tap(key("pto-kind"));
  t.pumpAndSettle();
  // The name of the kind already chosen can stand both in the field and in the opened menu; the
  // last match is taken as the menu's entry.
  t.tap(find::text(name).last());
  t.pumpAndSettle();
}
// Has to run before SheetHarness::open(), since the sheet takes its opening day from the tester's
// clock.
void setToday(WidgetTester& t, const DateTime& localNoon) {
  t.clock().setUtcMicros(localNoon.microsecondsSinceEpoch());
}

TEST(PtoRequestSheetTest, ProposesHoursForTheOpeningDayThenByTheKindsDayLength) {
  // The ten-hour kind stands first and is the one selected on opening, so an opening proposal of 8
  // can't have come from its day length.
  const std::vector<PtoPolicy> policies = {policy("ten", "Ten-hour", 10), policy("eight", "Eight-hour", 8)};
  // 6 March 2027 is a Saturday, the 8th a Monday: the first kind's day length waits for a change.
  const struct {
    DateTime today;
    const char* proposed;
  } openings[] = {{DateTime::local(2027, 3, 6, 12), "0"}, {DateTime::local(2027, 3, 8, 12), "8"}};
  for (const auto& o : openings) {
    SCOPED_TRACE(o.proposed);
    // A tester and a sheet per opening, because the proposal under test is the one made while the
    // sheet opens.
    WidgetTester t({.size = {800, 1000}});
    setToday(t, o.today);
    SheetHarness sheet;
    sheet.open(t, policies);
    EXPECT_TRUE(hoursShow(t, o.proposed));
  }

  WidgetTester t({.size = {800, 1000}});
  setToday(t, DateTime::local(2027, 3, 8, 12));
  SheetHarness sheet;
  sheet.open(t, policies);
  EXPECT_TRUE(t.exists(find::descendant(key("pto-start"), find::text("Mar 8, 2027"))));
  // Monday the 8th to Tuesday the 9th is two weekdays; now that something has changed, the kind's
  // own day length counts: 2 x 10 = 20.
  pickDay(t, "pto-end", "9");
  EXPECT_TRUE(hoursShow(t, "20")) << "10 for each weekday of the ten-hour kind";
  // Typed hours are replaced by the next proposal.
  t.enterText(key("pto-hours"), "3.5");
  chooseKind(t, "Eight-hour");
  // The range is still two weekdays, so the eight-hour kind gives 2 x 8 = 16 and the typed 3.5 is
  // gone.
  EXPECT_TRUE(hoursShow(t, "16"));
}

TEST(PtoRequestSheetTest, TheLastDayNeverComesBeforeTheFirst) {
  WidgetTester t({.size = {800, 1000}});
  // Friday 5 March 2027.
  setToday(t, DateTime::local(2027, 3, 5, 12));
  SheetHarness sheet;
  sheet.open(t, {policy("vacation", "Vacation", 8)});
  // From the 5th to the 8th are four calendar days, but Saturday and Sunday add nothing: 2 x 8 =
  // 16.
  pickDay(t, "pto-end", "8");
  EXPECT_TRUE(hoursShow(t, "16")) << "Friday to Monday";
  // A first day after the last one takes the last one with it.
  pickDay(t, "pto-start", "10");
  EXPECT_TRUE(t.exists(find::descendant(key("pto-end"), find::text("Mar 10, 2027"))));
  // The range has shrunk to Wednesday the 10th alone, one weekday of 8 hours.
  EXPECT_TRUE(hoursShow(t, "8"));
  // A last day before the first one becomes the first one.
  pickDay(t, "pto-end", "9");
  EXPECT_TRUE(t.exists(find::descendant(key("pto-start"), find::text("Mar 10, 2027"))));
  EXPECT_TRUE(t.exists(find::descendant(key("pto-end"), find::text("Mar 10, 2027"))));
  // The day before yesterday cannot be picked.
  t.tap(key("pto-start"));
  t.pumpAndSettle();
  // Climbs from the day's figure to the button around it and reads whether it can be pressed,
  // which shows the limit without changing the dates.
  const auto dayButton = [&](const std::string& day) {
    return t.props<ButtonProps>(find::ancestor(find::text(day).last(), find::byKind("Button")))
        .enabled;
  };
  // Today is the 5th, so yesterday, the 4th, is the earliest first day on offer and the 3rd is
  // already out.
  EXPECT_TRUE(dayButton("4"));
  EXPECT_FALSE(dayButton("3"));
}

TEST(PtoRequestSheetTest, WithoutActiveKindsNoSheetOpens) {
  WidgetTester t;
  SheetHarness sheet;
  // The last `false` makes the only kind inactive, so the list is not empty but nothing in it can
  // be offered.
  sheet.open(t, {policy("vacation", "Vacation", 8, false, false)});
  EXPECT_EQ(t.snackBarText(), "No time-off types are set up yet.");
  // The future completes although no sheet was ever shown; a caller waiting on it is not left
  // hanging.
  EXPECT_TRUE(sheet.closed());
  EXPECT_FALSE(t.exists(find::text("Request time off")));
}

// A camera streaming 2000-pixel-wide frames: the proof arrives as a JPEG 1600 wide.
TEST(PtoProofPhotoTest, TheCameraPhotoIsCappedAt1600PixelsWide) {
  const std::string dir = camera::testing::testFolder("pto_proof_frames");
  {
    // The fixture frames stand in for the camera until this scope ends. The inner block closes
    // before the folder is removed, so the source is gone before its files are.
    camera::testing::CameraSourceScope source(
        camera::testing::writeFixtureFrames(dir, {""}, {2000, 1000}));
    // Calls the sheet's default picker itself rather than a hook, and runs the loop until the
    // picture is there.
    const auto photo = base::runUntil(pickPtoProofPhoto(true));
    ASSERT_TRUE(photo.has_value());
    EXPECT_TRUE(photo->fileName.ends_with(".jpg")) << photo->fileName;
    // Decodes the bytes, so the size checked is that of the picture itself and not one reported
    // beside it.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(photo->bytes.data()),
                                        photo->bytes.size(), nullptr));
    // Closing tells the loader that no more data follows; a truncated picture fails here.
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    // The loader keeps ownership of this pixbuf, so only the loader is released below.
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_TRUE(picture);
    EXPECT_EQ(gdk_pixbuf_get_width(picture), 1600);
    // 2000 x 1000 scaled by 0.8 gives 1600 x 800: the height follows the width.
    EXPECT_EQ(gdk_pixbuf_get_height(picture), 800);
    g_object_unref(loader);
  }
  std::filesystem::remove_all(dir);
}

class PtoRequestSheetBackendTest : public testing::DeviceBackendTest {
 protected:
  PtoRequestSheetBackendTest() : DeviceBackendTest({.tag = "ptosheet", .organization = "Ask Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base leaves only the base's SetUp, so this one has to stop by
    // itself before it uses a device that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice();
    me_ = ownerUserId();
    // The kinds are read from the backend instead of being made with policy(), so that what the
    // sheet offers is what the backend knows.
    policies_ = wait(PtoService::load(device_->ctx())).policies;
  }
  // Both hooks answer at once and capture the fixture, which outlives the tester and sheet local
  // to each test. The picker notes which source was asked for and hands back a one-pixel PNG; the
  // ".png" of its name is looked for again in the stored path.
  PtoRequestSheetHooks hooks() {
    return {.context = [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
            .pickPhoto = [this](bool camera) {
              cameraAsked_.push_back(camera);
              const auto& png = ui::testing::onePixelPng();
              return base::Future<std::optional<images::EncodedImage>>::ready(
                  images::EncodedImage{std::string(png.begin(), png.end()), "summons.png"});
            }};
  }
  // The sheet's dates are the backend's: today as the server sees it.
  static void realToday(WidgetTester& t) {
    t.clock().setUtcMicros(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
  }
  // Counts this organization's rows only, as text, so the tests compare it with "0" and "1".
  std::string requests() {
    return sql("select count(*)::text as n from public.pto_requests where organization_id = $1",
               {org_})[0]["n"];
  }

  std::unique_ptr<testing::Device> device_;
  std::string me_;
  std::vector<PtoPolicy> policies_;
  // One entry per picture asked for, true for the camera, so it shows both how often and from
  // where.
  std::vector<bool> cameraAsked_;
};

TEST_F(PtoRequestSheetBackendTest, ARefusalKeepsTheInputsAndOnePressFilesOnce) {
  WidgetTester t({.size = {800, 1000}});
  realToday(t);
  SheetHarness sheet;
  sheet.open(t, policies_, hooks());
  ASSERT_TRUE(t.exists(find::descendant(key("pto-kind"), find::text("Vacation"))));
  // Typed rather than left to the proposal, which depends on the real day: a run on a Saturday or
  // Sunday would propose 0.
  t.enterText(key("pto-hours"), "6");
  t.enterText(key("pto-note"), "  dentist  ");
  t.tap(key("pto-send"));
  t.pumpUntil([&] { return t.exists(key("pto-error")); }, "the refusal");
  EXPECT_TRUE(t.exists(find::text("Not enough hours in the bank")));
  EXPECT_TRUE(t.exists(find::descendant(key("pto-kind"), find::text("Vacation"))));
  EXPECT_TRUE(hoursShow(t, "6"));
  // The field keeps the spaces as typed; they are trimmed only in the request that is filed, as
  // the reason checked at the end shows.
  EXPECT_TRUE(t.exists(find::descendant(key("pto-note"), find::text("  dentist  "))));
  EXPECT_TRUE(t.props<ButtonProps>(key("pto-send")).enabled);
  EXPECT_EQ(requests(), "0");

  // Eight hours cover the six asked for. Nothing is entered again, so the second press sends
  // exactly what the refusal left in place.
  wait(PtoService::grantHours(device_->ctx(), me_, "vacation", 8, ""));
  t.tap(key("pto-send"));
  // The local backend may answer before this line runs, so a sheet already closed is as good as
  // one that says it is sending.
  EXPECT_TRUE(t.exists(find::text("Sending\u2026")) || sheet.closed());
  if (!sheet.closed()) {
    EXPECT_FALSE(t.props<ButtonProps>(key("pto-send")).enabled);
    // A second press while the first is under way; the count of 1 at the end shows that it filed
    // nothing.
    t.tap(key("pto-send"));
  }
  t.pumpUntil([&] { return sheet.closed(); }, "the sheet to close");
  ASSERT_TRUE(sheet.result().has_value());
  EXPECT_EQ(sheet.result()->leaveType, "vacation");
  EXPECT_DOUBLE_EQ(sheet.result()->hours, 6);
  EXPECT_EQ(sheet.result()->reason, "dentist");
  EXPECT_EQ(requests(), "1");
}

TEST_F(PtoRequestSheetBackendTest, ASummonsPhotoIsDemandedAndKeptAcrossKinds) {
  WidgetTester t({.size = {800, 1000}});
  realToday(t);
  SheetHarness sheet;
  sheet.open(t, policies_, hooks());
  chooseKind(t, "Jury duty");
  EXPECT_TRUE(t.exists(find::text("Add a photo of the summons")));
  t.tap(key("pto-send"));
  EXPECT_TRUE(t.exists(find::text("Attach a photo of the summons")));
  // Gives a request sent by mistake the time to arrive before the rows are counted.
  t.pump(std::chrono::seconds(1));
  EXPECT_EQ(requests(), "0");

  t.tap(key("pto-proof"));
  t.pumpAndSettle();
  t.tap(key("pto-proof-camera"));
  t.pumpAndSettle();
  EXPECT_EQ(cameraAsked_, std::vector<bool>{true});
  EXPECT_TRUE(t.exists(find::text("Summons photo added")));
  EXPECT_TRUE(t.exists(key("pto-proof-preview")));
  // Adding the photo also clears the demand shown before it.
  EXPECT_FALSE(t.exists(key("pto-error")));

  // Unpaid leave asks for no photo, but the one chosen still goes with the request.
  chooseKind(t, "Unpaid");
  EXPECT_FALSE(t.exists(key("pto-proof")));
  // Letters used to be sent as 0 hours.
  t.enterText(key("pto-hours"), "eight");
  t.tap(key("pto-send"));
  t.pump(std::chrono::seconds(1));
  EXPECT_TRUE(t.exists(find::descendant(key("pto-hours"), find::text("Enter a number."))));
  EXPECT_TRUE(hoursShow(t, "eight"));
  EXPECT_FALSE(sheet.closed());
  EXPECT_EQ(requests(), "0");
  // The refused text is replaced and the same button pressed again; the half hour shows that
  // fractions are filed as typed.
  t.enterText(key("pto-hours"), "7.5");
  t.tap(key("pto-send"));
  t.pumpUntil([&] { return sheet.closed(); }, "the sheet to close");
  ASSERT_TRUE(sheet.result().has_value());
  EXPECT_EQ(sheet.result()->leaveType, "unpaid");
  EXPECT_DOUBLE_EQ(sheet.result()->hours, 7.5);
  ASSERT_TRUE(sheet.result()->proofUrl.has_value());
  // The stored path starts with the organization's id followed by "/pto-", which is five
  // characters, hence the + 5.
  EXPECT_EQ(sheet.result()->proofUrl->substr(0, org_.size() + 5), org_ + "/pto-");
  EXPECT_EQ(sheet.result()->proofUrl->substr(sheet.result()->proofUrl->size() - 4), ".png");
}

// Pictures of the sheet with a summons photo and a refusal, in both themes, for a developer to
// look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(PtoRequestSheetBackendTest, PicturesOfTheSheet) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // A page with a code on it stands in for the summons.
  const std::string frames = camera::testing::testFolder("pto_summons");
  camera::testing::writeFixtureFrames(frames, {"SUMMONS 2027-114"}, {900, 600});
  std::ifstream file(frames + "/frame-000.png", std::ios::binary);
  // Reads the whole file, `{}` being the end of the stream, before the folder with the frame is
  // removed.
  const std::string summons((std::istreambuf_iterator<char>(file)), {});
  std::filesystem::remove_all(frames);
  PtoRequestSheetHooks withSummons = hooks();
  // Replaces the recording picker, so cameraAsked_ stays empty here; the picture is captured by
  // value and serves both themes.
  withSummons.pickPhoto = [summons](bool) {
    return base::Future<std::optional<images::EncodedImage>>::ready(
        images::EncodedImage{summons, "summons.png"});
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    WidgetTester t({.size = {800, 1000}});
    realToday(t);
    SheetHarness sheet;
    sheet.open(t, policies_, withSummons, b);
    chooseKind(t, "Jury duty");
    // Sending a jury request without its photo brings up the demand, which is what the first
    // picture shows; the second is taken once the photo is attached.
    t.tap(key("pto-send"));
    t.enterText(key("pto-note"), "Summons for the county court");
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/pto-request-refused-" +
                                                               theme + ".png"));
    t.tap(key("pto-proof"));
    t.pumpAndSettle();
    t.tap(key("pto-proof-library"));
    t.pumpAndSettle();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/pto-request-" + theme +
                                                               ".png"));
  }
}

}  // namespace
}  // namespace app
