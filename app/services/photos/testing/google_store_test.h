// A signed-up owner of a new organization on the local backend, with one job, and Google's
// sign-in, Drive and Photos played by local fakes: what the Google store tests start from.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/auth/oauth/testing/google_test_env.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/photos/google_drive_service.h"
#include "app/services/photos/google_photos_service.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "base/debug_log.h"
#include "platform/http/testing/fake_google_drive.h"
#include "platform/http/testing/fake_google_photos.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

using supabase::testing::wait;

// Fixture built around process-wide singletons, environment variables and a console sink. What
// SetUp installs in them outlives the test object unless TearDown takes it out again, so the two
// must be changed together.
class GoogleStoreTest : public ::testing::Test {
 protected:
  // TearDown unsets exactly these names. A variable that SetUp sets but this list lacks would stay
  // set for later tests in the same process.
  static constexpr const char* kHosts[] = {
      "BALTRUNE_GOOGLE_API_URL", "BALTRUNE_GOOGLE_PHOTOS_LIBRARY_URL",
      "BALTRUNE_GOOGLE_PHOTOS_PICKER_URL", "BALTRUNE_GOOGLE_DRIVE_WEB_URL",
      "BALTRUNE_GOOGLE_PHOTOS_WEB_URL"};

  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    // The skip returns from SetUp before google_ exists. TearDown still runs after a skip and uses
    // the null google_ to tell that there is nothing to undo.
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    backend_ = *env;
    google_ = std::make_unique<GoogleTestEnv>();
    drive_ = std::make_unique<http::testing::FakeGoogleDrive>(google_->oauth);
    photos_ = std::make_unique<http::testing::FakeGooglePhotos>(google_->oauth);
    // The last argument, 1, overwrites a value already in the environment, so the tests reach the
    // fakes whatever the shell had set.
    setenv("BALTRUNE_GOOGLE_API_URL", drive_->url().c_str(), 1);
    setenv("BALTRUNE_GOOGLE_PHOTOS_LIBRARY_URL", photos_->libraryUrl().c_str(), 1);
    setenv("BALTRUNE_GOOGLE_PHOTOS_PICKER_URL", photos_->pickerUrl().c_str(), 1);
    setenv("BALTRUNE_GOOGLE_DRIVE_WEB_URL", "https://drive.example", 1);
    setenv("BALTRUNE_GOOGLE_PHOTOS_WEB_URL", "https://photos.example", 1);
    // The sink keeps a pointer to this fixture, so it must be replaced before the fixture is
    // destroyed.
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });

    SupaLoom::reinitialize(backend_.anonKey, backend_.url);
    const std::string email = supabase::testing::uniqueEmail("gstore");
    ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, kPassword)).session);
    org_ = supabase::testing::organizationOwnedBy(backend_, email, "Photo Co", true);
    wait(SupaLoom::client()->auth().signInWithPassword(email, kPassword));
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org_, .role = "owner"});
    // The service is a singleton, so settings loaded by an earlier test could still be held here.
    OrgPhotoStorageService::instance().clearCache();
    userId_ = SupaLoom::client()->auth().currentUser()->id;
    auto job = supabase::testing::sql(
        backend_,
        "insert into public.jobs (organization_id, job_id, title) values ($1::uuid, 'JOB-7', "
        "'Roof') returning id",
        {org_});
    // The SQL helper returns values as text, hence the conversion of the id.
    jobId_ = std::stoll(job[0]["id"].get<std::string>());
    // Reads the two members at each call, so a test can change settings or settingsFail midway and
    // the next read sees it. The second value is true for a successful read, hence the negation.
    // The lambda captures this, so TearDown has to remove it.
    drive().setSettingsReader([this]() {
      return base::Future<DriveSettingsRead>::ready({settings, !settingsFail});
    });
  }

  void TearDown() override {
    if (!google_) return;
    // Sign-outs come first, while the fakes, the redirected addresses and the backend client are
    // all still in place.
    wait(GoogleDriveService::instance().signOut());
    wait(GooglePhotosService::instance().signOut());
    drive().setSettingsReader({});
    AuthService::instance().setOrganizationContext(std::nullopt);
    OrgPhotoStorageService::instance().clearCache();
    base::setDebugConsoleSink({});
    for (const char* name : kHosts) unsetenv(name);
    SupaLoom::dispose();
    // Runs after the sign-outs, so the lines they printed are checked too.
    for (const auto& line : console_) {  // tokens never reach the console
      EXPECT_EQ(line.find("ya29."), std::string::npos) << line;
      EXPECT_EQ(line.find("1//"), std::string::npos) << line;
    }
  }

  static GoogleDriveService& drive() { return GoogleDriveService::instance(); }
  static GooglePhotosService& photos() { return GooglePhotosService::instance(); }

  // What the organization's settings read gives; `settingsFail` makes it a failed read.
  std::optional<DriveOrgSettings> settings = DriveOrgSettings{};
  bool settingsFail = false;
  // The explicit length of 16 covers the literal's 15 characters and its terminating zero, so the
  // file's bytes end in a zero byte. The ids come from SetUp, so call this only from a test body.
  PhotoUpload upload(std::string fileName = "Roof_01.jpg") {
    return {.caption = "East side",
            .clientName = "Smith & Sons",
            .fileBytes = std::string("\xff\xd8\xff\xe0 jpeg bytes", 16),
            .fileName = std::move(fileName),
            .jobCode = "JOB-7",
            .jobTitle = "Roof",
            .jobStartDate = base::DateTime::utc(2024, 3, 5),
            .mimeType = "image/jpeg",
            .organizationId = org_,
            .userId = userId_,
            .jobId = jobId_};
  }

  // This organization's attachment rows, oldest first; every value as text.
  base::Json rows() {
    return supabase::testing::sql(
        backend_,
        "select * from public.job_attachments where organization_id = $1::uuid order by id",
        {org_});
  }

  // Searching backwards from position 0 can match only at the start of the line, which makes this
  // a prefix test.
  bool consoleHas(const std::string& start) const {
    for (const auto& line : console_)
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }

  static constexpr char kPassword[] = "a long enough password 1";
  supabase::testing::BackendEnv backend_;
  // Declared before the two fakes that were given its oauth member: members are destroyed in
  // reverse order, so the fakes go first.
  std::unique_ptr<GoogleTestEnv> google_;
  std::unique_ptr<http::testing::FakeGoogleDrive> drive_;
  std::unique_ptr<http::testing::FakeGooglePhotos> photos_;
  std::string org_;
  std::string userId_;
  std::int64_t jobId_ = 0;
  std::vector<std::string> console_;
};

}  // namespace app::testing
