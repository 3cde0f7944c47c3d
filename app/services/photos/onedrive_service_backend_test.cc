/*
 * Drives the OneDrive service through whole flows against a fake Microsoft server, an in-memory
 * key store, a web view that follows the sign-in page, and an organization backend. Each test acts
 * through the public methods and then checks three sides: the requests the fake received, the
 * files it holds, and the job_attachments rows or saved keys left behind. The service is one
 * shared instance, so the fixture gives it fresh storage, configuration and memory before each
 * test and restores the default configuration afterwards.
 */
#include "app/services/photos/onedrive_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/auth/oauth/testing/browsing_web_view.h"
#include "app/services/photos/testing/job_photo_upload.h"
#include "app/services/testing/organization_backend_test.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "platform/http/testing/fake_microsoft.h"

namespace app {
namespace {

using http::testing::FakeMicrosoft;

constexpr const char* kClientId = "0f3c9a55-client";
// The job's own folder, last of the three in the chain: code, title and date, with the blank in
// "Roof repair" turned into an underscore.
constexpr const char* kJobFolder = "JOB-014_Roof_repair_2024-03-05";

// Owns everything the service talks to. Tests change the fake's public switches to bring about a
// failure and call relaunch to drop the memory while the saved keys stay.
class OneDriveTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip in the base class ends only the base's SetUp, so the rest must be left out here by
    // hand. TearDown makes the same check.
    if (IsSkipped()) return;
    ui::setAppEndpoint(&hub_.app());
    // Console lines are collected so that TearDown can search them and tests can look for a
    // certain line.
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
    // The instance outlives the test, so a store, an address or a token from an earlier test would
    // otherwise carry over.
    service().setStorage(store_);
    service().setConfig(config(microsoft_.identityRoot()));
    service().resetForTesting();
    jobId_ = idOf(
        "insert into public.jobs (organization_id, job_id, title, status) "
        "values ($1::uuid, 'JOB-014', 'Roof repair', 'scheduled') returning id",
        {orgId_});
  }
  void TearDown() override {
    if (!IsSkipped()) {
      // The sink captures this fixture and the endpoint points into hub_; both must be detached
      // before the fixture is destroyed.
      base::setDebugConsoleSink({});
      ui::setAppEndpoint(nullptr);
      // No token reaches a message or a diagnostic line.
      for (const auto& line : console_) {
        EXPECT_EQ(line.find("at-"), std::string::npos) << line;
        EXPECT_EQ(line.find("rt-"), std::string::npos) << line;
      }
      service().resetForTesting();
      service().setConfig(OneDriveService::defaultConfig());
    }
    OrganizationBackendTest::TearDown();
  }

  static OneDriveService& service() { return OneDriveService::instance(); }
  // The identity root is a parameter so that a test can send token requests elsewhere while Graph
  // still goes to the fake.
  OneDriveService::Config config(const std::string& identityRoot) {
    return {.clientId = kClientId,
            .identityRoot = identityRoot,
            .graphRoot = microsoft_.graphRoot(),
            .webRoot = "https://onedrive.fake"};
  }
  // Runs the loop until the coroutine ends, which includes the page that webView_ opens and
  // follows.
  bool signIn() { return base::runUntil(service().authenticate()); }
  // What a new process would find: only the saved keys.
  void relaunch() { service().resetForTesting(); }

  // The content is the letter j repeated, so the size alone tells one upload from another.
  PhotoUpload upload(std::size_t size = 16, std::string fileName = "Roof_repair_01.jpg") {
    return testing::jobPhotoUpload(orgId_, jobId_, std::string(size, 'j'), std::move(fileName));
  }
  // Sorted by id, so the rows come in the order of the uploads and r[0] is the first.
  base::Json rows() {
    return sql(
        "select file_url, file_name, storage_provider, external_file_id, folder_path, "
        "drive_folder_id, caption from public.job_attachments "
        "where organization_id = $1::uuid order by id",
        {orgId_});
  }
  std::vector<std::string> savedKeys() {
    std::vector<std::string> out;
    for (const auto& [k, v] : store_->entries()) out.push_back(k);
    return out;
  }

