// Saving the client form and the quick client against the local backend: signed in and signed
// out, an edit of a client the backend has not seen yet, the picture's upload and its deferral,
// hard characters kept exactly, and the quick client's refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/client_info/create_client/client_sheet_save.h"
#include "app/client_info/create_client/create_client_sheet_harness.h"
#include "app/client_info/create_client/quick_client_service.h"
#include "app/custom_code/actions/client_sync_actions.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/sync/sync_context.h"
#include "base/time.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/widgets/toggles.h"
#include "platform/images/testing/test_pictures.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;
constexpr char kPassword[] = "a long enough password 1";

// Runs the save code against a local database and a live backend. The app's client talks to
// proxy_, where a test can refuse or count requests, while the checks query through env_, so a
// refusal set for the app does not hide what the backend holds.
class ClientSheetBackendTest : public testing::ClientSheetTestBase {
 protected:
  // The order matters: the proxy must exist before its URL is handed to SupaLoom, the sign-ups
  // need that client, and signIn() needs org_ and the session left by the last sign-up.
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    // The skip returns from SetUp with proxy_ still null, and GoogleTest runs TearDown even so.
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    proxy_ = std::make_unique<testing::FaultProxy>(env_.url);
    SupaLoom::reinitialize(env_.anonKey, proxy_->url());
    // Another organization first, so that the owner below stays signed in.
    const std::string other = signUp("csheet-other");
    otherOrg_ = supabase::testing::organizationOwnedBy(env_, other, "Other Co");
    const std::string owner = signUp("csheet-owner");
    org_ = supabase::testing::organizationOwnedBy(env_, owner, "Sheet Clients Co");
    signIn();
    // Tests share the expectation of an empty table; the refusal test checks it with no filter at
    // all.
    db().rawDelete("DELETE FROM local_clients").get();
  }
  void TearDown() override {
    // AuthService is one instance for the whole process, so a user left in it would carry over
    // into the next test.
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    // Null after a skipped SetUp, when SupaLoom was not pointed at a proxy by this test.
    if (proxy_) SupaLoom::dispose();
  }

  std::string signUp(const std::string& tag) {
    const std::string email = supabase::testing::uniqueEmail(tag);
    // EXPECT and not ASSERT, because an ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(wait(SupaLoom::client()->auth().signUp(email, kPassword)).session);
    return email;
  }
  // Sets only the app's own idea of who is signed in, taken from the backend session that signUp()
  // opened. Without such a session there is no current user to dereference.
  void signIn() {
    AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org_, .role = "owner"});
  }
  // Leaves the SupaLoom session alone, which is why signIn() can find the same user again later in
  // a test.
  void signOut() {
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
  }
  sqlite::Database& db() { return db_.db(); }
  base::Json backend(const std::string& statement, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(env_, statement, params);
  }
  // Gives a null Json when the backend has no such client, so is_null() reads as "not arrived".
  // The ids are cast to text and are compared as strings.
  base::Json backendClient(const std::string& clientId) {
    auto rows = backend(
        "select id::text as id, organization_id::text as org, client_type, first_name, last_name, "
        "company_name, phone, email, street, city, state, zip, notes, image_url, "
        "marketing_email_opt_out "
        "from public.clients where client_id = $1",
        {clientId});
    return rows.empty() ? base::Json() : rows[0];
  }
  // Expects exactly one row, so a duplicate fails here as well as an absence; the empty row
  // returned then lets the test go on and report the client id.
  sqlite::Row local(const std::string& clientId) {
    auto rows = db().rawQuery("SELECT * FROM local_clients WHERE client_id = ?", {clientId}).get();
    EXPECT_EQ(rows.size(), 1u) << clientId;
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  // Reads through the app's own query, since an edit is handed a GetClientRow and not the raw row
  // that local() gives.
  std::optional<GetClientRow> asEdited(const std::string& clientId) {
    auto rows = wait(SQLiteManager::instance().getClient(clientId));
    if (rows.empty()) return std::nullopt;
    return rows.front();
  }
  static ClientFormInput person(std::string first, std::string last) {
    ClientFormInput in;
    in.firstName = std::move(first);
    in.lastName = std::move(last);
    return in;
  }
  // Sends the waiting rows at the moment a test chooses and blocks until done, so a test can look
  // at the state both before and after the push.
  void push() {
    SyncContext ctx;
    ctx.db = SQLiteManager::database();
    ctx.client = SupaLoom::client();
    ctx.organizationId = org_;
    wait(syncLocalClientsToSupabase(ctx));
  }

  supabase::testing::BackendEnv env_;
  std::unique_ptr<testing::FaultProxy> proxy_;
  testing::ManagedDatabase db_;
  // org_ is where the signed-in owner saves; otherOrg_ serves to hold a client that this owner
  // must not be able to read.
  std::string org_, otherOrg_;
};

