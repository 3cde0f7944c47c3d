/*
 * Runs the Immich configuration and upload services against FakeImmich servers, with
 * job_attachments rows written to and read from the test database. A test points the shared
 * configuration at a fake, drives the futures to their end with base::runUntil, then compares what
 * the fake recorded with the returned address, lastError() and the rows. Both services are reached
 * through instance(), so settings, the album cache and the last error belong to no single test.
 * The fixture therefore swaps in its own store and forgets the loaded pair before and after each
 * test.
 */
#include "app/services/photos/immich_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/photos/testing/job_photo_upload.h"
#include "app/services/testing/organization_backend_test.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "platform/http/testing/fake_immich.h"

namespace app {
namespace {

using http::testing::FakeImmich;

constexpr const char* kKey = "immich-key-5ecret";

TEST(ImmichAssetId, FromTheUploadAnswer) {
  struct Case {
    std::string body;
    std::optional<std::string> expected;
  };
  // The accepted shapes are an object with an id, a quoted JSON string and bare text with white
  // space around it. A UUID is 36 characters, 32 hexadecimal digits and 4 hyphens, so one digit
  // fewer or a "g" at the end gives no id. Letter case comes back as it was sent.
  const std::vector<Case> cases = {
      {R"({"id":"6f1c2a4e-0b7d-4c1e-9f3a-2d5e8b7c1a90","status":"created"})",
       "6f1c2a4e-0b7d-4c1e-9f3a-2d5e8b7c1a90"},
      {R"({"id": 42})", "42"},
      {R"("6F1C2A4E-0B7D-4C1E-9F3A-2D5E8B7C1A90")", "6F1C2A4E-0B7D-4C1E-9F3A-2D5E8B7C1A90"},
      {"  6f1c2a4e-0b7d-4c1e-9f3a-2d5e8b7c1a90\n", "6f1c2a4e-0b7d-4c1e-9f3a-2d5e8b7c1a90"},
      {R"({"id": null})", std::nullopt},
      {R"({"status":"created"})", std::nullopt},
      {"6f1c2a4e-0b7d-4c1e-9f3a-2d5e8b7c1a9", std::nullopt},   // 35 characters
      {"6f1c2a4e-0b7d-4c1e-9f3a-2d5e8b7c1a9g", std::nullopt},  // not hexadecimal
      {"created", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ImmichService::parseAssetId(c.body), c.expected) << c.body;
}

class ImmichTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip in the base class only leaves its own SetUp, so without this check the rest of this
    // one would still run.
    if (IsSkipped()) return;
    ImmichConfigService::instance().setStorage(store_);
    ImmichConfigService::instance().resetForTesting();
    // The sink holds this and appends to console_, so it must be taken out before the fixture is
    // destroyed.
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
    jobId_ = idOf(
        "insert into public.jobs (organization_id, job_id, title, status) "
        "values ($1::uuid, 'JOB-014', 'Roof repair', 'scheduled') returning id",
        {orgId_});
  }
  void TearDown() override {
    // Replaced first, so that no later line is written to a destroyed console_ and none is added
    // while the loop below walks it.
    base::setDebugConsoleSink({});
    ImmichConfigService::instance().resetForTesting();
    // Neither the key nor anything built from it reaches a message or a diagnostic line.
    for (const auto& line : console_) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    if (auto e = ImmichService::instance().lastError())
      EXPECT_EQ(e->find(kKey), std::string::npos) << *e;
    OrganizationBackendTest::TearDown();
  }

  // The added "/" sends each configured test through the trimming: addresses built later are
  // expected to start with server.url() and no second slash.
  void configure(const FakeImmich& server) {
    base::runUntil(ImmichConfigService::instance().saveConfig(server.url() + "/", kKey));
  }
  PhotoUpload upload(std::string fileName = "Roof_repair_01.jpg") {
    // The length 8 counts four escaped bytes and the four letters of JPEG; the last escape ends at
    // "J", which is no hexadecimal digit.
    return testing::jobPhotoUpload(orgId_, jobId_, std::string("\xff\xd8\xff\xe0JPEG", 8),
                                   std::move(fileName));
  }
  // Ordered by id, so with ids handed out in insertion order rows()[0] is the first photo recorded
  // and rows()[1] the second.
  base::Json rows() {
    return sql(
        "select file_url, file_name, storage_provider, external_file_id, caption, folder_path, "
        "drive_folder_id, to_char(uploaded_at at time zone 'UTC', 'YYYY') as year "
        "from public.job_attachments where organization_id = $1::uuid order by id",
        {orgId_});
  }

