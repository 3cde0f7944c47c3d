// The portal's roadside request form headless against the local backend's "portal-data": what it
// needs before sending, the shared position, the wheel questions, photos and what the customer is
// told. Pictures in light and dark go to the build folder.
#include "app/portal/roadside_request_form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/marketing/marketing_screen_test.h"
#include "engine/widgets/scroll.h"
#include "platform/device/testing/fixed_geolocation.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::keyed;

// Runs the form with a client token that SetUp() stores in the database. The fields at the end
// steer the position and the camera; the form reads them when a button is tapped, so a test can
// change them after open().
class RoadsideRequestFormTest : public testing::MarketingScreenTest {
 protected:
  RoadsideRequestFormTest()
      : MarketingScreenTest({.tag = "rs-form", .organization = "Form Co", .client = "Ann"}) {}

  void SetUp() override {
    MarketingScreenTest::SetUp();
    // Without env_ the setup stops here and token_ stays empty.
    if (!env_) return;
    sql("update public.organizations set portal_roadside_enabled = true where id = $1::uuid",
        {org_});
    // The insert names no access_token, so the database fills it in and returning hands it back.
    token_ = value("insert into public.client_portal_tokens (organization_id, client_id, "
                   "expires_at) values ($1::uuid, $2::bigint, now() + interval '30 days') "
                   "returning access_token",
                   {org_, std::to_string(client_)});
  }

  void open(WidgetTester& t, Brightness b = Brightness::light) {
    auto* self = this;
    show(t,
         {{"Portal", "/portal",
           [self](BuildContext&, const RouterState&) {
             return Scaffold({.body = ListView(
                                  {.padding = EdgeInsets::all(16),
                                   .children = {make<RoadsideRequestForm>(RoadsideRequestFormProps{
                                       .key = ValueKey("form"),
                                       .token = self->token_,
                                       .phone = "555-0101",
                                       .onRequested = [self]() -> base::Future<void> {
                                         ++self->requested_;
                                         return base::readyFuture();
                                       },
                                       .geolocation = &self->location_,
                                       .takePhoto = [self]() {
                                         using Photo = base::Future<std::optional<RoadsidePhoto>>;
                                         // A failed future throws at the form's co_await, so this
                                         // runs the form's catch branch.
                                         if (self->photoRefused_)
                                           return Photo::failed(std::make_exception_ptr(
                                               std::runtime_error("the picture is larger than 10 MB")));
                                         return Photo::ready(self->nextPhoto_);
                                       }})}})});
           }}},
         "/portal", b);
    t.pumpAndSettle();
  }
  // Rows of this test's organization in id order. jsonb_agg gives null when there are no rows;
  // coalesce turns that into [] so that size() is 0.
  Json calls() {
    return Json::parse(value("select coalesce(jsonb_agg(to_jsonb(r) order by id), '[]')::text "
                             "from public.roadside_calls r where organization_id = $1::uuid",
                             {org_}));
  }
  static RoadsidePhoto jpeg() { return {{0xff, 0xd8, 0xff, 0xe0, 0, 0, 0, 0}, "image/jpeg"}; }
  static void addPhotos(WidgetTester& t, int n) {
    for (int i = 0; i < n; ++i) tap(t, "roadside-form-take-photo");
  }
  // Has no pump after the tap, so the first test can look at the frame in which the request is
  // still running.
  void submit(WidgetTester& t) {
    t.ensureVisible(keyed("roadside-form-submit"));
    t.tap(keyed("roadside-form-submit"));
  }

  std::string token_;
  int requested_ = 0;
  // Starts without a position, so sharing fails until a test sets one.
  device::testing::FixedGeolocation location_;
  // Empty stands for a cancelled camera.
  std::optional<RoadsidePhoto> nextPhoto_ = jpeg();
  bool photoRefused_ = false;
};

