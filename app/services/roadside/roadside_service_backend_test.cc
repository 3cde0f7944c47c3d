// The staff side of roadside calls on the local backend: the board's list, status stamps, calls
// taken by phone, the dispatcher's position, the customer's photos copied into the job, and
// another organization's calls out of reach.
#include "app/services/roadside/roadside_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"
#include "base/run_loop.h"
#include "platform/device/geolocation.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Answers each position request at once with the position set, or says location is off.
class FixedLocation : public device::Geolocation {
 public:
  // Empty makes the location service report itself as off; a value only makes it report on, since
  // the position itself reaches the service through send.
  std::optional<device::Position> position;

  base::Future<bool> isLocationServiceEnabled() override {
    return base::Future<bool>::ready(position.has_value());
  }
  // Permission is granted in both states, so the location service being off is the only refusal
  // these tests exercise.
  base::Future<device::LocationPermission> checkPermission() override {
    return base::Future<device::LocationPermission>::ready(
        device::LocationPermission::whileInUse);
  }
  base::Future<device::LocationPermission> requestPermission() override {
    return checkPermission();
  }
  // Nothing is delivered here. The callback is kept so that the test decides when a position
  // arrives; the error callback is dropped, and ending the subscription does nothing.
  base::Subscription watchPositions(const device::PositionSettings&,
                                    std::function<void(const device::Position&)> onPosition,
                                    std::function<void(std::exception_ptr)>) override {
    send = std::move(onPosition);
    return base::Subscription([] {});
  }
  // Empty until watchPositions has run, so its truth value tells a test that the service is now
  // listening.
  std::function<void(const device::Position&)> send;
};

// Signs in as the owner of one organization and has a second one set up beside it. Tests write
// rows straight through SQL and then check what the service makes of them, or the other way round.
class RoadsideServiceTest : public testing::OwnerBackendTest {
 protected:
  RoadsideServiceTest()
      : OwnerBackendTest({.tag = "roadside", .organization = "Roadside Co",
                          .otherOrganization = true}) {}

  static RoadsideService& service() { return RoadsideService::instance(); }

  // Both strings are spliced into the statement right after the organization, so each must be
  // empty or begin with a comma, as in ", location_note" with ", 'theirs'". The values may refer
  // to $2 only when second is given.
  std::int64_t insertCall(const std::string& columns, const std::string& values,
                          const std::string& org = "", const std::string& second = "") {
    // An empty org means the test's own organization, which is $1 in either case.
    std::vector<std::string> params = {org.empty() ? org_ : org};
    if (!second.empty()) params.push_back(second);
    return std::stoll(value("insert into public.roadside_calls (organization_id" + columns +
                                ") values ($1::uuid" + values + ") returning id::text",
                            params));
  }
  // The call's columns as typed JSON.
  Json row(std::int64_t id) {
    // Reads by id alone, whatever organization owns the call. Going through to_jsonb keeps null,
    // false and numbers distinct, which the tests for fields left out depend on.
    return Json::parse(value("select to_jsonb(r)::text from public.roadside_calls r where id = $1",
                             {std::to_string(id)}));
  }
  // The id returned is the numeric primary key that attachments and calls refer to, not the random
  // text in job_id.
  std::int64_t newJob() {
    return std::stoll(value("insert into public.jobs (organization_id, job_id, title) values "
                            "($1::uuid, gen_random_uuid()::text, 'Tow') returning id::text",
                            {org_}));
  }
};