TEST_F(ClientSheetBackendTest, ANewClientIsWrittenHereFirstAndThenOnTheBackend) {
  ClientFormInput in;
  in.kind = ClientKind::business;
  in.companyName = "downtown builders LLC";
  // The names and the state are typed in lower case so that the checks below show the save's own
  // formatting, such as "tx" becoming "TX".
  in.firstName = "pat";
  in.phone = "5551234567";
  in.state = "tx";
  auto saved = wait(
      saveClientSheet(ClientSheetContext::current(), {.input = in, .allowMarketingEmails = false}));
  ASSERT_TRUE(saved);
  const std::string clientId = saved->clientId();
  EXPECT_EQ(clientId.rfind("cli_", 0), 0u);
  // The prefix takes 4 of the 16 characters, which leaves 12 for the rest of the id.
  EXPECT_EQ(clientId.size(), 16u);
  EXPECT_EQ(saved->companyName(), "Downtown Builders LLC");
  EXPECT_EQ(saved->phone(), "(555) 123-4567");

  const sqlite::Row row = local(clientId);
  // Still 0 although the backend already has the row: after a create it is the push that marks it
  // as synced.
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  EXPECT_EQ(row["client_type"], sqlite::Value("business"));
  EXPECT_EQ(row["created_at"], row["updated_at"]);
  const base::Json remote = backendClient(clientId);
  ASSERT_FALSE(remote.is_null());
  // Both sides carry the same numeric id, so the local row and the backend row can be told to be
  // one client.
  EXPECT_EQ(remote["id"], std::to_string(row["id"].asInteger()));
  EXPECT_EQ(remote["org"], org_);
  EXPECT_EQ(remote["company_name"], "Downtown Builders LLC");
  EXPECT_EQ(remote["first_name"], "Pat");
  EXPECT_EQ(remote["state"], "TX");
  // The column holds the opposite of the form's choice: allowMarketingEmails false is stored as
  // opt-out true, which the query returns as "t".
  EXPECT_EQ(remote["marketing_email_opt_out"], "t");

  // The push that follows settles the row without making a second one.
  push();
  EXPECT_EQ(local(clientId)["synced"], sqlite::Value(1));
  // A push that inserted instead of recognizing the row would make this count 2.
  EXPECT_EQ(backend("select count(*)::int as n from public.clients where client_id = $1",
                    {clientId})[0]["n"],
            "1");
}

TEST_F(ClientSheetBackendTest, SignedOutTheClientIsSavedHereOnlyAndStillReturned) {
  signOut();
  // Counted after the fixture's own sign-up traffic, so an equal count later means that this save
  // sent no request.
  const auto seenBefore = proxy_->seen().size();
  auto saved = wait(saveClientSheet(
      ClientSheetContext::current(),
      {.input = person("lee", "ann"), .photo = images::EncodedImage{"bytes", "a.png"}}));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->firstName(), "Lee");
  EXPECT_EQ(local(saved->clientId())["synced"], sqlite::Value(0));
  // Neither the picture nor the row was sent anywhere.
  EXPECT_TRUE(local(saved->clientId())["image_url"].isNull());
  EXPECT_EQ(proxy_->seen().size(), seenBefore);
  EXPECT_TRUE(backendClient(saved->clientId()).is_null());

  // The outer spaces go and the run of three between the words counts as one break, which gives
  // "Mo" and "Ng".
  auto quick = wait(QuickClientService::instance().createFromTypedName("  mo   ng  "));
  EXPECT_EQ(quick.firstName(), "Mo");
  EXPECT_EQ(quick.lastName(), "Ng");
  // A name of one or two letters is stored in capitals.
  EXPECT_EQ(wait(QuickClientService::instance().createFromTypedName(" al ")).firstName(), "AL");
  // A single word leaves the last name unset, not empty. Typing the same name a second time is not
  // refused.
  EXPECT_EQ(wait(QuickClientService::instance().createFromTypedName(" al ")).lastName(),
            std::nullopt);
  EXPECT_EQ(local(quick.clientId())["client_type"], sqlite::Value("residential"));
  EXPECT_EQ(local(quick.clientId())["synced"], sqlite::Value(0));
  EXPECT_TRUE(backendClient(quick.clientId()).is_null());
}

