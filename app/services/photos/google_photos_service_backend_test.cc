#include "app/services/photos/google_photos_service.h"

#include <gtest/gtest.h>

#include "app/services/photos/testing/google_store_test.h"
#include "base/clock.h"

namespace app {
namespace {

using supabase::testing::wait;

constexpr char kAlbum[] = "Baltrune - Smith & Sons - JOB-7_Roof_2024-03-05";

// Runs the real loop for the fakes' answers and moves the fake clock only when nothing else
// is waiting, so a poll's 2-second wait takes no real time.
template <typename T>
decltype(auto) runOnFakeClock(const base::Future<T>& f, base::FakeClock& clock) {
  while (!f.isReady()) {
    if (g_main_context_iteration(nullptr, FALSE)) continue;
    if (clock.hasPendingTimers()) {
      clock.advanceToNext();
    } else {
      g_main_context_iteration(nullptr, TRUE);
    }
  }
  return f.get();
}

class GooglePhotosServiceTest : public testing::GoogleStoreTest {
 protected:
  void SetUp() override {
    GoogleStoreTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(wait(photos().authenticate())) << photos().lastError().value_or("");
  }
};

TEST_F(GooglePhotosServiceTest, AnUploadGoesToTheJobsAlbumAndIsRecorded) {
  auto url = wait(photos().uploadJobPhoto(upload()));
  ASSERT_TRUE(url);
  ASSERT_EQ(photos_->albums.size(), 1u);
  EXPECT_EQ(photos_->albums[0].title, kAlbum);
  ASSERT_EQ(photos_->uploads.size(), 1u);
  EXPECT_EQ(photos_->uploads[0].bytes, upload().fileBytes);
  EXPECT_EQ(photos_->uploads[0].mimeType, "image/jpeg");
  EXPECT_EQ(photos_->uploads[0].fileName, "Roof_01.jpg");

  auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  const auto& row = all[0];
  const auto& item = photos_->mediaItems.at(row["external_file_id"].get<std::string>());
  EXPECT_EQ(item.albumId, photos_->albums[0].id);
  EXPECT_EQ(item.description, "East side");
  EXPECT_EQ(row["storage_provider"], "google_photos");
  EXPECT_EQ(row["folder_path"], kAlbum);
  EXPECT_EQ(row["drive_folder_id"], photos_->albums[0].id);
  EXPECT_EQ(row["file_url"], photos_->libraryUrl() + "/lh/" + item.id + "=w1600-h1600");
  EXPECT_EQ(*url, row["file_url"].get<std::string>());

  // The album is remembered: no album request for the next photo.
  ASSERT_TRUE(wait(photos().uploadJobPhoto(upload("Roof_02.jpg"))));
  EXPECT_EQ(photos_->albumLists, 1);
  EXPECT_EQ(photos_->albumCreates, 1);

  EXPECT_EQ(wait(photos().resolveDisplayUrl(item.id)),
            photos_->libraryUrl() + "/lh/" + item.id + "=w800-h800");
  EXPECT_EQ(wait(photos().resolveDisplayUrl("no-such-item")), std::nullopt);
  EXPECT_EQ(wait(photos().resolveDisplayUrl("")), std::nullopt);
}

TEST_F(GooglePhotosServiceTest, TheDescriptionIsTheCaptionCutTo1000CharactersOrJobPhoto) {
  std::string caption;
  for (int i = 0; i < 1500; ++i) caption += i % 2 ? "\xc3\xa9" : "a";  // two-byte letters too
  struct Case {
    std::optional<std::string> caption;
    std::string description;
  };
  const std::vector<Case> cases = {
      {caption, caption.substr(0, 1500)},  // 1000 characters: 500 one-byte, 500 two-byte
      {std::nullopt, "Job photo"},
      {"   ", "Job photo"},
  };
  for (const auto& c : cases) {
    auto photo = upload();
    photo.caption = c.caption;
    ASSERT_TRUE(wait(photos().uploadJobPhoto(photo)));
    auto all = rows();
    const auto& row = all.back();
    EXPECT_EQ(photos_->mediaItems.at(row["external_file_id"].get<std::string>()).description,
              c.description);
    if (c.caption) {
      EXPECT_EQ(row["caption"], *c.caption);  // the row keeps the whole caption
    } else {
      EXPECT_TRUE(row["caption"].is_null());
    }
  }
}

TEST_F(GooglePhotosServiceTest, ARefusedAlbumStillStoresThePhotoWithoutAnAlbumId) {
  photos_->refuseAlbumCreate = true;
  ASSERT_TRUE(wait(photos().uploadJobPhoto(upload())));
  auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all[0]["drive_folder_id"].is_null());
  EXPECT_EQ(all[0]["folder_path"], kAlbum);
  EXPECT_EQ(photos_->mediaItems.begin()->second.albumId, "");
  EXPECT_TRUE(consoleHas("GooglePhotosService.createAlbum 403: "));
}

TEST_F(GooglePhotosServiceTest, AnAlbumPastTheFirstFiftyIsMadeAgainOncePerAccount) {
  for (int i = 0; i < 50; ++i) photos_->addAlbum("Other " + std::to_string(i));
  const std::string old = photos_->addAlbum(kAlbum);  // the 51st
  ASSERT_TRUE(wait(photos().uploadJobPhoto(upload())));
  EXPECT_EQ(photos_->albumCreates, 1);
  ASSERT_EQ(photos_->albums.size(), 52u);
  EXPECT_EQ(photos_->albums.back().title, kAlbum);
  EXPECT_NE(photos_->mediaItems.begin()->second.albumId, old);

  ASSERT_TRUE(wait(photos().uploadJobPhoto(upload("Roof_02.jpg"))));
  EXPECT_EQ(photos_->albumLists, 1);

  // Another account signed in here does not get this account's albums.
  google_->oauth.email = "other@example.com";
  ASSERT_TRUE(wait(photos().authenticate()));
  ASSERT_TRUE(wait(photos().uploadJobPhoto(upload("Roof_03.jpg"))));
  EXPECT_EQ(photos_->albumLists, 2);
}

TEST_F(GooglePhotosServiceTest, WithoutABaseUrlTheProductUrlIsStored) {
  photos_->omitBaseUrl = true;
  auto url = wait(photos().uploadJobPhoto(upload()));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->rfind("https://photos.google.example/lr/photo/media-", 0), 0u) << *url;
}