TEST_F(RoadsideServiceTest, ListsOpenOrAllCallsNewestFirstAtMostAHundred) {
  // The first four statuses are open and the last two finished; the loop below relies on that
  // split.
  const char* statuses[] = {"new", "dispatched", "en_route", "on_site", "completed", "canceled"};
  std::vector<std::int64_t> open;
  // Call i is i minutes old, so the order of insertion is already newest first and ids can be
  // compared without sorting.
  for (int i = 0; i < 6; ++i) {
    const auto id = insertCall(", status, created_at", ", '" + std::string(statuses[i]) +
                                                           "', now() - interval '" +
                                                           std::to_string(i) + " minutes'");
    if (i < 4) open.push_back(id);
  }
  // A call of the other organization, which would make the count below seven if the list let it
  // through.
  insertCall("", "", otherOrg_);
  std::vector<std::int64_t> ids;
  const auto openCalls = wait(service().list(true));
  for (const auto& call : openCalls) ids.push_back(call.id);
  EXPECT_EQ(ids, open);
  EXPECT_EQ(wait(service().list(false)).size(), 6u);

  // These 150 are all more than a day old, so they sort behind the first six and bring the total
  // to 156, well over the hundred the list may return.
  sql("insert into public.roadside_calls (organization_id, status, created_at) select $1::uuid, "
      "'completed', now() - interval '1 day' - make_interval(mins => n) "
      "from generate_series(1, 150) n",
      {org_});
  const auto all = wait(service().list(false));
  ASSERT_EQ(all.size(), 100u);
  // The canceled call is five minutes old and so sits last among the first six, at index 5.
  EXPECT_EQ(all[5].status, RoadsideStatus::canceled);
  // The last call listed must be the hundredth newest in the table: the six above plus the 94th
  // generated one. This shows that the cut drops the oldest calls and not arbitrary ones.
  EXPECT_EQ(all.back().createdAt->microsecondsSinceEpoch(),
            base::DateTime::parse(value("select to_jsonb(created_at)#>>'{}' from "
                                        "public.roadside_calls where organization_id = $1 "
                                        "order by created_at desc offset 99 limit 1",
                                        {org_}))
                .microsecondsSinceEpoch());

  // With no organization chosen the list is empty; it does not throw.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service().list(false)).empty());
}

TEST_F(RoadsideServiceTest, StatusStampsItsTimeAndKeepsEarlierOnes) {
  const auto id = insertCall("", "");
  const auto before = row(id);
  // Being on the way has no time column of its own among the three checked below, so only the
  // status and updated_at move.
  wait(service().setStatus(id, RoadsideStatus::enRoute));
  auto after = row(id);
  EXPECT_EQ(after["status"], "en_route");
  EXPECT_NE(after["updated_at"], before["updated_at"]);
  for (const char* stamp : {"dispatched_at", "arrived_at", "completed_at"})
    EXPECT_TRUE(after[stamp].is_null()) << stamp;

  // Completing twice is deliberate: the second stamp must be strictly later, so repeating a status
  // renews its own time.
  wait(service().setStatus(id, RoadsideStatus::completed));
  const auto first = row(id)["completed_at"];
  wait(service().setStatus(id, RoadsideStatus::completed));
  const auto second = row(id)["completed_at"];
  ASSERT_TRUE(first.is_string());
  EXPECT_GT(base::DateTime::parse(second.get<std::string>()).microsecondsSinceEpoch(),
            base::DateTime::parse(first.get<std::string>()).microsecondsSinceEpoch());

  // Going back from completed to on site adds the arrival time but must leave the completion time
  // as it was.
  wait(service().setStatus(id, RoadsideStatus::onSite));
  after = row(id);
  EXPECT_EQ(after["status"], "on_site");
  EXPECT_EQ(after["completed_at"], second);
  EXPECT_TRUE(after["arrived_at"].is_string());

  // The time is handed over in local form and compared as an instant, so a time zone lost on the
  // way to the backend or back would show up here.
  const auto eta = base::DateTime::utc(2026, 12, 20, 8, 30);
  wait(service().setPromisedEta(id, eta.toLocal()));
  const auto call = wait(service().byId(id));
  ASSERT_TRUE(call && call->promisedEtaAt);
  EXPECT_EQ(call->promisedEtaAt->microsecondsSinceEpoch(), eta.microsecondsSinceEpoch());
}