  // The order of these members counts: webView_ is built from hub_, so hub_ has to come before it.
  FakeMicrosoft microsoft_{kClientId};
  ui::MessageHub hub_;
  testing::BrowsingWebView webView_{hub_};
  std::shared_ptr<InMemorySecureStorage> store_ = std::make_shared<InMemorySecureStorage>();
  std::vector<std::string> console_;
  std::int64_t jobId_ = 0;
  // In alphabetical order, because savedKeys is compared with it element by element.
  const std::vector<std::string> allKeys_ = {"onedrive_access_token", "onedrive_account_email",
                                             "onedrive_expires_at", "onedrive_refresh_token"};
};

// The full path of a first sign-in, from the authorize request to the saved keys, followed by a
// start from those keys alone.
TEST_F(OneDriveTest, SignInByCodeWithPkceAndState) {
  ASSERT_TRUE(signIn()) << service().lastError().value_or("");
  ASSERT_EQ(webView_.opened.size(), 1u);
  auto authorize = microsoft_.requestsTo("GET /common/oauth2/v2.0/authorize");
  ASSERT_EQ(authorize.size(), 1u);
  const std::string& query = authorize[0].query;
  // The three scopes travel as one value with encoded blanks; a list joined in another way would
  // show here.
  EXPECT_NE(query.find("scope=Files.ReadWrite%20offline_access%20User.Read"), std::string::npos)
      << query;
  EXPECT_NE(query.find("redirect_uri=baltrune%3A%2F%2Fauth%2Fonedrive"), std::string::npos);
  EXPECT_NE(query.find("response_mode=query"), std::string::npos);
  EXPECT_NE(query.find("state="), std::string::npos);
  // The fake checked the verifier against the challenge before it issued the tokens.
  ASSERT_EQ(microsoft_.tokenRequests.size(), 1u);
  EXPECT_EQ(microsoft_.tokenRequests[0]["grant_type"], "authorization_code");
  EXPECT_EQ(microsoft_.tokenRequests[0]["scope"], OneDriveService::kScopes);
  EXPECT_TRUE(service().isAuthenticated());
  EXPECT_EQ(service().accountEmail(), "ada@example.com");
  EXPECT_EQ(savedKeys(), allKeys_);
  // The trailing Z shows that the expiry was saved in UTC.
  EXPECT_TRUE(store_->entries()["onedrive_expires_at"].ends_with("Z"));

  // A new process is signed in from the saved keys without a page.
  relaunch();
  EXPECT_TRUE(base::runUntil(service().restoreSession()));
  // Still the one page from the first sign-in: the saved token was enough.
  EXPECT_EQ(webView_.opened.size(), 1u);
}