TEST_F(RoadsideRequestFormTest, NothingIsSentWithoutAPlaceAndADescriptionAloneIsEnough) {
  WidgetTester t({.size = {420, 2400}});
  open(t);
  EXPECT_EQ(text(t, "roadside-form-phone"), "555-0101");
  // The form opens on the tire change type, which is wheel-related.
  EXPECT_TRUE(t.exists(keyed("roadside-form-wheel")));
  picture(t, "roadside_form_light");
  submit(t);
  EXPECT_EQ(said(t), "Share your location or describe where you are.");
  // The draft check returns before the service is called, so the table is still empty.
  EXPECT_EQ(calls().size(), 0u);

  type(t, "roadside-form-place", "I-10 east, mile 120");
  // None of these three is stored as typed: "20x5" is no whole number and becomes null, " Ford "
  // loses its spaces, and the blank plate becomes null.
  type(t, "roadside-form-year", "20x5");
  type(t, "roadside-form-make", " Ford ");
  type(t, "roadside-form-plate", "  ");
  // The wheel answers stay with the request after the wheel card hides.
  t.tap(find::descendant(keyed("roadside-form-spare"), keyed("no")));
  t.pump();
  tap(t, "roadside-form-type-jump_start");
  EXPECT_FALSE(t.exists(keyed("roadside-form-wheel")));
  // The request takes a moment, so the frame after the tap shows it running however fast the
  // backend is.
  const std::string slow = "test_slow_roadside_" + std::to_string(::getpid());
  sql("create or replace function public." + slow +
      "() returns trigger language plpgsql as $$ begin perform pg_sleep(0.5); return new; end $$");
  // The when clause holds back inserts of this organization alone, so others on the same database
  // keep their speed. The process id in the name keeps two runs from replacing each other's
  // function.
  sql("create trigger " + slow + " before insert on public.roadside_calls for each row when "
      "(new.organization_id = '" + org_ + "'::uuid) execute function public." + slow + "()");
  submit(t);
  // A single frame, because settling could run past the half second and miss the busy state.
  t.pump();
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-form-submit"), find::text("Sending…"))));
  EXPECT_FALSE(enabled(t, "roadside-form-submit"));
  EXPECT_EQ(said(t), "Help is requested. We have your location.");
  // The trigger goes first, since Postgres won't drop a function that a trigger still uses.
  sql("drop trigger " + slow + " on public.roadside_calls");
  sql("drop function public." + slow + "()");
  EXPECT_EQ(requested_, 1);
  const Json stored = calls();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["service_type"], "jump_start");
  EXPECT_EQ(stored[0]["client_id"], client_);
  EXPECT_EQ(stored[0]["status"], "new");
  EXPECT_EQ(stored[0]["location_note"], "I-10 east, mile 120");
  // Words and no coordinates; the shared position in the next test gives customer_gps.
  EXPECT_EQ(stored[0]["location_source"], "customer_typed");
  EXPECT_TRUE(stored[0]["vehicle_year"].is_null());
  EXPECT_EQ(stored[0]["vehicle_make"], "Ford");
  EXPECT_TRUE(stored[0]["vehicle_plate"].is_null());
  EXPECT_EQ(stored[0]["spare_available"], false);
  EXPECT_EQ(stored[0]["contact_phone"], "555-0101");
  // What was typed stays for another request.
  EXPECT_EQ(text(t, "roadside-form-place"), "I-10 east, mile 120");
}

TEST_F(RoadsideRequestFormTest, ASharedPositionIsSentAndAFailedUpdateClearsIt) {
  WidgetTester t({.size = {420, 2400}});
  open(t);
  const auto placeLabel = [&] {
    return t.exists(find::descendant(keyed("roadside-form-place"),
                                     find::text("Or describe where you are (road, direction, "
                                                "mile marker)")));
  };
  EXPECT_TRUE(placeLabel());
  tap(t, "roadside-form-share");
  EXPECT_EQ(said(t), "We could not read your location. Allow location access, or describe where "
                     "you are below.");
  EXPECT_FALSE(t.exists(keyed("roadside-form-shared")));

  // The 8.4 m is rounded to 8 in the line below, and both coordinates get five decimals.
  location_.position = device::Position{.latitude = 45.5, .longitude = -122.25, .accuracyMeters = 8.4};
  tap(t, "roadside-form-share");
  EXPECT_TRUE(t.exists(find::text("45.50000, -122.25000 · within 8 m")));
  EXPECT_TRUE(t.exists(find::descendant(keyed("roadside-form-share"),
                                        find::text("Update my location"))));
  EXPECT_FALSE(placeLabel());
  picture(t, "roadside_form_shared");

  // The same tap now fails with an earlier position on screen, and the form has to drop that one
  // instead of sending it later.
  location_.position.reset();
  tap(t, "roadside-form-share");
  (void)said(t);
  EXPECT_FALSE(t.exists(keyed("roadside-form-shared")));
  EXPECT_TRUE(placeLabel());

  // Sharing works again after the failure. No place is typed, so the position alone has to be
  // enough to send.
  location_.position = device::Position{.latitude = 33.1, .longitude = -111.9, .accuracyMeters = 20};
  tap(t, "roadside-form-share");
  submit(t);
  EXPECT_EQ(said(t), "Help is requested. We have your location.");
  const Json stored = calls();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["latitude"], 33.1);
  EXPECT_EQ(stored[0]["location_accuracy_m"], 20.0);
  EXPECT_EQ(stored[0]["location_source"], "customer_gps");
  EXPECT_EQ(stored[0]["on_highway"], false);
}

