/*
 * Checks the usage events, the clearing of local preferences and the company Wi-Fi rule against
 * in-memory fakes. The services are singletons, so each test that installs a fake backend or store
 * takes it out again at its end. Asynchronous calls are driven to their end with base::runUntil
 * before anything is checked.
 */
#include <gtest/gtest.h>

#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/local_cache_service.h"
#include "app/services/foundation/network_access_service.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

// Plays the event backend: org and user are what the service reads, and a set fail makes the
// insert fail with that text before a row is recorded.
class FakeAnalytics : public AnalyticsBackend {
 public:
  std::optional<std::string> org = "org-1", user = "user-1";
  std::optional<std::string> fail;
  std::vector<base::Json> rows;
  std::optional<std::string> organizationId() override { return org; }
  std::optional<std::string> userId() override { return user; }
  base::Future<void> insertEvent(const base::Json& row) override {
    if (fail) return base::Future<void>::failed(std::make_exception_ptr(std::runtime_error(*fail)));
    rows.push_back(row);
    return base::readyFuture();
  }
};

TEST(AnalyticsServiceTest, InsertsOneRowAndSwallowsFailures) {
  auto backend = std::make_shared<FakeAnalytics>();
  AnalyticsService::instance().setBackend(backend);
  base::runUntil(AnalyticsService::instance().track("part_created", {{"source", "scan"}}));
  // Without properties the row must still carry an empty object, which is checked below, rather
  // than null or a missing key.
  base::runUntil(AnalyticsService::instance().track("bom_saved"));
  ASSERT_EQ(backend->rows.size(), 2u);
  EXPECT_EQ(backend->rows[0], (base::Json{{"organization_id", "org-1"},
                                          {"user_id", "user-1"},
                                          {"event_name", "part_created"},
                                          {"properties", {{"source", "scan"}}}}));
  EXPECT_EQ(backend->rows[1]["properties"], base::Json::object());

  std::vector<std::string> console;
  base::setDebugConsoleSink([&](std::string_view l) { console.emplace_back(l); });
  // With no organization the event is still tried: the expected console line holds the insert's
  // own failure text, so insertEvent was reached.
  backend->org.reset();
  backend->fail = "relation \"analytics_events\" does not exist";
  auto f = AnalyticsService::instance().track("call_logged");
  // The failure must end in the console line and not in the future, so that a caller who waits for
  // track is not stopped by it.
  EXPECT_NO_THROW(base::runUntil(f));
  // The sink refers to the local console vector, so it is removed before that goes out of scope.
  base::setDebugConsoleSink({});
  EXPECT_EQ(console, (std::vector<std::string>{
                         "AnalyticsService.track: relation \"analytics_events\" does not exist"}));
  AnalyticsService::instance().setBackend(nullptr);
}

TEST(LocalCacheServiceTest, KeepsDeviceAndSavedAccountKeys) {
  // Seven keys go in and three must stay: the device id, the photo storage choice and the saved
  // accounts. Theme, pull and timer state are cleared.
  auto store = std::make_shared<prefs::InMemoryPreferences>(std::map<std::string, base::Json>{
      {"oskendel_device_id", "d1"},
      {"preferred_photo_storage_provider", "immich"},
      {"multi_session_accounts", "[]"},
      {"wx_isDarkMode", true},
      {"__theme_mode__", "dark"},
      {"baltrune_last_jobs_pull", 5},
      {"active_job_timer_state_v1", "{}"},
  });
  prefs::Preferences::setInstanceForTesting(store);
  base::runUntil(LocalCacheService::instance().clearLocalPreferences());
  EXPECT_EQ(store->getKeys(),
            (std::vector<std::string>{"multi_session_accounts", "oskendel_device_id",
                                      "preferred_photo_storage_provider"}));
  prefs::Preferences::setInstanceForTesting(nullptr);
}

// Counts its reads, so the test can tell a rule that was skipped from one that was read and
// passed.
class FakeRule : public NetworkAccessBackend {
 public:
  bool manager = false;
  CompanyWifiRule rule;
  int reads = 0;
  bool canManageOrganization() override { return manager; }
  base::Future<CompanyWifiRule> companyWifiRule() override {
    ++reads;
    return base::Future<CompanyWifiRule>::ready(rule);
  }
};