// Each refusal must end before the token endpoint is asked and before anything is stored. All
// three carry the same text, because the service reports every AuthorizationError that way.
TEST_F(OneDriveTest, AnAnswerWithoutTheStateSentOrWithoutACodeIsRefused) {
  struct Case {
    const char* name;
    FakeMicrosoft::StateReply state;
    bool deny;
  };
  const std::vector<Case> cases = {
      {"no state", FakeMicrosoft::StateReply::kOmit, false},
      {"another state", FakeMicrosoft::StateReply::kWrong, false},
      {"cancelled at Microsoft", FakeMicrosoft::StateReply::kEcho, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    microsoft_.stateReply = c.state;
    microsoft_.denySignIn = c.deny;
    EXPECT_FALSE(signIn());
    EXPECT_EQ(service().lastError(), "Microsoft sign-in was cancelled.");
    EXPECT_TRUE(microsoft_.tokenRequests.empty()) << "the code is never exchanged";
    EXPECT_TRUE(store_->entries().empty());
  }

  // An upload while signed out signs in first, and ends with that refusal.
  EXPECT_EQ(base::runUntil(service().uploadJobPhoto(upload())), std::nullopt);
  EXPECT_EQ(service().lastError(), "Microsoft sign-in was cancelled.");
  EXPECT_TRUE(rows().empty());
}

// The setting is checked before the page, so a build without a real client id fails with
// instructions instead of an error at Microsoft.
TEST_F(OneDriveTest, PlaceholderClientIdNeverOpensAPage) {
  auto placeholder = config(microsoft_.identityRoot());
  placeholder.clientId = "YOUR_MICROSOFT_CLIENT_ID";
  service().setConfig(placeholder);
  EXPECT_FALSE(signIn());
  EXPECT_TRUE(webView_.opened.empty());
  ASSERT_TRUE(service().configurationBlocker());
  EXPECT_EQ(service().lastError(), service().configurationBlocker());
  // rfind with position 0 tests for a prefix: it gives 0 only when the text begins with it.
  EXPECT_EQ(
      service().lastError()->rfind("OneDrive is not configured. Register a public Azure app", 0),
      0u);
}

// A failing key store has to look like being signed out. No call may throw, whether it reads the
// keys or removes them.
TEST_F(OneDriveTest, ALockedKeyringIsNoSessionAndRaisesNothing) {
  ASSERT_TRUE(signIn());
  relaunch();
  store_->failWith = "locked";
  EXPECT_FALSE(base::runUntil(service().restoreSession()));
  // The restore fails quietly, then authenticate reads the same store and reports the exception;
  // hence the sign-in prefix on the message checked next.
  EXPECT_EQ(base::runUntil(service().uploadJobPhoto(upload())), std::nullopt);
  EXPECT_EQ(service().lastError()->rfind("OneDrive sign-in failed: ", 0), 0u);
  EXPECT_EQ(base::runUntil(service().resolveDisplayUrl("ITEM!1")), std::nullopt);
  // Removing the keys fails as well, and signOut has to end normally all the same.
  base::runUntil(service().signOut());
  store_->failWith.reset();
  EXPECT_TRUE(rows().empty());
}

// Follows one session through several refreshes: a short-lived token, an unreadable expiry, an
// unreachable token endpoint and at last a refusal. Only the refusal may remove the saved keys.
TEST_F(OneDriveTest, ARefusedRefreshSignsOutWhileNoNetworkKeepsTheSession) {
  microsoft_.expiresIn = 10;  // inside the 30-second margin: expired at once
  ASSERT_TRUE(signIn());
  // The sign-in itself succeeded, though its token is already inside the margin: authenticate
  // reports the exchange, not the token's remaining life.
  EXPECT_FALSE(service().isAuthenticated());

  relaunch();
  EXPECT_TRUE(base::runUntil(service().restoreSession())) << service().lastError().value_or("");
  EXPECT_EQ(microsoft_.tokenRequests.back()["grant_type"], "refresh_token");

  // A fresh token with an expiry that cannot be read counts as expired.
  microsoft_.expiresIn = 3600;
  // The token in storage is still a 10-second one, so this restore refreshes and ends with one
  // that lasts an hour.
  ASSERT_TRUE(base::runUntil(service().restoreSession()));
  // The token itself is good for an hour here; only its expiry is spoiled. One more token request
  // shows that the service refreshed and did not trust the token.
  store_->entries()["onedrive_expires_at"] = "next week";
  const std::size_t tokenRequests = microsoft_.tokenRequests.size();
  relaunch();
  EXPECT_TRUE(base::runUntil(service().restoreSession()));
  EXPECT_EQ(microsoft_.tokenRequests.size(), tokenRequests + 1);
  EXPECT_TRUE(service().isAuthenticated());
  // A readable date in the past forces the next restores to refresh. The attempt that gets no
  // answer writes nothing, so the same date serves the refusal further down.
  store_->entries()["onedrive_expires_at"] = "2000-01-01T00:00:00.000Z";

  // No answer from the token endpoint: the four keys stay for a later try.
  int closedPort;
  {
    // The server lives only inside this block. Its port number is kept after it has closed, so a
    // connection to it finds nobody listening.
    http::testing::LocalServer gone([](SoupServerMessage*, const std::string&) {});
    closedPort = gone.port();
  }
  service().setConfig(config("http://127.0.0.1:" + std::to_string(closedPort)));
  relaunch();
  EXPECT_FALSE(base::runUntil(service().restoreSession()));
  EXPECT_EQ(service().lastError()->rfind("Could not refresh OneDrive token: ", 0), 0u)
      << *service().lastError();
  EXPECT_EQ(savedKeys(), allKeys_);

  // Refused by Microsoft: the session is gone.
  service().setConfig(config(microsoft_.identityRoot()));
  // The same saved session as before, now with an endpoint that answers and says no: the four keys
  // must go.
  microsoft_.refuseRefresh = true;
  relaunch();
  EXPECT_FALSE(base::runUntil(service().restoreSession()));
  EXPECT_EQ(service().lastError(), "OneDrive session expired. Connect again.");
  EXPECT_TRUE(store_->entries().empty());
  EXPECT_FALSE(service().isAuthenticated());
}

// Covers two rules of the refresh: callers at the same time share one grant, and of the statuses
// tried here only 401 ends the session.
TEST_F(OneDriveTest, RefreshesAtOnceShareOneGrantAndOnlyARefusalSignsOut) {
  microsoft_.expiresIn = 10;  // every token is expired at once, so each restore refreshes
  ASSERT_TRUE(signIn());
  relaunch();
  // The refresh token rotates: a second grant with the same one would be refused.
  const std::size_t tokenRequests = microsoft_.tokenRequests.size();
  // Both are started before either is waited for, so the second arrives while the first is still
  // running.
  auto first = service().restoreSession();
  auto second = service().restoreSession();
  EXPECT_TRUE(base::runUntil(first));
  EXPECT_TRUE(base::runUntil(second)) << service().lastError().value_or("");
  // One grant for two successful restores. A second grant would have used a spent refresh token.
  EXPECT_EQ(microsoft_.tokenRequests.size(), tokenRequests + 1);
  EXPECT_EQ(savedKeys(), allKeys_);

  // A busy or failing token service is like no answer: the session stays for a later try.
  for (int status : {429, 500, 503}) {
    SCOPED_TRACE(status);
    microsoft_.refreshStatus = status;
    // Clears the memory, so each status is met by a session that comes from the saved keys. Their
    // survival in one round is what makes the next round possible.
    relaunch();
    EXPECT_FALSE(base::runUntil(service().restoreSession()));
    EXPECT_EQ(service().lastError(),
              "Could not refresh OneDrive token: HTTP " + std::to_string(status));
    EXPECT_EQ(savedKeys(), allKeys_);
  }
  microsoft_.refreshStatus = 401;
  relaunch();
  EXPECT_FALSE(base::runUntil(service().restoreSession()));
  EXPECT_EQ(service().lastError(), "OneDrive session expired. Connect again.");
  EXPECT_TRUE(store_->entries().empty());
}

// Tests both sides of the size limit, 4194304 and 4194305 bytes, and checks the request form, the
// folders and the rows for each.
TEST_F(OneDriveTest, FourMebibytesGoInOneRequestAndOneByteMoreByAnUploadSession) {
  ASSERT_TRUE(signIn());
  auto small = base::runUntil(service().uploadJobPhoto(upload(4194304)));
  ASSERT_TRUE(small) << service().lastError().value_or("");
  auto simple = microsoft_.requestsTo("PUT /v1.0/me/drive/items/");
  ASSERT_EQ(simple.size(), 1u);
  EXPECT_TRUE(simple[0].path.ends_with(":/Roof_repair_01.jpg:/content")) << simple[0].path;
  EXPECT_EQ(simple[0].headers["content-type"], "image/jpeg");
  // A POST to an item's address would be the start of an upload session, and there must be none at
  // the limit itself.
  EXPECT_TRUE(microsoft_.requestsTo("POST /v1.0/me/drive/items/").empty());

  const std::size_t foldersMade = microsoft_.requestsTo("POST /v1.0/me/drive/root").size();
  // One create for each level: Baltrune, the client's folder and the job's folder.
  EXPECT_EQ(foldersMade, 3u);
  auto large = base::runUntil(service().uploadJobPhoto(upload(4194305, "Roof_repair_02.jpg")));
  ASSERT_TRUE(large) << service().lastError().value_or("");
  EXPECT_EQ(microsoft_.requestsTo("POST /v1.0/me/drive/root").size(), foldersMade)
      << "an existing folder is not made again";
  auto started = microsoft_.requestsTo("POST /v1.0/me/drive/items/");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(started[0].path.ends_with(":/Roof_repair_02.jpg:/createUploadSession"));
  auto sent = microsoft_.requestsTo("PUT /upload/");
  ASSERT_EQ(sent.size(), 1u);
  // The last index is one less than the size, because the range counts from 0 and includes its
  // end.
  EXPECT_EQ(sent[0].headers["content-range"], "bytes 0-4194304/4194305");
  EXPECT_EQ(sent[0].headers["content-length"], "4194305");
  // The session address carries its own permission, so the access token must not be sent along.
  EXPECT_FALSE(sent[0].headers.count("authorization"));

  const auto* folder = microsoft_.find(std::string("Baltrune/O'Brien & Sons/") + kJobFolder);
  ASSERT_TRUE(folder);
  ASSERT_EQ(microsoft_.childrenOf(folder->id).size(), 2u);
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  // Both ways of uploading must leave the same kind of row, in the same folder.
  for (const auto& row : r) {
    EXPECT_EQ(row["storage_provider"], "onedrive");
    EXPECT_EQ(row["folder_path"], std::string("Baltrune/O'Brien & Sons/") + kJobFolder);
    EXPECT_EQ(row["drive_folder_id"], folder->id);
    EXPECT_TRUE(row["caption"].is_null());
  }
  EXPECT_EQ(r[0]["file_url"], *small);
  EXPECT_EQ(r[1]["file_name"], "Roof_repair_02.jpg");
  // The display address is the large thumbnail.
  EXPECT_EQ(*small,
            microsoft_.identityRoot() + "/thumb/" + r[0]["external_file_id"].get<std::string>());
}

// Sends the same name three times and expects three files, with each row naming its own. The row
// must take the name from the upload answer, since the requested one would point at the first
// file.
TEST_F(OneDriveTest, ANameTakenInTheFolderIsRenamedNeverOverwritten) {
  ASSERT_TRUE(signIn());
  // Another device numbered its photo the same meanwhile: both files stay, each row names its own.
  ASSERT_TRUE(base::runUntil(service().uploadJobPhoto(upload(16))));
  // 17 bytes go by the simple request and the larger size by a session, so the rename rule is
  // tested on both ways.
  for (std::size_t size : {std::size_t{17}, OneDriveService::kSimpleUploadLimit + 1}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(base::runUntil(service().uploadJobPhoto(upload(size))))
        << service().lastError().value_or("");
  }
  const auto* folder = microsoft_.find(std::string("Baltrune/O'Brien & Sons/") + kJobFolder);
  ASSERT_TRUE(folder);
  const auto files = microsoft_.childrenOf(folder->id);
  ASSERT_EQ(files.size(), 3u);
  auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  const std::vector<std::string> names = {"Roof_repair_01.jpg", "Roof_repair_01 1.jpg",
                                          "Roof_repair_01 2.jpg"};
  // All three sizes differ, so an overwritten or mixed-up file would show in the byte count.
  const std::vector<std::size_t> sizes = {16, 17, OneDriveService::kSimpleUploadLimit + 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i]["file_name"], names[i]);
    const auto* file =
        microsoft_.find(std::string("Baltrune/O'Brien & Sons/") + kJobFolder + "/" + names[i]);
    ASSERT_TRUE(file) << names[i];
    EXPECT_EQ(r[i]["external_file_id"], file->id);
    EXPECT_EQ(file->bytes.size(), sizes[i]);
  }
}