TEST_F(RoadsideServiceTest, CreateWritesOnlyWhatWasGiven) {
  // Text is trimmed before it is stored, and text that is empty or only spaces and tabs counts as
  // not given. The long note must arrive whole, without being cut.
  const auto noted = wait(service().create({.serviceType = RoadsideServiceType::lockout,
                                            .locationNote = "  Behind the diner  ",
                                            .vehicleMake = "  ",
                                            .contactName = "",
                                            .contactPhone = " \t",
                                            .customerNotes = std::string(10000, 'n')}));
  ASSERT_TRUE(noted);
  EXPECT_GT(noted->id, 0);
  EXPECT_EQ(noted->status, RoadsideStatus::newCall);
  EXPECT_EQ(noted->serviceType, RoadsideServiceType::lockout);
  EXPECT_EQ(noted->organizationId, org_);
  EXPECT_TRUE(noted->createdAt);
  auto stored = row(noted->id);
  EXPECT_EQ(stored["location_note"], "Behind the diner");
  EXPECT_EQ(stored["customer_notes"].get<std::string>().size(), 10000u);
  EXPECT_EQ(stored["created_by"], ownerId_);
  // The highway flag is false when nobody set it, whereas the safe location and spare answers
  // below stay null, which keeps "not asked" apart from "no".
  EXPECT_EQ(stored["on_highway"], false);
  // Without coordinates there must be no source or capture time either, and the blank make and
  // contact fields must be null, not empty strings.
  for (const char* column : {"latitude", "longitude", "location_source", "location_captured_at",
                             "vehicle_make", "contact_name", "contact_phone", "is_safe_location",
                             "spare_available", "vehicle_year"})
    EXPECT_TRUE(stored[column].is_null()) << column;

  // This call gives a position and its source but no capture time, which must nevertheless be set
  // on the call returned.
  const auto placed = wait(service().create({.serviceType = RoadsideServiceType::tireChange,
                                             .onHighway = true,
                                             .isSafeLocation = false,
                                             .spareAvailable = true,
                                             .latitude = 33.1,
                                             .longitude = -111.9,
                                             .locationSource = RoadsideLocationSource::staff,
                                             .vehicleYear = 2015,
                                             .vehicleModel = " F-150 "}));
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->latitude, 33.1);
  EXPECT_EQ(placed->locationSource, RoadsideLocationSource::staff);
  EXPECT_TRUE(placed->locationCapturedAt);
  EXPECT_TRUE(placed->onHighway);
  // An explicit false must survive as false and not turn into the null of an unanswered question.
  EXPECT_EQ(placed->isSafeLocation, false);
  // The label is built from the year and the trimmed model; the absent make leaves no extra space.
  EXPECT_EQ(placed->vehicleLabel(), "2015 F-150");

  // Without an organization nothing is created and the result is empty, with no exception.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_FALSE(wait(service().create({})));
}

TEST_F(RoadsideServiceTest, PinsTheDevicePositionOrWritesNothing) {
  const auto id = insertCall("", "");
  FixedLocation location;
  // No position is set yet, so the location service reports itself off. The call must end empty
  // and leave the row alone.
  auto none = service().pinCurrentPosition(id, &location);
  EXPECT_FALSE(wait(std::move(none)));
  EXPECT_TRUE(row(id)["latitude"].is_null());

  // Set before the second call, because whether a position is present is what turns the location
  // service on.
  location.position = device::Position{.latitude = 45.5, .longitude = -122.25,
                                       .accuracyMeters = 12};
  auto pinned = service().pinCurrentPosition(id, &location);
  // Runs queued tasks until the service subscribes. It also stops when the result is ready early
  // or no task is left, so a service that never subscribes fails the assertion below instead of
  // hanging the test.
  while (!location.send && !pinned.isReady() && base::drainPendingTasks()) {
  }
  ASSERT_TRUE(location.send);
  // Only now does a position arrive, which lets the pending call finish and write the row.
  location.send(*location.position);
  const auto fix = wait(std::move(pinned));
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->lat, 45.5);
  const auto stored = row(id);
  // 45.5 and -122.25 have exact binary forms, so plain equality holds after the trip through JSON
  // and the database.
  EXPECT_EQ(stored["latitude"], 45.5);
  EXPECT_EQ(stored["longitude"], -122.25);
  EXPECT_EQ(stored["location_accuracy_m"], 12.0);
  EXPECT_EQ(stored["location_source"], "staff");
  EXPECT_TRUE(stored["location_captured_at"].is_string());
}

