// Live location sharing against the stand-in GeoClue on a private bus and the local backend: the
// row before and after the first fix, upload spacing, the switch per user across an account
// switch, opt-out clearing the position (sent again after a failure), the team's recent positions,
// and who may read whose row.
#include "app/services/location/location_tracking_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/services/testing/proxied_owner_backend_test.h"
#include "base/debug_log.h"
#include "platform/device/testing/fake_geoclue.h"
#include "platform/notifications/testing/private_bus.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;
using device::testing::FakeGeoClue;
using device::testing::waitUntil;
using supabase::testing::wait;

TEST(TechLocationPin, LastSeenLabelsAndInitials) {
  const DateTime now = DateTime::utc(2026, 6, 1, 12, 0);
  struct Seen {
    std::chrono::seconds ago;
    const char* label;
  };
  // The values sit at the borders between labels: 119 s is still "Just now" and 120 s is "2m ago".
  // Partial units are dropped, so 59 min 59 s reads 59m and 3 h 59 min reads 3h. A time 300 s in
  // the future counts as just now.
  for (Seen c : {Seen{std::chrono::seconds(119), "Just now"}, Seen{std::chrono::seconds(120), "2m ago"},
                 Seen{std::chrono::seconds(59 * 60 + 59), "59m ago"},
                 Seen{std::chrono::seconds(3600), "1h ago"},
                 Seen{std::chrono::seconds(3 * 3600 + 59 * 60), "3h ago"},
                 Seen{std::chrono::seconds(-300), "Just now"}}) {
    TechLocationPin pin{.name = "Ann", .updatedAt = now.subtract(c.ago)};
    EXPECT_EQ(pin.lastSeenLabel(now), c.label) << c.ago.count();
  }
  struct Name {
    const char* name;
    const char* initials;
  };
  // At most two initials are expected. Blanks around a name do not matter, but two blanks between
  // names leave just the first initial. É is one letter, although UTF-8 stores it in two bytes.
  for (Name c : {Name{"ann marie smith", "AM"}, Name{"  Bob ", "B"}, Name{"Cy  Dee", "C"},
                 Name{"", ""}, Name{"Émile zola", "ÉZ"}}) {
    EXPECT_EQ(TechLocationPin{.name = c.name}.initials(), c.initials) << c.name;
  }
}

class LocationSharingTest : public testing::ProxiedOwnerBackendTest {
 protected:
  LocationSharingTest() : ProxiedOwnerBackendTest({.tag = "sharing", .organization = "Crew Co"}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skip in the base SetUp returns from that function only, so this one has to stop by itself
    // before it builds on a backend that is not there.
    if (IsSkipped()) return;
    // A new empty store for each test, so no switch or owed opt-out carries over from the one
    // before.
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    geoclue_ = std::make_unique<FakeGeoClue>(notifications::testing::privateSessionBus());
    location_ =
        std::make_unique<device::GeoClueGeolocation>(notifications::testing::privateSessionBus());
    service().resetForTesting();
    service().setGeolocationForTesting(location_.get());
    // Read at each call, so a test changes the service's time by assigning now_.
    service().setNowForTesting([this] { return now_; });
    base::setDebugConsoleSink([this](std::string_view l) { console_.emplace_back(l); });
  }
  void TearDown() override {
    // The service holds a raw pointer to location_ and a lambda that captures this fixture. Both
    // are taken back before the objects are destroyed, or the lasting instance would keep dangling
    // references.
    service().resetForTesting();
    service().setGeolocationForTesting(nullptr);
    service().setNowForTesting(nullptr);
    base::setDebugConsoleSink(nullptr);
    location_.reset();
    geoclue_.reset();
    prefs::Preferences::setInstanceForTesting(nullptr);
    ProxiedOwnerBackendTest::TearDown();
  }
  static LocationTrackingService& service() { return LocationTrackingService::instance(); }