// The job folder comes into being between the service's lookup and its create, as if another
// device were uploading. The service has to read that folder and use it, not stop at the conflict.
TEST_F(OneDriveTest, AFolderMadeMeanwhileIsUsed) {
  ASSERT_TRUE(signIn());
  microsoft_.raceOnCreate = {kJobFolder};
  ASSERT_TRUE(base::runUntil(service().uploadJobPhoto(upload())))
      << service().lastError().value_or("");
  const auto* client = microsoft_.find("Baltrune/O'Brien & Sons");
  ASSERT_TRUE(client);
  // A second child would mean that the conflict had been solved by a renamed folder.
  ASSERT_EQ(microsoft_.childrenOf(client->id).size(), 1u) << "one job folder";
  const auto* job = microsoft_.childrenOf(client->id)[0];
  EXPECT_EQ(rows()[0]["drive_folder_id"], job->id);
  EXPECT_EQ(microsoft_.childrenOf(job->id).size(), 1u);
}

// The file reaches the folder in every case; what varies is the answer that describes it. A row
// needs the id, while a missing webUrl can be made up for from the id.
TEST_F(OneDriveTest, AnUploadAnswerWithoutIdOrAddressWritesNoRow) {
  ASSERT_TRUE(signIn());
  struct Case {
    const char* name;
    std::vector<const char*> dropped;
    bool row;
  };
  const std::vector<Case> cases = {
      {"neither id nor webUrl", {"id", "webUrl"}, false},
      {"no id", {"id"}, false},  // a row that could never renew its link or delete its file
      {"no webUrl", {"webUrl"}, true},
  };
  // Counts up across the cases, because rows from earlier ones stay: 0, 0 and then 1.
  std::size_t expectedRows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Edits the item just before the fake answers, so the stored file itself keeps its id and
    // address.
    microsoft_.uploadAnswer = [&](base::Json& item) {
      for (const char* key : c.dropped) item.erase(key);
    };
    auto url = base::runUntil(service().uploadJobPhoto(upload()));
    if (c.row) ++expectedRows;
    EXPECT_EQ(url.has_value(), c.row);
    if (!c.row)
      EXPECT_EQ(service().lastError(), "OneDrive upload succeeded but no file URL was returned.");
    EXPECT_EQ(rows().size(), expectedRows);
  }
}