TEST_F(ClientSheetBackendTest, AnEditOfAClientTheBackendHasNotSeenReachesItWithThePush) {
  // Signed out, the first save stays local, which sets up a client that the backend has no row for
  // when the edit comes.
  signOut();
  auto made = wait(saveClientSheet(ClientSheetContext::current(), {.input = person("ann", "")}));
  ASSERT_TRUE(made);
  const std::string clientId = made->clientId();
  signIn();

  ClientFormInput edited = person("ann", "lee");
  edited.city = "riga";
  auto saved = wait(saveClientSheet(ClientSheetContext::current(),
                                    {.input = edited, .existing = asEdited(clientId)}));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->lastName(), "Lee");
  // The backend update found no row: the edit waits for the push instead of being lost.
  EXPECT_EQ(local(clientId)["synced"], sqlite::Value(0));
  EXPECT_TRUE(backendClient(clientId).is_null());

  push();
  const base::Json remote = backendClient(clientId);
  ASSERT_FALSE(remote.is_null());
  EXPECT_EQ(remote["last_name"], "Lee");
  EXPECT_EQ(remote["city"], "Riga");
  EXPECT_EQ(local(clientId)["synced"], sqlite::Value(1));

  // Now on the backend, an edit lands there at once; its time is sent in UTC with "Z".
  // The sheet may close while its save waits on the local write: the save keeps its own copy of
  // who is saving.
  edited.city = "tallinn";
  // Marks where this save's requests begin, so that the earlier push is left out of the search for
  // PATCH requests.
  const auto seenBefore = proxy_->seen().size();
  // Held on the heap so that it can be destroyed while the save is still running.
  auto saver = std::make_unique<ClientSheetContext>(ClientSheetContext::current());
  auto saving = saveClientSheet(*saver, {.input = edited, .existing = asEdited(clientId)});
  // Must come before the wait: a save that kept a reference to the context would now be reading a
  // destroyed object.
  saver.reset();
  wait(saving);
  const sqlite::Row row = local(clientId);
  // Settled without a push this time, because the backend update found a row to change.
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  EXPECT_EQ(backendClient(clientId)["city"], "Tallinn");
  std::vector<base::Json> patches;
  // Other requests may go through the proxy too, so only the PATCH bodies are gathered, and
  // exactly one is expected.
  for (auto i = seenBefore; i < proxy_->seen().size(); ++i)
    if (proxy_->seen()[i].method == "PATCH")
      patches.push_back(base::Json::parse(proxy_->seen()[i].body));
  ASSERT_EQ(patches.size(), 1u);
  // The local time is in milliseconds and the formatter takes microseconds, hence the factor:
  // 1700000000000 becomes 1700000000000000. Equality shows that both sides got the same moment.
  EXPECT_EQ(patches[0]["updated_at"], utcIsoOfMicros(row["updated_at"].asInteger() * 1000));
  EXPECT_EQ(patches[0]["updated_at"].get<std::string>().back(), 'Z');
}