  std::shared_ptr<InMemorySecureStorage> store_ = std::make_shared<InMemorySecureStorage>();
  std::vector<std::string> console_;
  std::int64_t jobId_ = 0;
  static constexpr const char* kAlbum =
      "Baltrune - O'Brien & Sons - JOB-014_Roof_repair_2024-03-05";
};

TEST_F(ImmichTest, ConnectionTest) {
  FakeImmich server(kKey);
  auto& immich = ImmichService::instance();
  auto test = [&](const std::string& url, const std::string& key) {
    return base::runUntil(immich.testConnection(url, key));
  };

  // A typed trailing "/" is not doubled into the paths.
  auto ok = test(" " + server.url() + "/ ", std::string(" ") + kKey);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.message, "Connected as Ada Field.");
  // The ping comes first and the request that tells whose key it is second. The exact paths also
  // show that the blanks and the slash were removed.
  EXPECT_EQ(server.requests,
            (std::vector<std::string>{"GET /api/server/ping", "GET /api/users/me"}));

  // An older server answers the first ping 404 and the older one 200.
  server.newPingStatus = 404;
  EXPECT_TRUE(test(server.url(), kKey).ok);
  server.oldPingStatus = 500;
  // With both pings failing, the message carries 404 from the first one, not 500 from the
  // fallback.
  auto down = test(server.url(), kKey);
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.message, "Could not reach Immich at " + server.url() +
                              " (HTTP 404). Check the URL, TLS certificate, and that the server "
                              "allows this app (CORS on web).");
  EXPECT_EQ(immich.lastError(), down.message);
  server.newPingStatus = server.oldPingStatus = 0;

  auto refused = test(server.url(), "wrong key");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Immich rejected the API key (HTTP 401).");

  server.usersMeStatus = 500;
  // A failing user request other than a refused key still shows that a server answered, so the
  // message just names no user.
  EXPECT_EQ(test(server.url(), kKey).message, "Immich server responded.");
  server.usersMeStatus = 0;
  server.usersMeBody = R"({"email":"ada@example.com"})";
  EXPECT_EQ(test(server.url(), kKey).message, "Connected as ada@example.com.");

  EXPECT_EQ(test("  ", kKey).message, "Enter the Immich server URL and API key first.");
  EXPECT_EQ(test(server.url(), " ").message, "Enter the Immich server URL and API key first.");
  // Nothing is expected to listen on port 1, so there is no HTTP status and the message takes its
  // other form. rfind with position 0 tests for a prefix; the rest of the text is left open.
  auto unreachable = test("http://127.0.0.1:1", kKey);
  EXPECT_FALSE(unreachable.ok);
  EXPECT_EQ(unreachable.message.rfind("Could not reach Immich: ", 0), 0u) << unreachable.message;
  EXPECT_FALSE(store_->entries().count(ImmichConfigService::kStorageKey)) << "a test saves nothing";
}