// A token can be refused while its local expiry is still far off. The connection test must get
// over that by itself, but must not take another failure for a bad token.
TEST_F(OneDriveTest, ARejectedTokenIsRefreshedOnceByTheConnectionTest) {
  ASSERT_TRUE(signIn());
  microsoft_.revokeAccessTokens();
  auto result = base::runUntil(service().testConnection());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "Connected as ada@example.com.");
  // The refused request and its one repeat after the refresh.
  EXPECT_EQ(microsoft_.requestsTo("GET /v1.0/me/drive").size(), 2u);
  EXPECT_EQ(microsoft_.tokenRequests.back()["grant_type"], "refresh_token");

  // A 503 is reported as it is: it says nothing against the token, so the result is a plain
  // failure with the status.
  microsoft_.driveStatus = 503;
  result = base::runUntil(service().testConnection());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "OneDrive test failed (HTTP 503).");
  EXPECT_EQ(service().lastError(), result.message);
}

// Uses ids with "/" and "?" in them through every call that takes an id, so one left unencoded
// would reach another path or lose its end to the query.
TEST_F(OneDriveTest, DisplayAndWebAddressesAndDelete) {
  ASSERT_TRUE(signIn());
  // Ids that would end a path segment or start a query unless encoded, in every Graph path.
  microsoft_.idPrefix = "ITEM/?";
  ASSERT_TRUE(base::runUntil(service().uploadJobPhoto(upload())))
      << service().lastError().value_or("");
  const std::string id = rows()[0]["external_file_id"];
  ASSERT_EQ(id.rfind("ITEM/?", 0), 0u);
  EXPECT_EQ(rows()[0]["drive_folder_id"].get<std::string>().rfind("ITEM/?", 0), 0u);

  EXPECT_EQ(base::runUntil(service().resolveDisplayUrl(id)),
            microsoft_.identityRoot() + "/thumb/" + id);
  // Without thumbnails the service has to fall back to the item's download address.
  microsoft_.thumbnails = false;
  EXPECT_EQ(base::runUntil(service().resolveDisplayUrl(id)),
            microsoft_.identityRoot() + "/download/" + id);
  // An empty id is turned away before any request.
  EXPECT_EQ(base::runUntil(service().resolveDisplayUrl("")), std::nullopt);
  EXPECT_EQ(base::runUntil(service().resolveWebUrl(id)), "https://onedrive.fake/view?item=" + id);
  EXPECT_EQ(service().folderWebUrl("a b/c?d"), "https://onedrive.fake/?id=a%20b%2Fc%3Fd");

  base::runUntil(service().deleteFile(id, rows()[0]["drive_folder_id"]));
  auto deletes = microsoft_.requestsTo("DELETE /v1.0/me/drive/items/");
  ASSERT_EQ(deletes.size(), 1u);
  // The server reads the path decoded: a "?" still in it was sent encoded.
  EXPECT_EQ(deletes[0].path, "/v1.0/me/drive/items/" + id);
  // An unencoded "?" would have moved the rest of the id into the query.
  EXPECT_EQ(deletes[0].query, "");
  EXPECT_EQ(base::runUntil(service().resolveWebUrl(id)), std::nullopt) << "gone";
}