TEST_F(ClientSheetBackendTest, AFailedBackendWriteLeavesTheRowForThePush) {
  proxy_->policy = [](const testing::ProxyRequest& r) {
    // A find() result of 0 means the path starts with this text, so only requests to the clients
    // table are refused and the others still go through.
    return r.target.find("/rest/v1/clients") == 0 ? testing::FaultProxy::Step::kRefuse
                                                  : testing::FaultProxy::Step::kForward;
  };
  auto saved = wait(saveClientSheet(ClientSheetContext::current(),
                                    {.input = person("kim", ""), .allowMarketingEmails = false}));
  // The refusal does not reach the caller as a failure: the client comes back as saved, and only
  // the backend lacks it.
  ASSERT_TRUE(saved);
  EXPECT_TRUE(backendClient(saved->clientId()).is_null());
  auto quick = wait(QuickClientService::instance().createFromTypedName("jo park"));
  EXPECT_EQ(quick.lastName(), "Park");
  // Lifts the refusal before the push, which would otherwise be turned away like the saves were.
  proxy_->policy = nullptr;
  // One push delivers both waiting clients, the one from the form and the quick one.
  push();
  EXPECT_EQ(backendClient(saved->clientId())["first_name"], "Kim");
  // The marketing choice made while the backend was out of reach is not lost with the write.
  EXPECT_EQ(backendClient(saved->clientId())["marketing_email_opt_out"], "t");
  EXPECT_EQ(backendClient(quick.clientId())["last_name"], "Park");

  // Nor an edit's: turned back on while the backend refuses, it reaches the backend later.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    return r.target.find("/rest/v1/clients") == 0 ? testing::FaultProxy::Step::kRefuse
                                                  : testing::FaultProxy::Step::kForward;
  };
  // Asks for the opposite of what the backend now holds, so an edit lost on the way would leave
  // "t" and show up below.
  wait(saveClientSheet(ClientSheetContext::current(), {.input = person("kim", ""),
                                                       .existing = asEdited(saved->clientId()),
                                                       .allowMarketingEmails = true}));
  proxy_->policy = nullptr;
  push();
  EXPECT_EQ(backendClient(saved->clientId())["marketing_email_opt_out"], "f");
}

TEST_F(ClientSheetBackendTest, ThePictureIsStoredUnderTheClientOrSavingGoesOnWithoutIt) {
  // Only the signature is a PNG's. The bytes need not decode, and the download below must return
  // them unchanged.
  const std::string png = "\x89PNG\r\n\x1a\nnot really";
  auto saved = wait(saveClientSheet(
      ClientSheetContext::current(),
      {.input = person("ada", ""), .photo = images::EncodedImage{png, "Face.PNG"}}));
  ASSERT_TRUE(saved);
  const std::string clientId = saved->clientId();
  // Of the file name "Face.PNG" only the extension survives, in lower case; the rest of the path
  // comes from the organization and the client id.
  const std::string path = org_ + "/clients/" + clientId + "/avatar.png";
  const auto url = local(clientId)["image_url"];
  ASSERT_TRUE(url.isText());
  const std::string publicUrl = SupaLoom::client()->storage().from("org-assets").getPublicUrl(path);
  // Something follows "?t=" that the test cannot know beforehand, so only the part up to there is
  // compared.
  EXPECT_EQ(url.asText().rfind(publicUrl + "?t=", 0), 0u) << url.asText();
  EXPECT_EQ(backendClient(clientId)["image_url"], url.asText());
  EXPECT_EQ(wait(SupaLoom::client()->storage().from("org-assets").download(path)), png);
  auto object = backend(
      "select metadata->>'mimetype' as type from storage.objects where bucket_id = 'org-assets' "
      "and name = $1",
      {path});
  ASSERT_EQ(object.size(), 1u);
  EXPECT_EQ(object[0]["type"], "image/png");

  // Storage refusing: the edit keeps the earlier picture and says so once.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    // Only storage is refused here; the clients table stays reachable, so the new last name can
    // still arrive at once.
    return r.target.find("/storage/") == 0 ? testing::FaultProxy::Step::kRefuse
                                           : testing::FaultProxy::Step::kForward;
  };
  int deferred = 0;
  ClientFormInput again = person("ada", "byron");
  // The form carries the present picture's address, as it is this value that has to remain when
  // the upload fails.
  again.imageUrl = url.asText();
  wait(saveClientSheet(ClientSheetContext::current(),
                       {.input = again,
                        .existing = asEdited(clientId),
                        .photo = images::EncodedImage{"other", "b.jpg"}},
                       {.onPhotoDeferred = [&] { ++deferred; }}));
  EXPECT_EQ(deferred, 1);
  // The whole address is compared, "?t=" part included, so even a new stamp on the old picture
  // would fail.
  EXPECT_EQ(local(clientId)["image_url"], url);
  EXPECT_EQ(local(clientId)["last_name"], sqlite::Value("Byron"));
  EXPECT_EQ(backendClient(clientId)["last_name"], "Byron");
}

