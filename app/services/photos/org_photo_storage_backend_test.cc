// The organization's photo-store settings against the local backend.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "app/services/photos/photo_storage_provider.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using supabase::testing::wait;

// Fixture around the one process-wide service. Tests act on two separate things: the organization
// context the app believes in, through as(), and the real rows, through sql(). Keeping them apart
// is what lets a test make the app and the backend disagree about a role.
class OrgPhotoStorageBackendTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip raised in the base SetUp does not stop this override, so it has to be tested here
    // before going on.
    if (IsSkipped()) return;
    // The service is a singleton, so settings held by an earlier test would otherwise still be
    // there.
    service().clearCache();
  }
  void TearDown() override {
    service().clearCache();
    OrganizationBackendTest::TearDown();
  }
  static OrgPhotoStorageService& service() { return OrgPhotoStorageService::instance(); }
  // Reads the row with plain SQL instead of through the service, so held settings cannot make a
  // check pass. Booleans arrive as the text "t" or "f". The null test in front makes connected_now
  // false, not null, when there is no connection time.
  base::Json org() {
    return sql("select *, google_drive_connected_at is not null and "
               "abs(extract(epoch from now() - google_drive_connected_at)) < 120 as connected_now "
               "from public.organizations where id = $1",
               {orgId_})
        .at(0);
  }
  // Changes only the role the app holds for this organization; the membership row in the database
  // is untouched.
  void as(const std::string& role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = orgId_, .role = role});
  }
  // Calls and waits inside the same try, so a PhotoStateError from either step is caught. An empty
  // result means nothing was refused; other exception types pass through and fail the test.
  template <typename F>
  std::string refusal(F&& f) {
    try {
      wait(f());
    } catch (const PhotoStateError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(OrgPhotoStorageBackendTest, AdminsConnectAndDisconnectTheCompanyDrive) {
  // A row that exists but has no connection loads as default settings, not as nullopt.
  EXPECT_EQ(wait(service().load()), OrgPhotoStorageSettings{});
  wait(service().saveGoogleDriveConnection("drive@co.test", false, "root-1"));
  auto row = org();
  EXPECT_EQ(row["photo_storage_provider"], "google_drive");
  EXPECT_EQ(row["google_drive_connected_by"], SupaLoom::client()->auth().currentUser()->id);
  // A time stored with the wrong offset would miss the window: one hour off is 3600 seconds
  // against a limit of 120.
  EXPECT_EQ(row["connected_now"], "t");  // written in UTC
  auto held = service().settings();
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->isGoogleDriveConnected());
  EXPECT_FALSE(held->googleDriveLinkSharing);

  wait(service().setLinkSharing(true));
  EXPECT_TRUE(service().settings()->googleDriveLinkSharing);

  // Members are refused, and the row stays as it was.
  as("member");
  // These three refusals come from the role test in the app, before an update is sent.
  EXPECT_EQ(refusal([] { return service().clearGoogleDriveConnection(); }),
            "Only admins can disconnect organization photo storage.");
  EXPECT_EQ(refusal([] { return service().setLinkSharing(false); }),
            "Only admins can change photo link sharing.");
  EXPECT_EQ(refusal([] { return service().saveGoogleDriveConnection("a@b.c", true, "r"); }),
            "Only admins can connect organization photo storage.");
  EXPECT_EQ(org()["google_drive_root_folder_id"], "root-1");

  as("admin");
  wait(service().clearGoogleDriveConnection());
  row = org();
  EXPECT_TRUE(row["google_drive_root_folder_id"].is_null());
  EXPECT_TRUE(row["google_drive_connected_at"].is_null());
  // The store choice and the switch stay.
  EXPECT_EQ(row["photo_storage_provider"], "google_drive");
  EXPECT_EQ(service().settings()->photoStorageProvider, PhotoStorageProviderType::googleDrive);
  EXPECT_TRUE(service().settings()->googleDriveLinkSharing);

  AuthService::instance().setOrganizationContext(std::nullopt);
  // Saving tests for an organization before it tests the role, so this case has its own sentence.
  EXPECT_EQ(refusal([] { return service().saveGoogleDriveConnection("a@b.c", true, "r"); }),
            "No organization selected.");
}

TEST_F(OrgPhotoStorageBackendTest, AWriteTheBackendRefusesIsARefusal) {
  wait(service().saveGoogleDriveConnection("drive@co.test", false, "root-1"));
  const std::string email = supabase::testing::uniqueEmail("photo-store-member");
  // Signing up makes the new user the client's current user, so the membership row below and the
  // later requests are for that user, not the owner.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1, $2, 'member')",
      {orgId_, SupaLoom::client()->auth().currentUser()->id});
  // The app believes the member is an admin; the backend leaves the row alone without an error.
  as("admin");
  // The app's role test passes here, so the sentence can only come from the update handing back no
  // row.
  EXPECT_EQ(refusal([] { return service().setLinkSharing(true); }),
            "Only admins can change photo link sharing.");
  EXPECT_EQ(refusal([] { return service().clearGoogleDriveConnection(); }),
            "Only admins can disconnect organization photo storage.");
  EXPECT_EQ(refusal([] { return service().saveGoogleDriveConnection("me@x.test", true, "mine"); }),
            "Only admins can connect organization photo storage.");
  const auto row = org();
  EXPECT_EQ(row["google_drive_root_folder_id"], "root-1");
  EXPECT_EQ(row["google_drive_account_email"], "drive@co.test");
  EXPECT_EQ(row["google_drive_link_sharing"], "f");
}

