// The catalog sync against stand-in feeds over https (a test authority the function is told to
// trust): each provider's dry run, full and quantity runs with the field map and the missing-item
// policies, scheduled runs by a given clock, failures, refused addresses and redirects, and
// another organization's source.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "backend/server/auth/testing/own_server.h"
#include "platform/http/testing/local_server.h"
#include "platform/http/testing/test_authority.h"

namespace backend::functions {
namespace {

using base::Json;
using http::testing::LocalServer;

// Runs the real server against an https feed living in the test process. A test puts bodies into
// pages_, inserts a source row with source(), starts a sync through post() or run(), then checks
// the reply, the rows in the database and what the feed recorded. The feed's handler runs on the
// test's own thread while post() turns the main loop, so pages_, asked_ and auth_ need no lock. A
// function call that may fetch from the feed has to go through post(), or nothing would answer the
// fetch.
class ShowCatalogSyncTest : public testing::OwnServerTest {
 protected:
  static void SetUpTestSuite() {
    startServer(
        {{"functions-catalog-allowed-hosts", "127.0.0.1, localhost"},
         {"functions-catalog-ca-file", http::testing::TestAuthority::instance().authorityFile()}});
  }
  void SetUp() override {
    OwnServerTest::SetUp();
    // A skip in the base SetUp just returns from that function, so this one has to stop by itself
    // before it uses the server.
    if (IsSkipped()) return;
    std::tie(token_, org_) = member("sync");
    feed_ = std::make_unique<LocalServer>(
        [this](SoupServerMessage* msg, const std::string& path) {
          // Both records are made before the page lookup, so requests that end in 404 or a
          // redirect count too. asked_ and auth_ therefore grow in step, one entry per request.
          asked_.push_back(path + "?" + LocalServer::query(msg));
          // The two headers are joined without a separator: a bearer source gives "Bearer tok", a
          // key source "k-1", and a request with neither gives an empty string.
          auth_.push_back(LocalServer::header(msg, "Authorization") +
                          LocalServer::header(msg, "X-API-Key"));
          auto it = pages_.find(path);
          if (it == pages_.end()) return LocalServer::respond(msg, 404, "text/plain", "");
          // A page body that starts with "redirect:" stands for a 302. The prefix is nine
          // characters long, so substr(9) is the target address.
          if (it->second.rfind("redirect:", 0) == 0) {
            soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                                         it->second.substr(9).c_str());
            return LocalServer::respond(msg, 302, "text/plain", "");
          }
          // Reached after the lookup above, so a test must still register the path in pages_,
          // though the body stored there is ignored.
          if (path.find("/epicor/") != std::string::npos) {
            const int skip = std::stoi(LocalServer::queryValue(msg, "$skip").value_or("0"));
            Json rows = Json::array();
            // Serves 620 parts in pages of 500: $skip=0 gives parts 0 to 499, $skip=500 gives the
            // last 120, and a skip of 620 or more gives an empty list. A reader that stops after
            // one page would report 500.
            for (int i = skip; i < std::min(skip + 500, 620); ++i)
              rows.push_back({{"PartNum", "E-" + std::to_string(i)},
                              {"PartDescription", "Part " + std::to_string(i)},
                              {"UnitPrice", 2}});
            return LocalServer::respondJson(msg, 200, Json{{"value", rows}}.dump());
          }
          LocalServer::respond(msg, 200, "application/json", it->second);
        },
        LocalServer::Scheme::https);
  }