TEST_F(RoadsideServiceTest, CopiesTheCustomersPhotosNotOnTheJobYet) {
  const auto job = newJob();
  const std::string bucket = roadsidePhotoAddressPrefix();
  // The full address on this backend, the form in which attachments store a photo.
  const auto ours = [&](const char* name) { return bucket + org_ + "/7/" + name; };
  // The bucket and object name without a host, the form in which a call's row stores a photo.
  const auto named = [&](const char* name) { return "roadside-photos/" + org_ + "/7/" + name; };
  // Rows name the objects; older ones hold the address of whichever host the upload reached.
  // Only the upload's own objects of this organization are copied, whatever else the row holds.
  const Json urls = {named("a.jpg"),
                     named("b.jpg"),
                     "http://localhost:1/storage/v1/object/authenticated/" + named("c.jpg"),
                     "https://evil.test/x.jpg",
                     "roadside-photos/" + otherOrg_ + "/7/d.jpg",
                     bucket + org_ + "/../" + otherOrg_ + "/e.jpg",
                     named("f.jpg?download=1")};
  // The list of photos is bound as $2. The creation time is fixed because the copies are expected
  // to carry it as their capture time.
  const auto id = insertCall(", job_id, customer_photo_urls, created_at",
                             ", " + std::to_string(job) + ", $2::jsonb, '2026-12-19T20:00:00Z'",
                             "", urls.dump());
  // Puts b.jpg on the job beforehand under its full address. It has no file name, which keeps it
  // out of the query for copied rows below.
  sql("insert into public.job_attachments (organization_id, job_id, file_url) values ($1, $2, $3)",
      {org_, std::to_string(job), ours("b.jpg")});
  const auto call = wait(service().byId(id));
  ASSERT_TRUE(call);
  // The screens get this backend's addresses, which the staff session reads.
  EXPECT_EQ(call->customerPhotoUrls,
            (std::vector<std::string>{ours("a.jpg"), ours("b.jpg"), ours("c.jpg"),
                                      "https://evil.test/x.jpg", bucket + otherOrg_ + "/7/d.jpg",
                                      bucket + org_ + "/../" + otherOrg_ + "/e.jpg",
                                      named("f.jpg?download=1")}));
  // Only a.jpg and c.jpg are copied. The second is on the job already, and the rest are a foreign
  // host, another organization's folder, a path that climbs out with "..", and a name with a query
  // string.
  EXPECT_EQ(wait(service().importCustomerPhotosToJob(*call, job)), 2);
  const auto copied = Json::parse(value(
      "select jsonb_agg(jsonb_build_object('name', file_name, 'stage', photo_stage, 'source', "
      "photo_source, 'caption', caption, 'provider', storage_provider, 'at', captured_at, "
      "'lat', captured_latitude) order by file_name)::text from public.job_attachments "
      "where job_id = $1 and file_name is not null",
      {std::to_string(job)}));
  const auto at = base::DateTime::utc(2026, 12, 19, 20).microsecondsSinceEpoch();
  ASSERT_EQ(copied.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The number is the photo's place in the call's list, not a count of copies: c.jpg is at index
    // 2, so its name ends in _2 and the skipped b.jpg leaves a gap.
    EXPECT_EQ(copied[i]["name"], "customer_" + std::to_string(id) + (i ? "_2.jpg" : "_0.jpg"));
    EXPECT_EQ(copied[i]["stage"], "before");
    EXPECT_EQ(copied[i]["source"], "customer");
    EXPECT_EQ(copied[i]["caption"], "Sent by the customer");
    EXPECT_EQ(copied[i]["provider"], "supabase");
    EXPECT_TRUE(copied[i]["lat"].is_null());
    // Compared as instants, since the text form of the time may differ between the two sides.
    EXPECT_EQ(base::DateTime::parse(copied[i]["at"].get<std::string>()).microsecondsSinceEpoch(),
              at);
  }
  // A second import finds both copies on the job and adds nothing, so repeating it is harmless.
  EXPECT_EQ(wait(service().importCustomerPhotosToJob(*call, job)), 0);

  const auto photos = wait(service().jobPhotos(job));
  // The job now has three attachments, but b.jpg was inserted without a stage, so the before group
  // holds just the two copies.
  EXPECT_EQ(photos.before.size(), 2u);
}

using RoadsideRowCapTest = testing::RowCapped<RoadsideServiceTest>;