TEST_F(ImmichTest, ConfigIsSavedTrimmedAndLoadedBack) {
  auto& config = ImmichConfigService::instance();
  base::runUntil(config.saveConfig(" https://photos.example.com// ", " k "));
  // Trimming leaves two slashes and only one is dropped, so one stays. The text is compared whole,
  // so the order of the two members matters too.
  EXPECT_EQ(store_->entries()[ImmichConfigService::kStorageKey],
            R"({"server_url":"https://photos.example.com/","api_key":"k"})");
  // Memory is cleared so that the values checked next can only come from the store.
  config.resetForTesting();
  base::runUntil(config.loadConfig());
  EXPECT_EQ(config.serverUrl(), "https://photos.example.com/");
  EXPECT_EQ(config.apiKey(), "k");

  // An unreadable value keeps what is in memory, and says so on the console only.
  store_->entries()[ImmichConfigService::kStorageKey] = "[1, 2]";
  base::runUntil(config.loadConfig());
  EXPECT_EQ(config.apiKey(), "k");
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_EQ(console_[0].rfind("ImmichConfigService.loadConfig error: ", 0), 0u);
}

TEST_F(ImmichTest, PictureAddressesAndHeaders) {
  auto& immich = ImmichService::instance();
  // These two must run before saveConfig, while the reset in SetUp still leaves no address and no
  // key.
  EXPECT_EQ(immich.thumbnailUrl("a1"), std::nullopt) << "no server";
  EXPECT_EQ(immich.imageHeaders(), std::nullopt) << "no key";
  base::runUntil(ImmichConfigService::instance().saveConfig("https://photos.example.com/", kKey));
  // "/" becomes %2F and "?" becomes %3F, so an id cannot add a path segment or start the query
  // early.
  EXPECT_EQ(immich.thumbnailUrl("a/1?x"),
            "https://photos.example.com/api/assets/a%2F1%3Fx/thumbnail?size=preview");
  EXPECT_EQ(immich.originalUrl("a1"), "https://photos.example.com/api/assets/a1/original");
  EXPECT_EQ(immich.thumbnailUrl(""), std::nullopt);
  EXPECT_EQ(immich.imageHeaders(), (http::Headers{{"x-api-key", kKey}}));
}

TEST_F(ImmichTest, UploadFilesTheAssetInTheJobsAlbumAndRecordsIt) {
  FakeImmich server(kKey);
  configure(server);
  ImmichConfigService::instance().resetForTesting();  // each upload loads the saved pair
  auto& immich = ImmichService::instance();
  // An album of the same name in other letter case is not the job's.
  server.albums.push_back(
      {"other-case", "baltrune - o'brien & sons - job-014_roof_repair_2024-03-05", "", {}});

  auto url = base::runUntil(immich.uploadJobPhoto(upload()));
  ASSERT_TRUE(url) << immich.lastError().value_or("");
  ASSERT_EQ(server.assets.size(), 1u);
  const auto& asset = server.assets[0];
  EXPECT_EQ(*url, server.url() + "/api/assets/" + asset.id + "/thumbnail?size=preview");
  EXPECT_EQ(asset.fileName, "Roof_repair_01.jpg");
  EXPECT_EQ(asset.contentType, "application/octet-stream");
  EXPECT_EQ(asset.bytes, upload().fileBytes);
  EXPECT_EQ(asset.deviceId, "baltrune");
  EXPECT_EQ(asset.deviceAssetId.rfind(std::to_string(jobId_) + "-Roof_repair_01.jpg-", 0), 0u);
  EXPECT_TRUE(asset.fileCreatedAt.ends_with("Z")) << asset.fileCreatedAt;
  EXPECT_EQ(asset.fileModifiedAt, asset.fileCreatedAt);
  ASSERT_EQ(server.albums.size(), 2u);
  EXPECT_EQ(server.albums[1].albumName, kAlbum);
  EXPECT_EQ(server.albums[1].description, "Baltrune job photos");
  EXPECT_EQ(server.albums[1].assetIds, std::vector<std::string>{asset.id});

  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["storage_provider"], "immich");
  EXPECT_EQ(r[0]["external_file_id"], asset.id);
  EXPECT_EQ(r[0]["file_url"], *url);
  EXPECT_EQ(r[0]["caption"], kAlbum) << "no caption given: the album name";
  EXPECT_EQ(r[0]["folder_path"], kAlbum);
  EXPECT_EQ(r[0]["drive_folder_id"], server.albums[1].id);

  // The next photo of the job goes to the cached album without listing again.
  auto captioned = upload("Roof_repair_02.jpg");
  captioned.caption = "Ridge";
  server.requests.clear();
  ASSERT_TRUE(base::runUntil(immich.uploadJobPhoto(captioned)));
  // An album listing or creation would show up here as a further request, so the exact list proves
  // that the cached id was used.
  EXPECT_EQ(server.requests,
            (std::vector<std::string>{"POST /api/assets",
                                      "PUT /api/albums/" + server.albums[1].id + "/assets"}));
  EXPECT_EQ(rows()[1]["caption"], "Ridge");
  EXPECT_EQ(server.refusedKeys, 0);
}

TEST_F(ImmichTest, AlbumsAreCachedPerServer) {
  // Both fakes get the same job and so the same album name; only the server half of the cache key
  // tells them apart.
  FakeImmich first(kKey), second(kKey);
  auto& immich = ImmichService::instance();
  configure(first);
  ASSERT_TRUE(base::runUntil(immich.uploadJobPhoto(upload())));
  configure(second);
  ASSERT_TRUE(base::runUntil(immich.uploadJobPhoto(upload("Roof_repair_02.jpg"))));
  ASSERT_EQ(second.albums.size(), 1u) << "the other server's album id is not reused";
  EXPECT_EQ(second.albums[0].assetIds.size(), 1u);
  EXPECT_EQ(rows()[1]["drive_folder_id"], second.albums[0].id);
}