  // The stored row of a user, or null.
  Json row(const std::string& userId) {
    // The row comes back as JSON text, and empty text means there is no row. A null result
    // therefore means no row, while a cleared column shows up as a null member of an existing row.
    const std::string text = value(
        "select to_jsonb(t)::text from public.technician_locations t where user_id = $1::uuid",
        {userId});
    return text.empty() ? Json() : Json::parse(text);
  }
  // A fix from the device; waits until the service has it and any upload it started finished.
  void fix(double latitude, double longitude, bool uploads = true, double heading = -1,
           double speed = -1) {
    // Read before the move, so an upload that finishes quickly is still seen as a new one.
    const int before = service().uploadsFinished();
    geoclue_->move(latitude, longitude, 8, DateTime::now(), heading, speed);
    // Only the latitude is compared, so successive fixes in a test need different latitudes; with
    // the same one this wait would end at once. A failed assertion leaves this helper only, and
    // the test goes on.
    ASSERT_TRUE(waitUntil([&] {
      return service().lastPosition() && service().lastPosition()->latitude == latitude;
    }));
    // With uploads false only the arrival of the fix is awaited, and the caller checks that the
    // count did not move.
    if (uploads) ASSERT_TRUE(waitUntil([&] { return service().uploadsFinished() > before; }));
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  std::unique_ptr<FakeGeoClue> geoclue_;
  std::unique_ptr<device::GeoClueGeolocation> location_;
  DateTime now_ = DateTime::now();
  std::vector<std::string> console_;
};

TEST_F(LocationSharingTest, AZeroRowBeforeTheFirstFixThenThatFixAtOnceThenOncePerMinute) {
  ASSERT_TRUE(wait(service().enableSharing()));
  EXPECT_TRUE(service().sharingEnabled());
  Json stored = row(ownerId_);
  ASSERT_FALSE(stored.is_null());
  EXPECT_EQ(stored["latitude"], 0.0);
  EXPECT_EQ(stored["longitude"], 0.0);
  EXPECT_EQ(stored["sharing_enabled"], true);
  EXPECT_EQ(stored["organization_id"], org_);
  EXPECT_EQ(stored["accuracy"], nullptr);  // the switch writes no fix details

  // The client has to be active with its distance threshold set before the device moves, or the
  // move could come too early to be delivered.
  ASSERT_TRUE(waitUntil([&] {
    return !geoclue_->clients().empty() && geoclue_->clients().begin()->second.active &&
           geoclue_->clients().begin()->second.distanceThreshold == 50;
  }));
  // Goes up at once although the zero row was written a moment ago: that first write neither
  // counts as an upload nor starts the spacing.
  fix(52.52, 13.405, true, 90, 12.5);
  EXPECT_EQ(service().uploadsFinished(), 1);
  stored = row(ownerId_);
  EXPECT_EQ(stored["latitude"], 52.52);
  EXPECT_EQ(stored["accuracy"], 8.0);
  EXPECT_EQ(stored["heading"], 90.0);
  EXPECT_EQ(stored["speed"], 12.5);

  now_ = now_.add(std::chrono::seconds(30));
  // The service receives this fix but does not send it, since only 30 s have passed since the last
  // upload. The row keeps 52.52.
  fix(52.53, 13.405, false);
  EXPECT_EQ(service().uploadsFinished(), 1);
  EXPECT_EQ(row(ownerId_)["latitude"], 52.52);

  now_ = now_.add(std::chrono::seconds(31));  // 61 s after the first upload
  // No heading is given, so the helper passes -1. The stored 90 has to be replaced by null, not
  // kept.
  fix(52.54, 13.405);
  EXPECT_EQ(service().uploadsFinished(), 2);
  stored = row(ownerId_);
  EXPECT_EQ(stored["latitude"], 52.54);
  EXPECT_EQ(stored["heading"], nullptr);  // not known to the device
}

TEST_F(LocationSharingTest, WithLocationServicesOffTheSwitchStaysOffAndThePreferenceUntouched) {
  geoclue_->setAvailableAccuracyLevel(0);
  EXPECT_FALSE(wait(service().enableSharing()));
  EXPECT_FALSE(service().sharingEnabled());
  // The refusal comes before any write: no preference is stored and no row is created.
  EXPECT_TRUE(prefs_->writeLog().empty());
  EXPECT_TRUE(row(ownerId_).is_null());

  // Location is available again, so this time it is the refused start that makes the switch fail.
  geoclue_->setAvailableAccuracyLevel(8);
  geoclue_->refuseStart(true);  // the agent refuses the application
  EXPECT_FALSE(wait(service().enableSharing()));
  EXPECT_TRUE(prefs_->writeLog().empty());
}

TEST_F(LocationSharingTest, TheSwitchIsPerUserAndAnAccountSwitchStopsItAndUploadsNothing) {
  ASSERT_TRUE(wait(service().enableSharing()));
  fix(10, 20);
  ASSERT_EQ(row(ownerId_)["latitude"], 10.0);

  const std::string member = signInMember("sharing-member");
  // Nobody told the service to stop; the change of user alone has to switch sharing off.
  EXPECT_FALSE(service().sharingEnabled());
  // The old client is stopped over the bus, so its state is polled instead of read once.
  ASSERT_TRUE(waitUntil([&] { return !geoclue_->clients().begin()->second.active; }));
  // A move after the account switch must reach neither row: the member still has none and the
  // owner's stays at latitude 10.
  geoclue_->move(11, 21, 5, DateTime::now());
  wait(service().loadSharingPreference());  // the member never switched it on
  EXPECT_FALSE(service().sharingEnabled());
  EXPECT_TRUE(row(member).is_null());
  EXPECT_EQ(row(ownerId_)["latitude"], 10.0);

  // With nobody signed in, loading the preference leaves sharing off.
  AuthService::instance().setCurrentUser(std::nullopt);  // signed out
  wait(service().loadSharingPreference());
  EXPECT_FALSE(service().sharingEnabled());

  signInOwner();  // back: sharing resumes for the one who turned it on
  wait(service().loadSharingPreference());
  EXPECT_TRUE(service().sharingEnabled());
  // The key ends in the user id, which is why the owner's setting survived the member's session.
  EXPECT_EQ(prefs_->getBool(std::string(LocationTrackingService::kPreferenceKey) + ":" + ownerId_),
            true);
}

TEST_F(LocationSharingTest, OptOutClearsThePositionAndAFailedOneIsSentAtTheNextStart) {
  ASSERT_TRUE(wait(service().enableSharing()));
  fix(40, -3);
  // The note of an owed opt-out is kept per user, like the switch itself.
  const std::string pending =
      std::string(LocationTrackingService::kPendingOptOutKey) + ":" + ownerId_;

  // The opt-out's write does not reach the backend.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    // Only the PATCH for this table is answered by the proxy, with a 503, and so does not reach
    // the backend. An empty result lets the other requests through.
    if (r.method == "PATCH" && r.target.starts_with("/rest/v1/technician_locations"))
      return testing::ProxyAnswer{503, R"({"message":"unavailable"})"};
    return std::nullopt;
  };
  wait(service().disableSharing());
  // Sharing goes off on the device even though the write failed. The row still has latitude 40,
  // and the pending key records that the opt-out is owed.
  EXPECT_FALSE(service().sharingEnabled());
  EXPECT_EQ(row(ownerId_)["latitude"], 40.0);
  EXPECT_EQ(prefs_->getBool(pending), true);