// The check for photos already attached has to look past the first page of rows; if it saw only
// one capped read, it would copy the photo again.
TEST_F(RoadsideRowCapTest, APhotoOnAJobPastTheRowCapIsNotCopiedAgain) {
  const auto job = newJob();
  const std::string url = roadsidePhotoAddressPrefix() + org_ + "/7/a.jpg";
  // Runs from 0 through rowCap_, which makes one row more than a single read may return, none of
  // them matching the call's photo.
  for (int i = 0; i <= rowCap_; ++i)
    sql("insert into public.job_attachments (organization_id, job_id, file_url) values ($1, $2, "
        "'https://elsewhere.test/' || $3)",
        {org_, std::to_string(job), std::to_string(i)});
  // Last whether read as stored or newest first.
  sql("insert into public.job_attachments (organization_id, job_id, file_url, uploaded_at) "
      "values ($1, $2, $3, now() - interval '1 day')",
      {org_, std::to_string(job), url});
  // The call names the object without a host while the attachment holds its full address, so the
  // two forms must be recognized as the same photo.
  const auto id = insertCall(", job_id, customer_photo_urls",
                             ", " + std::to_string(job) + ", $2::jsonb", "",
                             Json::array({"roadside-photos/" + org_ + "/7/a.jpg"}).dump());
  const auto call = wait(service().byId(id));
  ASSERT_TRUE(call);
  EXPECT_EQ(wait(service().importCustomerPhotosToJob(*call, job)), 0);
  // Counts in the database itself, so a duplicate would be noticed even if the import reported
  // none.
  EXPECT_EQ(value("select count(*)::text from public.job_attachments where job_id = $1 and "
                  "file_url = $2",
                  {std::to_string(job), url}),
            "1");
}

TEST_F(RoadsideRowCapTest, EveryPhotoOfAJobPastTheRowCapIsShownOldestFirst) {
  const auto job = newJob();
  const auto url = [](int i) { return "https://photos.test/" + std::to_string(i) + ".jpg"; };
  // Stored newest first; photos 2 and 1 were uploaded at the same moment, 2 stored first.
  for (int i = pastCap(); i > 0; --i)
    sql("insert into public.job_attachments (organization_id, job_id, file_url, photo_stage, "
        "uploaded_at) values ($1, $2, $3, 'before', timestamptz '2026-03-01 08:00Z' + "
        "greatest($4::int, 2) * interval '1 minute')",
        {org_, std::to_string(job), url(i), std::to_string(i)});
  // Photos 1 and 2 both get minute 2 from greatest(), and the tie is settled by the order of
  // storing, so 2 comes before 1. From 3 on, each photo has its own later minute.
  std::vector<std::string> expected = {url(2), url(1)};
  for (int i = 3; i <= pastCap(); ++i) expected.push_back(url(i));
  std::vector<std::string> shown;
  const JobPhotoGrouping photos = wait(service().jobPhotos(job));
  for (const auto& photo : photos.before) shown.push_back(photo.fileUrl());
  EXPECT_EQ(shown, expected);
}

// The photo list belongs to the customer's side: a staff update of that column must throw and
// leave the list empty.
TEST_F(RoadsideServiceTest, StaffCannotWriteTheCustomersPhotos) {
  const auto id = insertCall("", "");
  EXPECT_ANY_THROW(
      wait(service().update(id, {{"customer_photo_urls", Json::array({"https://evil/x.jpg"})}})));
  EXPECT_EQ(row(id)["customer_photo_urls"], Json::array());
}

// Reading gives an empty result, and the two writes finish without an error while changing
// nothing. That is why the row itself is checked afterwards.
TEST_F(RoadsideServiceTest, AnotherOrganizationsCallIsNeitherReadNorChanged) {
  const auto theirs = insertCall(", location_note", ", 'theirs'", otherOrg_);
  EXPECT_FALSE(wait(service().byId(theirs)));
  wait(service().setStatus(theirs, RoadsideStatus::canceled));
  wait(service().update(theirs, {{"location_note", "ours"}}));
  const auto stored = row(theirs);
  EXPECT_EQ(stored["status"], "new");
  EXPECT_EQ(stored["location_note"], "theirs");
}

}  // namespace
}  // namespace app