TEST_F(ClientSheetBackendTest, HardCharactersAreSavedAndFoundExactly) {
  const std::string longNote(500, 'x');
  // Each text strains something different: SQL quoting, the LIKE wildcards % and _, the backslash,
  // UTF-8 characters of two and four bytes, and length.
  const std::vector<std::string> texts = {
      "O'Brien \"Bob\"", "100% sure", "under_score", "back\\slash", "caf\xC3\xA9 \xF0\x9F\x94\xA7",
      longNote};
  for (const auto& text : texts) {
    // Keeps the 500-letter note from filling the log. The cut counts bytes, and the accented text
    // is shorter than 20, so no character is split.
    SCOPED_TRACE(text.substr(0, 20));
    ClientFormInput in = person("ann", "");
    in.notes = text;
    in.email = text;  // kept as typed, only trimmed
    auto saved = wait(saveClientSheet(ClientSheetContext::current(), {.input = in}));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->notes(), text);
    EXPECT_EQ(backendClient(saved->clientId())["notes"], text);
    // The search finds the client by the text itself, wildcards taken literally.
    auto found = wait(SQLiteManager::instance().getClients(text));
    bool hit = false;
    // Clients from the earlier rounds are still in the table, so the loop looks for this client's
    // id and does not count results.
    for (const auto& r : found) hit = hit || r.clientId() == saved->clientId();
    EXPECT_TRUE(hit);
  }
  // The C++ literal ends in a single backslash. Only the first letter of "d'arcy" is raised, the
  // one after the apostrophe is not, and the symbols in the last name stay as typed.
  auto quick = wait(QuickClientService::instance().createFromTypedName("d'arcy 100%_x\\"));
  EXPECT_EQ(quick.firstName(), "D'arcy");
  EXPECT_EQ(quick.lastName(), "100%_x\\");
  EXPECT_EQ(backendClient(quick.clientId())["last_name"], "100%_x\\");
}