// A delete has to agree with OneDrive on two points: the item is not a folder, and its parent is
// the folder the row names. Whatever fails either check must not lead to a DELETE request.
TEST_F(OneDriveTest, DeleteRemovesOnlyAPhotoInTheFolderItsRowNames) {
  ASSERT_TRUE(signIn());
  ASSERT_TRUE(base::runUntil(service().uploadJobPhoto(upload())));
  // The same client but another job, so its photo lies in a neighbouring folder and has a real id
  // of its own.
  PhotoUpload other = upload();
  other.jobCode = "JOB-015";
  other.jobTitle = "Gutters";
  ASSERT_TRUE(base::runUntil(service().uploadJobPhoto(other)));
  const std::string id = rows()[0]["external_file_id"];
  const std::string folder = rows()[0]["drive_folder_id"];
  const std::string elsewhere = rows()[1]["external_file_id"];
  const auto* client = microsoft_.find("Baltrune/O'Brien & Sons");
  ASSERT_NE(client, nullptr);
  const std::string clientFolder = client->id;
  // What a planted row could name: the job's folder or the company folder, a photo of another
  // job's folder, or an id that a path would resolve to another item's.
  const struct {
    std::string id, folder;
  } refused[] = {
      {folder, clientFolder}, {folder, ""},       {clientFolder, client->parentId},
      {elsewhere, folder},    {id, clientFolder}, {id, ""},
      {"x/../" + id, folder},
  };
  // The cases meet different checks. The first three name folders and are refused as such, even
  // where the parent given is right. The next three name real photos with a wrong or empty folder.
  // The last one is encoded into a single segment, so its ".." is not followed to the photo.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.id + " in " + c.folder);
    EXPECT_FALSE(base::runUntil(service().deleteFile(c.id, c.folder)));
  }
  // Looks at the requests and not just at the results: false alone would not show that nothing was
  // sent.
  EXPECT_TRUE(microsoft_.requestsTo("DELETE ").empty());
  EXPECT_TRUE(base::runUntil(service().deleteFile(id, folder)));
  EXPECT_EQ(base::runUntil(service().resolveWebUrl(id)), std::nullopt) << "gone";
  // The neighbouring job's photo is still there after the permitted delete.
  EXPECT_NE(base::runUntil(service().resolveWebUrl(elsewhere)), std::nullopt);
  // The lookup no longer finds the item, so this ends before a DELETE, and the count below stays
  // at 1.
  EXPECT_FALSE(base::runUntil(service().deleteFile(id, folder)));  // gone already
  EXPECT_EQ(microsoft_.requestsTo("DELETE ").size(), 1u);
  // Compares whole lines, so the reason for each refusal has to be exact, not merely present.
  const auto said = [this](const std::string& text) {
    return std::find(console_.begin(), console_.end(), text) != console_.end();
  };
  EXPECT_TRUE(said("OneDriveService.deleteFile error: refused to delete a folder"));
  EXPECT_TRUE(said("OneDriveService.deleteFile error: refused to delete a file outside its photo "
                   "folder"));
}

}  // namespace
}  // namespace app