  // Signs up a fresh user, creates an organization and makes the user its owner, then returns the
  // access token and the organization's id. The membership row ties the two together, and it needs
  // both ids, so it comes last.
  std::pair<std::string, std::string> member(const std::string& tag) {
    auto signup = server_->request(
        "POST", "/auth/v1/signup",
        Json{{"email", testing::uniqueEmail(tag)}, {"password", "pass-word-1"}}.dump());
    EXPECT_EQ(signup.status, 200) << signup.body;
    const std::string org =
        server_
            ->sql(
                "insert into public.organizations (name) values ('Sync Co') returning "
                "to_json(id)")
            .get<std::string>();
    server_->sql(
        "insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, 'owner') returning to_json(true)",
        {org, signup.json()["user"]["id"].get<std::string>()});
    return {signup.json()["access_token"], org};
  }
  // Inserts a catalog source and returns its id. The defaults are merged with the given fields by
  // jsonb's || operator, where the right side wins, so a test names just what differs. The insert
  // supplies a value for every column, and one missing from the merged object becomes null instead
  // of the table's default. A new not-null column must therefore be added to this list.
  // last_status is left out, so it starts as null, which tests use to show that no run was
  // recorded.
  std::string source(Json fields, const std::string& org = "") {
    // Overwrites any organization_id in the given fields; another owner has to be passed as the
    // second argument.
    fields["organization_id"] = org.empty() ? org_ : org;
    const std::string id =
        server_
            ->sql(
                "insert into public.show_catalog_sources select * from jsonb_populate_record("
                "null::public.show_catalog_sources, jsonb_build_object('id', "
                "gen_random_uuid(), 'name', 'Feed', 'provider', 'generic_rest', 'auth_type', "
                "'none', 'field_map', '{}'::jsonb, 'markup_percent', 0, 'auto_publish', true, "
                "'auto_buyable', false, 'missing_item_policy', 'unpublish', 'sync_enabled', "
                "true, 'full_sync_frequency', 'daily', 'changes_sync_frequency', 'manual', "
                "'sync_hour_utc', 7, 'currency', 'USD', 'last_item_count', 0, 'has_api_key', "
                "false, 'has_password', false, 'has_bearer_token', false, 'created_at', "
                "now(), 'updated_at', now()) || $1::jsonb) returning to_json(id)",
                {fields.dump()})
            .get<std::string>();
    return id;
  }
  // The call waits on another thread while the stand-in answers on this one's main loop.
  testing::HttpResult post(const Json& body, const std::optional<std::string>& bearer,
                           const std::string& function = "show-catalog-sync") {
    testing::HttpResult result;
    std::atomic<bool> done = false;
    std::thread caller([&] {
      result = server_->request("POST", "/functions/v1/" + function, body.dump(), bearer);
      done = true;
    });
    while (!done) g_main_context_iteration(nullptr, false);
    caller.join();
    return result;
  }
  // Runs one source as the test's own member. A sync that fails still answers 200 and carries its
  // message in "error", so the status check here also holds for the failure cases.
  Json run(const std::string& id, const std::string& mode = "full", bool dryRun = false) {
    auto answer = post({{"source_id", id}, {"mode", mode}, {"dry_run", dryRun}}, token_);
    EXPECT_EQ(answer.status, 200) << answer.body << serverLog();
    return answer.json();
  }
  // Gives the listing made from one feed item, or null when there is no such row, which is how the
  // delete policy is checked.
  Json listing(const std::string& source, const std::string& item) {
    return server_->sql(
        "select to_json(m) from (select name, base_price_cents, published, buyable, category "
        "from public.show_machines where catalog_source_id = $1::uuid and external_id = $2) m",
        {source, item});
  }
  Json sourceRow(const std::string& id) {
    return server_->sql(
        "select to_json(s) from (select last_status, last_error, last_item_count, "
        "last_full_sync_at, last_changes_sync_at from public.show_catalog_sources where id = "
        "$1::uuid) s",
        {id});
  }

