/*
 * Runs the channel-backed storage against a fake plugin joined to it by an in-process message hub.
 * Requests leave at the hub's app end, are answered from a map at its platform end, and return as
 * futures that base::runUntil drives to completion. The tests cover a round trip, a locked keyring
 * and a missing plugin.
 */
#include "app/backend/supabase/secure_storage.h"

#include <gtest/gtest.h>

#include <map>

#include "base/run_loop.h"
#include "engine/channels/message_hub.h"

namespace app {
namespace {

// Stands in for the keyring plugin on the other side of the channel.
class FakeKeyringPlugin {
 public:
  explicit FakeKeyringPlugin(ui::MessageHub& hub)
      : channel_(ChannelSecureStorage::kChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const ui::MethodCall& call) -> base::Future<base::Json> {
      // This is checked on each call before anything else, so setting lockedWith later makes
      // reads, writes and deletes all fail.
      if (lockedWith) throw ui::PlatformException("locked", *lockedWith);
      auto key = ui::requireArgument<std::string>(call, "key");
      if (call.method == "read") {
        auto it = entries.find(key);
        // A missing key is answered with JSON null, which the storage reads as nullopt.
        co_return it == entries.end() ? base::Json() : base::Json(it->second);
      }
      if (call.method == "write") {
        entries[key] = ui::requireArgument<std::string>(call, "value");
      } else if (call.method == "delete") {
        entries.erase(key);
      }
      co_return base::Json();
    });
  }
  std::map<std::string, std::string> entries;
  std::optional<std::string> lockedWith;

 private:
  ui::MethodChannel channel_;
};

TEST(ChannelSecureStorageTest, RoundTripThroughThePluginChannel) {
  // The hub is declared first so that it outlives the two channels attached to it.
  ui::MessageHub hub;
  FakeKeyringPlugin plugin(hub);
  ChannelSecureStorage storage(&hub.app());

  EXPECT_EQ(base::runUntil(storage.read("encrypted_supabase_config")), std::nullopt);
  // The quotes in the value show that it crosses the channel unchanged in both directions.
  base::runUntil(storage.write("encrypted_supabase_config", "cipher \"text\""));
  EXPECT_EQ(plugin.entries.at("encrypted_supabase_config"), "cipher \"text\"");
  EXPECT_EQ(base::runUntil(storage.read("encrypted_supabase_config")), "cipher \"text\"");
  base::runUntil(storage.remove("encrypted_supabase_config"));
  EXPECT_TRUE(plugin.entries.empty());
}

TEST(ChannelSecureStorageTest, KeyringErrorsReachTheCallerWithTheirCode) {
  ui::MessageHub hub;
  FakeKeyringPlugin plugin(hub);
  plugin.lockedWith = "secure storage: the collection is locked";
  ChannelSecureStorage storage(&hub.app());
  try {
    base::runUntil(storage.read("supabase_config_iv"));
    // Without this line the test would pass when no exception is thrown.
    FAIL() << "expected the keyring error";
  } catch (const ui::PlatformException& e) {
    EXPECT_EQ(e.code(), "locked");
  }
  EXPECT_THROW(base::runUntil(storage.write("k", "v")), ui::PlatformException);
}

TEST(ChannelSecureStorageTest, NoPluginAtAllIsAnErrorNotAHang) {
  ui::MessageHub hub;
  ChannelSecureStorage storage(&hub.app());
  // Nothing handles the channel here, so the future must fail; one that never completed would
  // leave the caller waiting.
  EXPECT_THROW(base::runUntil(storage.read("k")), ui::PlatformException);
}

}  // namespace
}  // namespace app