  proxy_->intercept = nullptr;
  // Loading the preference sends the owed opt-out: the position becomes null, the pending key is
  // removed and sharing stays off.
  wait(service().loadSharingPreference());  // the next start
  Json stored = row(ownerId_);
  EXPECT_EQ(stored["latitude"], nullptr);
  EXPECT_EQ(stored["longitude"], nullptr);
  EXPECT_EQ(stored["accuracy"], nullptr);
  EXPECT_EQ(stored["sharing_enabled"], false);
  EXPECT_FALSE(prefs_->containsKey(pending));
  EXPECT_FALSE(service().sharingEnabled());
  EXPECT_TRUE(wait(service().loadTeamLocations()).empty());
}

TEST_F(LocationSharingTest, AnUploadThatLandsAfterTheOptOutDoesNotShareThePositionAgain) {
  ASSERT_TRUE(wait(service().enableSharing()));
  fix(40, -3);
  // Past the one-minute spacing, so the next fix is uploaded at all.
  now_ = now_.add(std::chrono::seconds(61));

  // The next upload is on its way but slow: the opt-out overtakes it.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    // Holds uploads, which are POSTs, while the opt-out's PATCH passes.
    return r.method == "POST" && r.target.starts_with("/rest/v1/technician_locations")
               ? testing::FaultProxy::Step::kHold
               : testing::FaultProxy::Step::kForward;
  };
  const int before = service().uploadsFinished();
  geoclue_->move(41, -4, 8, DateTime::now());
  ASSERT_TRUE(waitUntil([&] { return proxy_->heldCount() == 1; }));
  // Later requests pass again; the upload already held stays where it is until releaseHeld.
  proxy_->policy = nullptr;
  wait(service().disableSharing());
  // The opt-out has landed while the older upload still waits, which is the order this test needs.
  ASSERT_EQ(row(ownerId_)["latitude"], nullptr);

  proxy_->releaseHeld();
  // The count rises once the late upload is over, so the row read next shows its effect, if it had
  // one.
  ASSERT_TRUE(waitUntil([&] { return service().uploadsFinished() > before; }));
  const Json stored = row(ownerId_);
  EXPECT_EQ(stored["sharing_enabled"], false);
  // The late upload carried latitude 41; neither that nor the flag may come back.
  EXPECT_EQ(stored["latitude"], nullptr);
  EXPECT_EQ(stored["longitude"], nullptr);
  // The opt-out itself got through, so none is owed.
  EXPECT_FALSE(
      prefs_->containsKey(std::string(LocationTrackingService::kPendingOptOutKey) + ":" + ownerId_));
  EXPECT_TRUE(wait(service().loadTeamLocations()).empty());
}