TEST_F(OrgPhotoStorageBackendTest, SettingsAreHeldForTheOrganizationTheyWereReadFor) {
  // Set behind the service's back, so the value can reach settings() only through a real read.
  sql("update public.organizations set photo_storage_provider = 'immich' where id = $1", {orgId_});
  ASSERT_TRUE(wait(service().load()));
  EXPECT_EQ(service().settings()->photoStorageProvider, PhotoStorageProviderType::immich);

  // Another organization current: nothing held for it until it is read.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrgId_, .role = "owner"});
  // The immich settings are still held, but under the first organization's id, which no longer
  // matches the current one.
  EXPECT_EQ(service().settings(), std::nullopt);
  EXPECT_EQ(wait(service().load()), std::nullopt);  // not a member: no row

  as("owner");
  // The read for the other organization replaced what was held, so this one must be read again
  // before the failure below has anything to keep.
  ASSERT_TRUE(wait(service().load()));
  // A failed read keeps what was held, and says so.
  SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
  // The next read fails, and load() answers with the settings already held instead of throwing.
  EXPECT_EQ(wait(service().load())->photoStorageProvider, PhotoStorageProviderType::immich);
  EXPECT_TRUE(service().lastLoadFailed());

  service().clearCache();
  EXPECT_EQ(service().settings(), std::nullopt);
  EXPECT_FALSE(service().lastLoadFailed());
}

TEST_F(OrgPhotoStorageBackendTest, TeamEmailsMergeProfilesAndRoster) {
  const std::string ownerEmail = SupaLoom::client()->auth().currentUser()->email;
  // Adds the user by SQL without signing in, so the owner stays the current user and ownerEmail
  // stays the address teamEmails() starts from.
  auto member = [&](const std::string& tag) {
    const std::string id = sql("insert into auth.users (email) values ($1) returning id",
                               {supabase::testing::uniqueEmail(tag)})
                               .at(0)
                               .at("id")
                               .get<std::string>();
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1, $2, 'member')",
        {orgId_, id});
    return id;
  };
  const std::string ann = member("ann"), bob = member("bob"), cy = member("cy");
  // Ann's address differs from her roster one only in case and spaces, so the two must merge.
  // Bob's value has no @ and is dropped. Cy has no profile address and must be found through the
  // roster.
  sql("insert into public.user_profiles (id, email) values ($1, ' Ann@Example.TEST '), "
      "($2, '555-0100'), ($3, null)",
      {ann, bob, cy});
  sql("insert into public.technicians (organization_id, user_id, full_name, email) values "
      "($1, $2, 'Ann', 'ann@example.test'), ($1, $3, 'Cy', 'Cy@Example.test')",
      {orgId_, ann, cy});
  // Someone else's organization's roster does not count.
  sql("insert into public.technicians (organization_id, full_name, email) values ($1, 'X', "
      "'x@other.test')",
      {otherOrgId_});

  const auto emails = wait(service().teamEmails());
  // The result comes back sorted and in lower case, so the expected list needs both before a plain
  // comparison works.
  std::vector<std::string> want = {"ann@example.test", "cy@example.test", toLowerText(ownerEmail)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(emails, want);
}

}  // namespace
}  // namespace app