  // What the server wrote about its failures.
  static std::string serverLog() {
    std::ifstream in(server_->dataDir() / "server.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string token_, org_;
  std::unique_ptr<LocalServer> feed_;
  std::map<std::string, std::string> pages_;
  std::vector<std::string> asked_, auth_;
};

TEST_F(ShowCatalogSyncTest, EachProvidersDryRunReadsWithoutWriting) {
  // The second line has an empty name, so it is fetched but not mapped: 2 and 1 in the first case
  // below.
  pages_["/items.csv"] = "sku,name,price\nA-1,Elbow,10\nA-2,,3\n";
  pages_["/api/parts"] = R"({"items":[{"sku":"R-1","name":"Valve","price":"4.50"}]})";
  pages_["/db/rows"] = R"([{"sku":"W-1","name":"Kit","price":7,"include":true},
                            {"sku":"W-2","name":"Hidden","include":false}])";
  pages_["/erp/api/v2/odata/C1/epicor/Parts"] = "";
  const std::string base = feed_->url();
  struct Case {
    Json fields;
    int fetched, mapped;
    std::string firstName;
  } cases[] = {
      {{{"provider", "csv_url"}, {"base_url", base + "/items.csv"}}, 2, 1, "Elbow"},
      {{{"provider", "generic_rest"}, {"base_url", base + "/api"}, {"resource_path", "parts"}},
       1,
       1,
       "Valve"},
      {{{"provider", "website_db"}, {"base_url", base + "/db"}, {"resource_path", "/rows"}},
       2,
       1,
       "Kit"},
      {{{"provider", "epicor"},
        {"base_url", base + "/erp"},
        {"company_code", "C1"},
        {"resource_path", "epicor/Parts"}},
       620,
       620,
       "Part 0"},
  };
  for (const Case& c : cases) {
    const std::string id = source(c.fields);
    const Json answer = run(id, "full", true);
    EXPECT_EQ(answer["fetched"], c.fetched) << answer;
    EXPECT_EQ(answer["mapped"], c.mapped) << answer;
    ASSERT_FALSE(answer["sample"].empty()) << answer;
    EXPECT_EQ(answer["sample"][0]["name"], c.firstName);
    EXPECT_EQ(server_->sql("select to_json(count(*)) from public.show_machines where "
                           "catalog_source_id = $1::uuid",
                           {id}),
              0);
    // A dry run leaves no trace on the source either: its status is still null, as inserted.
    EXPECT_TRUE(sourceRow(id)["last_status"].is_null());
  }
  EXPECT_EQ(cases[0].fetched, 2);
  EXPECT_NE(std::find(asked_.begin(), asked_.end(),
                      "/erp/api/v2/odata/C1/epicor/Parts?$top=500&$skip=500"),
            asked_.end())
      << "the ERP's list is read page by page";
}

TEST_F(ShowCatalogSyncTest, FullAndQuantityRunsWithTheFieldMapAndMissingItems) {
  // The prices are strings and the last item has none, so the first run covers number parsing and
  // the draft case together.
  const std::string full = R"([{"code":"1","label":"Press","cost":"100"},
                               {"code":"2","label":"Brake","cost":"50"},
                               {"code":"3","label":"Shear","cost":"10"},
                               {"code":"4","label":"Jig"}])";
  pages_["/feed"] = full;
  for (const char* policy : {"unpublish", "keep", "delete"}) {
    SCOPED_TRACE(policy);
    const std::string id =
        source({{"base_url", feed_->url("/feed")},
                {"field_map", {{"external_id", "code"}, {"name", "label"}, {"price", "cost"}}},
                {"markup_percent", 10},
                {"default_category", "Machines"},
                {"missing_item_policy", policy},
                {"auth_type", "bearer"}});
    server_->sql(
        "insert into app_private.show_catalog_source_secrets (source_id, bearer_token) "
        "values ($1::uuid, 'tok') returning to_json(true)",
        {id});
    Json first = run(id);
    EXPECT_EQ(first["created"], 4) << first;
    EXPECT_EQ(auth_.back(), "Bearer tok");
    // 100 plus the 10 percent markup is 110.00, stored as 11000 cents.
    EXPECT_EQ(listing(id, "1"), (Json{{"name", "Press"},
                                      {"base_price_cents", 11000},
                                      {"published", true},
                                      {"buyable", false},
                                      {"category", "Machines"}}));
    EXPECT_EQ(listing(id, "4")["published"], false) << "an item without a price stays a draft";
    EXPECT_EQ(sourceRow(id)["last_status"], "ok");
    EXPECT_EQ(sourceRow(id)["last_item_count"], 4);

    // Item 3 disappears and item 1 goes from 100 to 120, so the changes run counts one update and
    // stores 120 * 1.10 = 132.00, or 13200 cents.
    pages_["/feed"] = R"([{"code":"1","label":"Press","cost":"120"},
                          {"code":"2","label":"Brake","cost":"50"},
                          {"code":"4","label":"Jig"}])";
    Json changes = run(id, "changes");
    EXPECT_EQ(changes["updated"], 1) << changes;
    EXPECT_EQ(listing(id, "1")["base_price_cents"], 13200);
    EXPECT_FALSE(sourceRow(id)["last_changes_sync_at"].is_null());

    // The missing-item policy is checked on this full run. A removed count of 1 also shows that
    // the changes run before it had left item 3 in place.
    Json second = run(id);
    EXPECT_EQ(second["created"], 0) << second;
    const std::string p = policy;
    EXPECT_EQ(second["removed"], p == "keep" ? 0 : 1) << second;
    const Json gone = listing(id, "3");
    if (p == "delete") EXPECT_TRUE(gone.is_null());
    if (p == "keep") EXPECT_EQ(gone["published"], true);
    if (p == "unpublish") EXPECT_EQ(gone["published"], false);
    // Puts item 3 back so that the next policy starts from the same four items.
    pages_["/feed"] = full;
  }
}