TEST_F(LocationSharingTest, AnUploadFinishingAfterAnAccountSwitchDoesNotHoldBackTheNextUsersFirstFix) {
  ASSERT_TRUE(wait(service().enableSharing()));
  // Set only after enableSharing, so the zero row gets through and the hold catches the upload of
  // the fix.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    return r.method == "POST" && r.target.starts_with("/rest/v1/technician_locations")
               ? testing::FaultProxy::Step::kHold
               : testing::FaultProxy::Step::kForward;
  };
  // Moves the device directly, because the fix helper would wait for an upload that cannot finish
  // while it is held.
  geoclue_->move(40, -3, 8, DateTime::now());
  ASSERT_TRUE(waitUntil([&] { return proxy_->heldCount() == 1; }));
  proxy_->policy = nullptr;

  const std::string member = signInMember("sharing-next");
  const int before = service().uploadsFinished();
  // Released only after the member has signed in, so the owner's upload ends during the next
  // user's session.
  proxy_->releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return service().uploadsFinished() > before; }));

  // The member's own run: their first fix goes up at once, whatever the owner's run did.
  ASSERT_TRUE(wait(service().enableSharing()));
  ASSERT_EQ(row(member)["latitude"], 0.0);
  // now_ has not moved in this test. An upload time left over from the owner's run would therefore
  // hold this fix back as too early.
  fix(41, -4);
  EXPECT_EQ(row(member)["latitude"], 41.0);
}