TEST_F(RoadsideRequestFormTest, TenPhotosAtMostAndAFailedUploadIsCountedButTheRequestStands) {
  WidgetTester t({.size = {420, 2400}});
  open(t, Brightness::dark);
  // Ten is kMaxPhotos, so the button must be off; the removal below leaves nine and turns it on
  // again.
  addPhotos(t, 10);
  EXPECT_FALSE(enabled(t, "roadside-form-take-photo"));
  tap(t, "roadside-form-photo-remove-3");
  EXPECT_TRUE(enabled(t, "roadside-form-take-photo"));
  // Nine removals at place 0 empty the list, because the photos behind the removed one move down
  // each time.
  for (int i = 0; i < 9; ++i) tap(t, "roadside-form-photo-remove-0");
  EXPECT_FALSE(t.exists(keyed("roadside-form-photo-0")));

  addPhotos(t, 1);
  // With an empty type the form calls it image/jpeg and keeps it; the upload is the step that
  // fails.
  nextPhoto_ = RoadsidePhoto{{'h', 'e', 'l', 'l', 'o'}, ""};  // a text file, typed as a photo
  addPhotos(t, 1);
  nextPhoto_ = jpeg();
  addPhotos(t, 1);
  nextPhoto_.reset();  // cancelled
  addPhotos(t, 1);
  // A cancel is no error, so nothing is said.
  EXPECT_FALSE(t.exists(keyed("roadside-form-toast")));
  photoRefused_ = true;  // e.g. a browser's file over the size limit
  addPhotos(t, 1);
  EXPECT_EQ(said(t), "We could not use that photo. Try another picture.");
  photoRefused_ = false;
  // Three were kept: picture, text, picture. The cancelled and the refused tries added none, so
  // the last place is 2.
  EXPECT_TRUE(t.exists(keyed("roadside-form-photo-2")));
  EXPECT_FALSE(t.exists(keyed("roadside-form-photo-3")));
  picture(t, "roadside_form_dark");

  type(t, "roadside-form-place", "Mall lot");
  submit(t);
  EXPECT_EQ(said(t), "Help is requested, but 1 photo(s) did not upload.");
  EXPECT_FALSE(t.exists(keyed("roadside-form-photo-0")));
  // Three sent, one failed, two stored.
  EXPECT_EQ(calls()[0]["customer_photo_urls"].size(), 2u);
}

TEST_F(RoadsideRequestFormTest, ARefusedRequestKeepsEverything) {
  // Undoes what SetUp() switched on, so the form is complete and the refusal comes from the
  // backend.
  sql("update public.organizations set portal_roadside_enabled = false where id = $1::uuid",
      {org_});
  WidgetTester t({.size = {420, 2400}});
  open(t);
  addPhotos(t, 1);
  type(t, "roadside-form-place", "Exit 4");
  submit(t);
  EXPECT_EQ(said(t), "Roadside requests are not available.");
  // sending_ is cleared after a refusal, so the customer can try again.
  EXPECT_TRUE(enabled(t, "roadside-form-submit"));
  EXPECT_TRUE(t.exists(keyed("roadside-form-photo-0")));
  EXPECT_EQ(text(t, "roadside-form-place"), "Exit 4");
  EXPECT_EQ(requested_, 0);
}

}  // namespace
}  // namespace app