TEST_F(ImmichTest, AnUploadStaysWithTheServerItStartedOn) {
  FakeImmich first(kKey), second("second-key");
  auto& immich = ImmichService::instance();
  configure(first);
  // The settings change, or are forgotten by signing out, while the asset is on its way.
  for (const bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "forgotten" : "changed");
    // Runs while the fake is handling the asset request, which is after the upload took its server
    // and before the album is filed.
    first.onUpload = [&] {
      if (forget)
        ImmichConfigService::instance().resetForTesting();
      else
        base::runUntil(ImmichConfigService::instance().saveConfig(second.url(), "second-key"));
    };
    // This id needs escaping in the address but must reach the album request unchanged.
    first.uploadAnswer = {{201, R"({"id": "a/1?x"})"}};
    const auto url = base::runUntil(immich.uploadJobPhoto(upload()));
    ASSERT_TRUE(url) << immich.lastError().value_or("");
    EXPECT_EQ(*url, first.url() + "/api/assets/a%2F1%3Fx/thumbnail?size=preview");
    EXPECT_TRUE(second.requests.empty());
    ASSERT_EQ(first.albums.size(), 1u);
    EXPECT_EQ(first.albums[0].assetIds.back(), "a/1?x");
    // The second turn must start from the first server again, since the callback has replaced or
    // cleared the settings.
    configure(first);
  }
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(ImmichTest, UploadAnswersAndRefusals) {
  FakeImmich server(kKey);
  auto& immich = ImmichService::instance();

  EXPECT_EQ(base::runUntil(immich.uploadJobPhoto(upload())), std::nullopt);
  EXPECT_EQ(immich.lastError(), "Immich is not connected. Open Settings → Immich.");
  configure(server);

  // A bare identifier is an asset id; any other bare text is not.
  server.uploadAnswer = {{201, "\"6f1c2a4e-0b7d-4c1e-9f3a-2d5e8b7c1a90\""}};
  EXPECT_TRUE(base::runUntil(immich.uploadJobPhoto(upload())));
  server.uploadAnswer = {{200, R"({"id": 42})"}};
  EXPECT_TRUE(base::runUntil(immich.uploadJobPhoto(upload())));
  server.uploadAnswer = {{201, "created"}};
  EXPECT_EQ(base::runUntil(immich.uploadJobPhoto(upload())), std::nullopt);
  EXPECT_EQ(immich.lastError(), "Immich upload succeeded but no asset id was returned.");
  server.uploadAnswer = {{500, R"({"message":"disk full"})"}};
  EXPECT_EQ(base::runUntil(immich.uploadJobPhoto(upload())), std::nullopt);
  EXPECT_EQ(immich.lastError(), R"(Immich upload failed (HTTP 500): {"message":"disk full"})");
  auto r = rows();
  // Four answers were tried and two gave an id; the other two left no row.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["external_file_id"], "6f1c2a4e-0b7d-4c1e-9f3a-2d5e8b7c1a90");
  EXPECT_EQ(r[1]["external_file_id"], "42");

  // An album the server will not make does not fail the photo: it is recorded without one.
  server.uploadAnswer.reset();
  server.albumsStatus = 403;
  // A new server has no cached album id, so the upload has to ask for albums and meets the 403.
  FakeImmich fresh(kKey);
  fresh.albumsStatus = 403;
  configure(fresh);
  EXPECT_TRUE(base::runUntil(immich.uploadJobPhoto(upload())));
  EXPECT_TRUE(rows()[2]["drive_folder_id"].is_null());

  // A key the server refuses at upload.
  base::runUntil(ImmichConfigService::instance().saveConfig(fresh.url(), "stale"));
  EXPECT_EQ(base::runUntil(immich.uploadJobPhoto(upload())), std::nullopt);
  EXPECT_EQ(immich.lastError()->rfind("Immich upload failed (HTTP 401): ", 0), 0u);
  // Two rows come from the first server and one from the photo without an album; the refused key
  // added none.
  EXPECT_EQ(rows().size(), 3u);
}

}  // namespace
}  // namespace app