TEST_F(LocationSharingTest, AMemberWhoLeavesTheOrganizationTakesTheirPositionAlong) {
  const std::string member = signInMember("sharing-leaver");
  ASSERT_TRUE(wait(service().enableSharing()));
  fix(40, -3);
  // The membership is deleted straight in the database, so the app still has the old organization
  // when it opts out.
  sql("delete from public.organization_members where organization_id = $1::uuid and "
      "user_id = $2::uuid",
      {org_, member});
  wait(service().disableSharing());

  signInOwner();
  EXPECT_TRUE(wait(service().loadTeamLocations()).empty());
  const Json stored = row(member);
  // Either outcome will do, a deleted row or one without a position, as long as no latitude is
  // left behind.
  EXPECT_TRUE(stored.is_null() || stored["latitude"].is_null()) << stored.dump();

  // Sharing in the organization they move to.
  const std::string next =
      value("insert into public.organizations (name) values ('Next Crew') returning id::text");
  // The membership has to exist before the member switches sharing on in the new organization.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1::uuid, $2::uuid, 'member')",
      {next, member});
  const std::string email = value("select email from auth.users where id = $1::uuid", {member});
  wait(SupaLoom::client()->auth().signInWithPassword(email, kPassword));
  // The app's user and organization are set by hand here, after the client's own sign-in.
  AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = next, .role = "member"});
  ASSERT_TRUE(wait(service().enableSharing()));
  // The lookup goes by user alone, so this shows that the user's row now belongs to the new
  // organization.
  EXPECT_EQ(row(member)["organization_id"], next);
  EXPECT_EQ(row(member)["sharing_enabled"], true);
}

TEST_F(LocationSharingTest, TheTeamListHoldsSharersOfTheLastTwoHoursNamedByTheirTechnicianRecord) {
  // A fixed time makes the two-hour limit exact: a row 7200 s old is still listed, one of 7201 s
  // is not.
  now_ = DateTime::utc(2026, 3, 2, 10, 0);
  const std::string limit = now_.subtract(std::chrono::seconds(7200)).toIso8601String();
  const std::string past = now_.subtract(std::chrono::seconds(7201)).toIso8601String();
  // Inserts a row for a random user id and returns that id. The latitudes 1 to 4 serve as labels
  // that tell the rows apart later.
  auto share = [&](const char* lat, const std::string& at, bool sharing = true) {
    return value("insert into public.technician_locations (user_id, organization_id, latitude, "
                 "longitude, updated_at, sharing_enabled) values (gen_random_uuid(), $1::uuid, "
                 "$2::float8, 5, $3::timestamptz, $4::boolean) returning user_id::text",
                 {org_, lat, at, sharing ? "true" : "false"});
  };
  const std::string named = share("1", limit);
  share("2", past);                // 2 h 1 s ago: hidden
  share("3", limit, false);        // not sharing
  share("4", now_.toIso8601String());  // no technician record: "Tech"
  // Linked through user_id to the first sharer, whose pin takes its name from this record.
  sql("insert into public.technicians (organization_id, full_name, is_active, user_id) "
      "values ($1::uuid, 'Ann Marie', true, $2::uuid)",
      {org_, named});
  auto pins = wait(service().loadTeamLocations());
  ASSERT_EQ(pins.size(), 2u);
  // No order is expected from the service; sorting by latitude puts row 1 before row 4.
  std::sort(pins.begin(), pins.end(), [](auto& a, auto& b) { return a.latitude < b.latitude; });
  EXPECT_EQ(pins[0].name, "Ann Marie");
  EXPECT_EQ(pins[0].updatedAt, DateTime::parse(limit));
  // The same instant as the limit, but handed out as local time.
  EXPECT_FALSE(pins[0].updatedAt.isUtc());
  EXPECT_EQ(pins[1].name, "Tech");
  EXPECT_EQ(pins[1].longitude, 5.0);

  // Without an organization the list is empty and the call does not fail.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service().loadTeamLocations()).empty());
}