TEST_F(GooglePhotosServiceTest, ARefusedMediaItemRecordsNothing) {
  google_->oauth.expireAccessTokens();
  google_->oauth.refuseRefresh = true;  // every request now answers 401
  EXPECT_EQ(wait(photos().uploadJobPhoto(upload())), std::nullopt);
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(consoleHas("GooglePhotosService.uploadBytes 401: "));
}

TEST_F(GooglePhotosServiceTest, RefusedScopesRevokeTheGrant) {
  wait(photos().googleSignIn().disconnect());  // as if never granted
  wait(photos().signOut());
  google_->oauth.uncheckScopes = {GooglePhotosService::photosScopes().begin(),
                                  GooglePhotosService::photosScopes().end()};
  EXPECT_FALSE(wait(photos().authenticate()));
  EXPECT_EQ(
      photos().lastError()->rfind(
          "Photos permission was denied. In Google Cloud (same project as Drive):\n1) Enable ", 0),
      0u)
      << *photos().lastError();
  EXPECT_FALSE(google_->oauth.revoked.empty());
  EXPECT_TRUE(google_->oauth.liveRefreshTokens().empty());
  EXPECT_FALSE(photos().isConnected());
  EXPECT_FALSE(photos().accountEmail());

  google_->oauth.refuseConsent = true;
  EXPECT_FALSE(wait(photos().authenticate()));
  EXPECT_EQ(photos().lastError()->rfind("Sign-in was cancelled. Tap Connect again", 0), 0u);
}

TEST_F(GooglePhotosServiceTest, ThePickerIsPolledUntilItsItemsAreSet) {
  photos_->picked = {
      {.id = "p1", .bytes = "one", .filename = "IMG_1.png", .mimeType = "image/png"},
      {.id = "p2", .bytes = "two"},
      {.id = "p3", .bytes = "three", .forbidden = true},
  };
  photos_->setAtPoll = 3;
  std::vector<std::string> opened;
  base::FakeClock clock;
  const auto start = clock.monotonicMicros();
  auto picked = runOnFakeClock(photos().pickFromLibrary([&](std::string uri) -> base::Future<void> {
    opened.push_back(uri);
    co_return;
  }),
                               clock);
  EXPECT_EQ(opened, std::vector<std::string>{"https://photos.google.example/picker/sess-1"});
  EXPECT_EQ(photos_->polls, 3);
  EXPECT_EQ(clock.monotonicMicros() - start, 6'000'000);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0].bytes, "one");
  EXPECT_EQ(picked[0].filename, "IMG_1.png");
  EXPECT_EQ(picked[0].mimeType, "image/png");
  EXPECT_EQ(picked[1].filename,
            "google_photos_" + std::to_string(clock.utcMicros() / 1000) + ".jpg");
  EXPECT_EQ(picked[1].mimeType, "image/jpeg");
}

TEST_F(GooglePhotosServiceTest, APickerNeverCompletedGivesNothingAfter300Seconds) {
  photos_->setAtPoll = 0;
  photos_->picked = {{.id = "p1", .bytes = "one"}};
  base::FakeClock clock;
  const auto start = clock.monotonicMicros();
  auto picked = runOnFakeClock(
      photos().pickFromLibrary([](std::string) -> base::Future<void> { co_return; }), clock);
  EXPECT_TRUE(picked.empty());
  EXPECT_EQ(clock.monotonicMicros() - start, 300'000'000);
  EXPECT_EQ(photos_->polls, 150);
}

}  // namespace
}  // namespace app