// Either answers ssid, where nullopt means no network name, or fails as a reader without a network
// service would.
class FakeReader : public net::WifiNameReader {
 public:
  std::optional<std::string> ssid;
  bool fail = false;
  int reads = 0;
  base::Future<std::optional<std::string>> currentSsid() override {
    ++reads;
    if (fail)
      return base::Future<std::optional<std::string>>::failed(
          std::make_exception_ptr(std::runtime_error("no NetworkManager")));
    return base::Future<std::optional<std::string>>::ready(ssid);
  }
};

TEST(NetworkAccessServiceTest, CompanyWifiRule) {
  auto backend = std::make_shared<FakeRule>();
  auto reader = std::make_shared<FakeReader>();
  auto& service = NetworkAccessService::instance();
  service.setBackend(backend);
  service.setWifiReader(reader);
  // One name in quotes, one plain and one blank, to cover how list entries are compared and how
  // they are printed.
  const std::vector<std::string> allowed = {"\"Shop-Floor\"", "Office 5G", " "};

  // The first three cases pass without a name: a manager, a rule that is off, and an empty list.
  // The next two match regardless of case, outer spaces and quotes, yet report the network's own
  // spelling, so " \"OFFICE 5g\" " gives "OFFICE 5g". The refusal for "Cafe" prints the list as
  // written, blank entry included. The last case holds "A", which is allowed, but its reader
  // fails, so it must end like no name at all.
  struct Case {
    bool manager;
    bool required;
    std::vector<std::string> list;
    std::optional<std::string> ssid;
    bool readerFails;
    NetworkAccessResult want;
  } cases[] = {
      {true, true, allowed, "Cafe", false, {true, std::nullopt, std::nullopt}},
      {false, false, allowed, "Cafe", false, {true, std::nullopt, std::nullopt}},
      {false, true, {}, "Cafe", false, {true, std::nullopt, std::nullopt}},
      {false, true, allowed, "shop-floor", false, {true, "shop-floor", std::nullopt}},
      {false, true, allowed, " \"OFFICE 5g\" ", false, {true, "OFFICE 5g", std::nullopt}},
      {false,
       true,
       allowed,
       "Cafe",
       false,
       {false, "Cafe", "Network \"Cafe\" is not allowed. Join: \"Shop-Floor\", Office 5G,  "}},
      {false,
       true,
       {"A", "B"},
       std::nullopt,
       false,
       {false, std::nullopt, "Connect to company Wi\u2011Fi (A, B) to access shop data."}},
      {false,
       true,
       {"A", "B"},
       "A",
       true,
       {false, std::nullopt, "Connect to company Wi\u2011Fi (A, B) to access shop data."}},
  };
  for (const auto& c : cases) {
    backend->manager = c.manager;
    backend->rule = CompanyWifiRule{c.required, c.list};
    // Both counters start from zero in each case, since the fakes are shared by the whole table.
    backend->reads = 0;
    reader->ssid = c.ssid;
    reader->fail = c.readerFails;
    reader->reads = 0;
    NetworkAccessResult got = base::runUntil(service.evaluate());
    EXPECT_EQ(got.allowed, c.want.allowed) << c.ssid.value_or("<none>");
    EXPECT_EQ(got.ssid, c.want.ssid) << c.ssid.value_or("<none>");
    EXPECT_EQ(got.message, c.want.message) << c.ssid.value_or("<none>");
    // A manager is let through before the rule or the network name is looked up.
    if (c.manager) {
      EXPECT_EQ(backend->reads, 0);
      EXPECT_EQ(reader->reads, 0);
    }
  }
  service.setBackend(nullptr);
}

TEST(NetworkAccessServiceTest, NormalizeSsid) {
  // Spaces go both outside and inside one pair of enclosing quotes, so "\" Shop \"" becomes
  // "Shop". A lone quote is no pair and stays, as does a quote within the name; a missing name
  // becomes "".
  struct Case {
    std::optional<std::string> in;
    const char* want;
  } cases[] = {{std::nullopt, ""}, {"  Shop ", "Shop"}, {"\" Shop \"", "Shop"}, {"\"", "\""},
               {"\"\"", ""},       {"a\"b", "a\"b"},    {"\"Café\"", "Café"}};
  for (const auto& c : cases) EXPECT_EQ(NetworkAccessService::normalizeSsid(c.in), c.want);
}

}  // namespace
}  // namespace app
