/*
 * Runs the config service against an in-memory store and a local HTTP server. The fixture tests
 * cover the pair that the service keeps: saving, loading and resetting change both the singleton
 * and the store's entries, and the checks look at both sides. The plain tests call the static
 * functions, which need no store: sealing, address checks, the health address and the probe. The
 * service is one object for the whole process, so the fixture's set-up loads from a new, empty
 * store to replace what an earlier test left. Futures are driven to their end with base::runUntil.
 */
#include "app/backend/supabase/supabase_config_service.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/json.h"
#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using http::testing::LocalServer;

class SupabaseConfigServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store comes first because loadConfig reads from it; the load then puts the default back
    // in force.
    service().setStorage(store_);
    base::runUntil(service().loadConfig());
  }
  // Releases the service's share of the store. The url and key in force stay as they are until the
  // next load.
  void TearDown() override { service().setStorage(nullptr); }

  static SupabaseConfigService& service() { return SupabaseConfigService::instance(); }
  // Writes past saveConfig, so a test can plant text that seal would not produce. url() and
  // anonKey() do not change until the next loadConfig.
  void store(const std::string& config, const std::string& iv) {
    store_->entries()[SupabaseConfigService::kConfigKey] = config;
    store_->entries()[SupabaseConfigService::kIvKey] = iv;
  }
  // An empty optional is unequal to any string, so these checks also fail when no url or key is
  // set at all.
  void expectDefault() {
    EXPECT_EQ(service().url(), SupabaseConfigService::defaultUrl());
    EXPECT_EQ(service().anonKey(), SupabaseConfigService::defaultAnonKey());
    EXPECT_FALSE(service().isCustomConfig());
  }

  // Shared with the service, so a test can inspect the entries or make the storage fail while the
  // service uses it.
  std::shared_ptr<InMemorySecureStorage> store_ = std::make_shared<InMemorySecureStorage>();
};

TEST_F(SupabaseConfigServiceTest, NothingStoredGivesTheDefault) {
  expectDefault();
}

TEST_F(SupabaseConfigServiceTest, SaveLoadResetRoundTrip) {
  // The cleaned values are in force as soon as the save ends, without a load: outer spaces go,
  // then one trailing slash.
  base::runUntil(service().saveConfig("  http://192.168.1.20:8000/ ", " key-1 "));
  EXPECT_EQ(service().url(), "http://192.168.1.20:8000");
  EXPECT_EQ(service().anonKey(), "key-1");
  EXPECT_TRUE(service().isCustomConfig());

  // Only ciphertext is stored: neither the address nor the key in clear.
  const auto& config = store_->entries().at(SupabaseConfigService::kConfigKey);
  EXPECT_EQ(config.find("192.168"), std::string::npos);
  EXPECT_EQ(config.find("key-1"), std::string::npos);
  // Copied, not referenced, because the reset below removes the entry.
  const std::string firstIv = store_->entries().at(SupabaseConfigService::kIvKey);

  base::runUntil(service().resetToDefault());
  base::runUntil(service().saveConfig("https://db.example.com//", "key-2"));
  EXPECT_NE(store_->entries().at(SupabaseConfigService::kIvKey), firstIv);  // fresh each save
  // Loads again so that the next checks see the decrypted pair and not what the save left in
  // memory.
  base::runUntil(service().loadConfig());
  EXPECT_EQ(service().url(), "https://db.example.com/");  // one slash removed
  EXPECT_EQ(service().anonKey(), "key-2");

  base::runUntil(service().resetToDefault());
  expectDefault();
  // A reset deletes both entries and does not store a sealed default, so the load after it finds
  // nothing.
  EXPECT_TRUE(store_->entries().empty());
  base::runUntil(service().loadConfig());
  expectDefault();
}

TEST_F(SupabaseConfigServiceTest, DamagedPayloadsFallBackToTheDefault) {
  const auto good = SupabaseConfigService::seal("https://mine.example.com", "k");
  // Well formed, but made for another sealing, so it does not belong to the ciphertext in
  // good.config.
  const auto otherIv = SupabaseConfigService::seal("x", "y").iv;
  const auto keyPart = good.config.substr(0, good.config.find("::"));
  struct Case {
    const char* name;
    std::string config, iv;
  };
  // The damage is kept narrow. "bad Base64" keeps the real key part and spoils the ciphertext
  // alone; "AAAA" is valid Base64 for three bytes, so there the length of the key is at fault and
  // not its encoding.
  const Case cases[] = {
      {"no separator", "abcd", good.iv},
      {"two separators", good.config + "::AAAA", good.iv},
      {"bad Base64", keyPart + "::@@@@", good.iv},
      {"wrong initialisation vector", good.config, otherIv},
      {"short key", "AAAA::" + good.config.substr(good.config.find("::") + 2), good.iv},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    // Puts a custom pair in force first. Without it the default from the previous round would
    // still be there, and a load that changed nothing would pass.
    base::runUntil(service().saveConfig("https://custom.example.com", "custom"));
    store(c.config, c.iv);
    base::runUntil(service().loadConfig());
    SCOPED_TRACE(c.name);
    expectDefault();
    // The damaged entries stay until the next save or reset.
    EXPECT_EQ(store_->entries().at(SupabaseConfigService::kConfigKey), c.config);
  }
  // The undamaged pair, planted the same way, does load, so the fallbacks above come from the
  // damage and not from how the entries were written.
  store(good.config, good.iv);
  base::runUntil(service().loadConfig());
  EXPECT_EQ(service().url(), "https://mine.example.com");
}