TEST_F(ShowCatalogSyncTest, ScheduledRunsAtTheirHourByTheGivenClock) {
  pages_["/feed"] = R"([{"sku":"S-1","name":"Saw","price":5}])";
  const std::string id = source({{"base_url", feed_->url("/feed")}, {"sync_hour_utc", 9}});
  // Makes one scheduled call at the given time and counts the results for this test's source. The
  // organization_id keeps the call to this test's own organization.
  auto tick = [&](const char* now) {
    auto answer =
        post({{"scheduled", true}, {"now", now}, {"organization_id", org_}}, server_->serviceKey());
    EXPECT_EQ(answer.status, 200) << answer.body;
    int runs = 0;
    const Json results = answer.json()["results"];
    for (const Json& r : results) runs += r["source_id"] == id ? 1 : 0;
    return runs;
  };
  EXPECT_EQ(tick("2030-01-07T08:30:00Z"), 0);
  EXPECT_EQ(tick("2030-01-07T09:05:00Z"), 1);
  // The first 16 characters reach to the minute. They show that the run is stamped with the given
  // time, not the machine's clock.
  EXPECT_EQ(sourceRow(id)["last_full_sync_at"].get<std::string>().substr(0, 16),
            "2030-01-07T09:05");
  EXPECT_EQ(tick("2030-01-07T09:50:00Z"), 0) << "once an hour";
  // This is 23 hours 56 minutes after the last run, so a rule that waited a full 24 hours would
  // miss it.
  EXPECT_EQ(tick("2030-01-08T09:01:00Z"), 1);
  auto asMember = post({{"scheduled", true}}, token_);
  EXPECT_EQ(asMember.status, 403);
}

TEST_F(ShowCatalogSyncTest, TheServersClockRunsDueSources) {
  pages_["/feed"] = R"([{"sku":"S-1","name":"Saw","price":5}])";
  const std::string id = source({{"base_url", feed_->url("/feed")}, {"sync_hour_utc", 9}});
  // Goes through the server's general task runner instead of calling the sync function directly,
  // which shows that the sync is registered there and receives the given time.
  auto answer = post({{"now", "2030-01-07T09:05:00Z"}, {"organization_id", org_}},
                     server_->serviceKey(), "run-scheduled-tasks");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.body.find("show-catalog-sync"), std::string::npos) << answer.body;
  EXPECT_EQ(sourceRow(id)["last_full_sync_at"].get<std::string>().substr(0, 16),
            "2030-01-07T09:05");
  EXPECT_EQ(sourceRow(id)["last_status"], "ok");
  EXPECT_EQ(listing(id, "S-1")["base_price_cents"], 500);
}