TEST_F(LocationSharingTest, AMemberWithoutTheDispatchOrTeamAdminAreaReadsOnlyTheirOwnRow) {
  ASSERT_TRUE(wait(service().enableSharing()));  // the owner's row
  // The group sets dispatch to none and does not mention teamAdmin, so neither area opens the
  // team's rows.
  const std::string group = value(
      "insert into public.permission_groups (organization_id, name, area_permissions) "
      "values ($1::uuid, 'Field only', '{\"navToday\": \"edit\", \"dispatch\": \"none\"}') "
      "returning id::text",
      {org_});
  const std::string member = signInMember("sharing-field");
  sql("update public.organization_members set permission_group_id = $1::uuid "
      "where user_id = $2::uuid",
      {group, member});
  // Now two rows exist, the owner's and the member's, so the counts below tell one's own row from
  // the whole team.
  ASSERT_TRUE(wait(service().enableSharing()));  // the member's own row
  // Reads the table without a filter, so the backend's own rules for the signed-in user decide
  // which rows come back.
  auto visible = [&] {
    std::vector<std::string> users;
    const Json rows =
        wait(SupaLoom::client()->from("technician_locations").select("user_id").execute());
    for (const auto& r : rows) users.push_back(r["user_id"].get<std::string>());
    std::sort(users.begin(), users.end());
    return users;
  };
  EXPECT_EQ(visible(), std::vector<std::string>{member});
  // The service reads under the same rules, so its list holds the member alone.
  EXPECT_EQ(wait(service().loadTeamLocations()).size(), 1u);

  // The group's dispatch area, or team admin, shows the team; so does no group at all.
  for (const char* areas : {R"({"dispatch": "view"})", R"({"teamAdmin": "edit"})"}) {
    // Replaces the whole set of areas, so each round tests one area by itself. The change applies
    // to the next read without a new sign-in.
    sql("update public.permission_groups set area_permissions = $1::jsonb where id = $2::uuid",
        {areas, group});
    EXPECT_EQ(visible().size(), 2u) << areas;
  }
  sql("update public.organization_members set permission_group_id = null where user_id = $1::uuid",
      {member});
  EXPECT_EQ(visible().size(), 2u);

  // Nobody writes another's row.
  EXPECT_ANY_THROW(wait(SupaLoom::client()
                            ->from("technician_locations")
                            .insert({{"user_id", ownerId_}, {"organization_id", org_},
                                     {"sharing_enabled", true}})
                            .execute()));
  // Unlike the insert, an update of a row that the rules keep from the user matches nothing and
  // raises no error. The owner's row is therefore read back, and it still has the 0 from switching
  // sharing on.
  wait(SupaLoom::client()
           ->from("technician_locations")
           .update({{"latitude", 1.0}})
           .eq("user_id", ownerId_)
           .execute());
  EXPECT_EQ(row(ownerId_)["latitude"], 0.0);
}

TEST_F(LocationSharingTest, OneFixOnDemand) {
  // Asks the location client directly; sharing is not switched on in this test.
  auto f = DevicePosition::current(location_.get());
  // The request has to be active before the device moves, or the only fix could be missed.
  ASSERT_TRUE(waitUntil([&] { return !geoclue_->clients().empty() &&
                                     geoclue_->clients().begin()->second.active; }));
  geoclue_->move(48.1, 11.6, 4, DateTime::now());
  const auto position = wait(std::move(f));
  ASSERT_TRUE(position);
  EXPECT_EQ(position->lat, 48.1);
  EXPECT_EQ(position->lng, 11.6);
  EXPECT_EQ(position->accuracyM, 4.0);
  // One fix is enough: the client has to stop afterwards instead of watching on.
  ASSERT_TRUE(waitUntil([&] { return !geoclue_->clients().begin()->second.active; }));

  // With location unavailable the request ends without a position.
  geoclue_->setAvailableAccuracyLevel(0);
  EXPECT_FALSE(wait(DevicePosition::current(location_.get())));
}

}  // namespace
}  // namespace app