TEST_F(SupabaseConfigServiceTest, UnreadableStorageFallsBackButWritesFail) {
  base::runUntil(service().saveConfig("https://custom.example.com", "custom"));
  // Set after the save, so a sound custom pair is in the store and the failed read alone leads to
  // the default.
  store_->failWith = "keyring locked";
  base::runUntil(service().loadConfig());
  expectDefault();
  EXPECT_THROW(base::runUntil(service().saveConfig("https://a.example.com", "k")),
               std::runtime_error);
  EXPECT_THROW(base::runUntil(service().resetToDefault()), std::runtime_error);
}

TEST(SupabaseConfigSealTest, PlaintextIsTheTwoMemberObject) {
  // The quote in the key must come back escaped. The comparison is of text, so the member names
  // and their order count too.
  const auto sealed = SupabaseConfigService::seal("https://a.example.com", "key\"1");
  EXPECT_EQ(SupabaseConfigService::unseal(sealed.config, sealed.iv),
            R"({"url":"https://a.example.com","anon_key":"key\"1"})");
}

TEST(SupabaseConfigValidateTest, Addresses) {
  const std::string bad = "Use https:// (http:// is only for localhost or a private LAN).";
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> message;
  };
  // The private block 172.16 to 172.31 is tested at both edges: 172.16 and 172.31 pass, 172.15 and
  // 172.32 do not. "10.0.0" starts like a private address but has three parts, so it is refused,
  // and the host name is matched without regard to case.
  const Case cases[] = {
      {std::nullopt, "URL is required"},
      {"   ", "URL is required"},
      {"https://db.example.com", std::nullopt},
      {" https://db.example.com/ ", std::nullopt},
      {"http://192.168.1.20:8000", std::nullopt},
      {"http://LOCALHOST:54321", std::nullopt},
      {"http://127.0.0.1", std::nullopt},
      {"http://[::1]:8000", std::nullopt},
      {"http://10.1.2.3", std::nullopt},
      {"http://172.16.0.1", std::nullopt},
      {"http://172.31.255.1", std::nullopt},
      {"http://172.32.0.1", bad},
      {"http://172.15.0.1", bad},
      {"http://203.0.113.5", bad},
      {"http://10.0.0", bad},
      {"http://db.example.com", bad},
      {"ftp://db.example.com", bad},
      {"not a url", "Enter a valid URL (https://your-project.supabase.co)."},
      {"https://", "Enter a valid URL (https://your-project.supabase.co)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SupabaseConfigService::validateInstanceUrl(c.url), c.message)
        << c.url.value_or("(null)");
  }
}

TEST(SupabaseConfigValidateTest, HealthAddressDropsEveryTrailingSlash) {
  EXPECT_EQ(SupabaseConfigService::healthUri(" https://db.example.com// "),
            "https://db.example.com/auth/v1/health");
  EXPECT_EQ(SupabaseConfigService::healthUri("https://db.example.com"),
            "https://db.example.com/auth/v1/health");
  // Nothing is left once the slashes are gone, so there is no address to build.
  EXPECT_EQ(SupabaseConfigService::healthUri("///"), std::nullopt);
  EXPECT_EQ(SupabaseConfigService::healthUri("no scheme"), std::nullopt);
}

TEST(SupabaseConfigProbeTest, OutcomesOfTheHealthCheck) {
  // The handler holds references to these three, so they are declared before the server and
  // outlive it.
  std::string seenKey, seenPath;
  int status = 200;
  LocalServer server([&](SoupServerMessage* msg, const std::string& path) {
    seenPath = path;
    seenKey = LocalServer::header(msg, "apikey");
    LocalServer::respond(msg, status, "application/json", "{}");
  });
  struct Case {
    int status;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {200, std::nullopt},
      {401, "127.0.0.1 answered, but refused that anon key. Check you copied the whole key."},
      {403, "127.0.0.1 answered, but refused that anon key. Check you copied the whole key."},
      {404, "127.0.0.1 answered, but it is not a Supabase. Check the address."},
      {500, "127.0.0.1 answered with HTTP 500."},
  };
  for (const auto& c : cases) {
    status = c.status;
    // The extra slash and the spaces around the key must be gone from the request, which the two
    // checks after the loop confirm.
    EXPECT_EQ(base::runUntil(SupabaseConfigService::probeInstance(server.url("/") + "/", " k ")),
              c.result)
        << c.status;
  }
  EXPECT_EQ(seenPath, "/auth/v1/health");
  EXPECT_EQ(seenKey, "k");
}

TEST(SupabaseConfigProbeTest, NoAnswerInTimeAndRefusedConnection) {
  // The request is held without a reply, so the probe ends by its own time limit, here one second.
  LocalServer silent([&](SoupServerMessage* msg, const std::string&) { silent.hold(msg); });
  EXPECT_EQ(base::runUntil(
                SupabaseConfigService::probeInstance(silent.url(), "k", std::chrono::seconds(1))),
            "No answer from 127.0.0.1 within 1 seconds. Check the address, and that this device "
            "can reach that network.");

  std::string closedUrl;
  {
    // Lends a port that was just in use; the server is gone at the end of the block, so connecting
    // to its address is refused.
    LocalServer gone([](SoupServerMessage*, const std::string&) {});
    closedUrl = gone.url();
  }
  EXPECT_EQ(base::runUntil(SupabaseConfigService::probeInstance(closedUrl, "k")),
            "Could not reach 127.0.0.1. Check the address, and that this device can reach that "
            "network.");
  EXPECT_EQ(base::runUntil(SupabaseConfigService::probeInstance("  ", "k")),
            "That does not look like an address.");
}

}  // namespace
}  // namespace app