TEST_F(ShowCatalogSyncTest, FailuresAndRefusedAddresses) {
  const std::string port = std::to_string(feed_->port());
  // The first address is allowed and only the redirect's target is not, so these two pages show
  // that the check is repeated after a redirect.
  pages_["/hop-local"] = "redirect:https://127.0.0.2:" + port + "/feed";
  pages_["/hop-private"] = "redirect:https://10.0.0.7/feed";
  pages_["/feed"] = R"([{"sku":"S-1","name":"Saw","price":5}])";
  const std::string base = feed_->url();
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {base + "/missing", "The feed answered 404."},
      {"https://127.0.0.2:" + port + "/feed", "not a public address"},
      {"https://10.1.2.3/feed", "not a public address"},
      {base + "/hop-local", "not a public address"},
      {base + "/hop-private", "not a public address"},
      {"http://127.0.0.1/feed", "Only https addresses are fetched."},
  };
  for (const Case& c : cases) {
    const std::string id = source({{"base_url", c.url}});
    const std::size_t askedBefore = asked_.size();
    const Json answer = run(id);
    EXPECT_NE(answer.value("error", "").find(c.error), std::string::npos) << c.url << answer;
    EXPECT_EQ(sourceRow(id)["last_status"], "failed") << c.url;
    EXPECT_NE(sourceRow(id)["last_error"].get<std::string>().find(c.error), std::string::npos);
    // Addresses that begin with the feed's own base do reach it once, for the 404 or the redirect,
    // so the count is compared for the others.
    if (c.url.find(base) != 0)
      EXPECT_EQ(asked_.size(), askedBefore) << "a refused host is never asked";
  }
  // Credentials stay with the source's own host across a redirect to another host.
  pages_["/hop-away"] = "redirect:https://localhost:" + port + "/feed";
  const std::string keyed = source({{"base_url", base + "/hop-away"}, {"auth_type", "api_key"}});
  server_->sql(
      "insert into app_private.show_catalog_source_secrets (source_id, api_key) values "
      "($1::uuid, 'k-1') returning to_json(true)",
      {keyed});
  // Drops the entries of the earlier cases so that the list below holds exactly the two hops: the
  // key on the first, nothing on the second.
  auth_.clear();
  EXPECT_EQ(run(keyed)["created"], 1);
  EXPECT_EQ(auth_, (std::vector<std::string>{"k-1", ""}));
}

TEST_F(ShowCatalogSyncTest, AnotherOrganizationsSourceIsRefused) {
  pages_["/feed"] = R"([{"sku":"S-1","name":"Saw","price":5}])";
  const auto [otherToken, otherOrg] = member("sync-other");
  const std::string theirs = source({{"base_url", feed_->url("/feed")}}, otherOrg);
  const std::size_t before = asked_.size();
  for (bool dry : {true, false}) {
    auto answer = post({{"source_id", theirs}, {"mode", "full"}, {"dry_run", dry}}, token_);
    // The answer is 404, not 403, for a dry run and a real run alike, and the checks below show
    // that the feed was not asked and the source's row was not touched.
    EXPECT_EQ(answer.status, 404) << answer.body;
  }
  EXPECT_EQ(asked_.size(), before);
  EXPECT_TRUE(sourceRow(theirs)["last_status"].is_null());
  EXPECT_EQ(post({{"source_id", theirs}}, std::nullopt).status, 401);
  // The owner's token succeeds on the same source, so the refusals above come from who is asking
  // and not from a broken source.
  EXPECT_EQ(post({{"source_id", theirs}, {"mode", "full"}}, otherToken).status, 200);
}

}  // namespace
}  // namespace backend::functions