TEST_F(ClientSheetBackendTest, TheQuickClientRefusesBeforeWritingAnything) {
  const PermissionGroup viewOnly{.id = "g",
                                 .levels = {{AppArea::navClients, AreaAccessLevel::view}}};
  struct Case {
    const char* name;
    std::optional<PermissionGroup> group;
    const char* typed;
    const char* message;
  };
  // Each case has one reason to be refused: the blank name comes with no group, and the view-only
  // group comes with a good name. The message therefore tells which check answered.
  const Case cases[] = {
      {"blanks", std::nullopt, "   ", QuickClientService::kNoName},
      {"a group that may only see clients", viewOnly, "Ann Lee", QuickClientService::kNoPermission},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PermissionGroupService::instance().setGroups({}, c.group);
    try {
      wait(QuickClientService::instance().createFromTypedName(c.typed));
      // Reached only when the call returns normally. It records a failure without leaving the
      // loop, so the next case and the reset below still run.
      ADD_FAILURE() << "no refusal";
    } catch (const QuickClientError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The group service is shared by the whole process, so the view-only group must not stay for
  // later tests.
  PermissionGroupService::instance().setGroups({}, std::nullopt);
  // Looks at the whole table, since a refused client has no id to search by; this relies on SetUp
  // having emptied it.
  EXPECT_TRUE(db().rawQuery("SELECT * FROM local_clients").get().empty());
}

TEST_F(ClientSheetBackendTest, TheMarketingChoiceIsReadFromTheBackendRow) {
  auto saved = wait(saveClientSheet(ClientSheetContext::current(),
                                    {.input = person("ann", ""), .allowMarketingEmails = false}));
  // The id is optional as well, and the calls below dereference it.
  ASSERT_TRUE(saved && saved->id());
  // The result has three states: true, false and no answer. Comparing with false therefore also
  // proves that an answer came.
  EXPECT_EQ(wait(loadClientAllowsMarketing(ClientSheetContext::current(), *saved->id())), false);
  // A null column counts as not opted out, so the choice reads as allowed.
  backend("update public.clients set marketing_email_opt_out = null where client_id = $1",
          {saved->clientId()});
  EXPECT_EQ(wait(loadClientAllowsMarketing(ClientSheetContext::current(), *saved->id())), true);
  // Another organization's client is not there to read.
  auto theirs = backend(
      "insert into public.clients (organization_id, client_id, first_name, "
      "marketing_email_opt_out) values ($1::uuid, 'cli_theirs' || floor(random() * 1e9)::text, "
      "'Zed', true) returning id::text as id",
      {otherOrg_});
  // This client did opt out, so a leak would read as false; no answer at all is what tells "not
  // yours" from "opted out".
  EXPECT_EQ(wait(loadClientAllowsMarketing(ClientSheetContext::current(),
                                           std::stoll(theirs[0]["id"].get<std::string>()))),
            std::nullopt);
  // The same id was answered just above, so the only change is who is signed in.
  signOut();
  EXPECT_EQ(wait(loadClientAllowsMarketing(ClientSheetContext::current(), *saved->id())),
            std::nullopt);
}

TEST_F(ClientSheetBackendTest, TheSheetReadsTheMarketingChoiceAndSaysWhenThePictureMustWait) {
  auto made = wait(saveClientSheet(ClientSheetContext::current(),
                                   {.input = person("ann", "lee"), .allowMarketingEmails = false}));
  ASSERT_TRUE(made);
  const std::string clientId = made->clientId();
  // Set after the first save, and for storage alone, so the sheet can still read the client and
  // write it back.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    return r.target.find("/storage/") == 0 ? testing::FaultProxy::Step::kRefuse
                                           : testing::FaultProxy::Step::kForward;
  };
  // The file chooser answers with a picture on disk.
  const std::string file = db_.dir().file("porch.png");
  // The temporary stream closes at the end of this statement, so the picture is fully on disk
  // before the chooser hands out its path.
  std::ofstream(file, std::ios::binary) << images::testing::encodedPicture(40, 30, "png");
  ui::MessageHub hub;
  ui::MethodChannel chooser("baltrune/file_selector", &hub.platform());
  // The path is captured by value and lives in the handler's closure, which the channel keeps for
  // as long as the sheet may ask.
  chooser.setMethodCallHandler([file](const ui::MethodCall&) -> base::Future<base::Json> {
    co_return base::Json::array({file});
  });
  // From here the app's channel calls go to this hub, so it has to be in place before the sheet
  // opens.
  ui::setAppEndpoint(&hub.app());
  ui::WidgetTester t;
  open(t, asEdited(clientId));
  // Looks the switch up anew on each call, so that pumpUntil sees the value change between frames.
  auto switchOn = [&] {
    return t.props<ui::ToggleProps>(ui::find::byKey(ui::ValueKey("marketing-switch"))).value;
  };
  // The tap below flips whatever is showing, so the stored false has to arrive first. From there
  // one tap turns it on, which ends as "f" in the opt-out column.
  t.pumpUntil([&] { return switchOn() == false; }, "the backend's choice");
  tapOn(t, "marketing-switch");
  tapOn(t, "photo-button");
  t.pumpUntil([&] { return t.exists(ui::find::text("Choose from gallery")); }, "the choice");
  t.tap(ui::find::byKey(ui::ValueKey("pick-gallery")));
  // The button's new label shows that the picture was taken in; saving before that would leave
  // nothing to defer.
  t.pumpUntil([&] { return t.exists(ui::find::text("Change photo")); }, "the picture");
  type(t, "city-field", "riga");
  save(t);
  // Waits for some message and not for the expected one, so a wrong text fails with both strings
  // shown and not with a timeout.
  t.pumpUntil([&] { return !snackText(t).empty(); }, "the message");
  EXPECT_EQ(snackText(t), "Client will be saved, but the photo could not upload yet.");
  // The message can appear while the save is still under way, so the rows are read only once the
  // sheet has closed.
  waitForClose(t);
  EXPECT_EQ(backendClient(clientId)["city"], "Riga");
  EXPECT_EQ(backendClient(clientId)["marketing_email_opt_out"], "f");
  // This client had no earlier picture to keep, so a refused upload leaves the column null.
  EXPECT_TRUE(local(clientId)["image_url"].isNull());
  // The hub is a local of this test, and the endpoint would otherwise point at it after its
  // destruction.
  ui::setAppEndpoint(nullptr);
}

}  // namespace
}  // namespace app
