/*
 * Runs the id service against an in-memory store that each test seeds through install(), which
 * also clears the held id so that the shared service reads the new seed. One case covers seeds
 * without a usable id, the other a stored text that must come back without a write.
 */
#include "app/auth/device_registration_service.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/run_loop.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

class DeviceIdTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The service lives as long as the process, so an id held by one test would leak into the
    // next.
    service().resetForTesting();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  static DeviceRegistrationService& service() { return DeviceRegistrationService::instance(); }
  std::shared_ptr<prefs::InMemoryPreferences> install(std::map<std::string, base::Json> initial) {
    auto store = std::make_shared<prefs::InMemoryPreferences>(std::move(initial));
    prefs::Preferences::setInstanceForTesting(store);
    service().resetForTesting();
    return store;
  }
};

TEST_F(DeviceIdTest, AMissingOrUnusableIdIsMadeOnceAndKept) {
  // Version 4 form: the third group starts with 4, the fourth with 8, 9, a or b.
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& [name, stored] : std::vector<std::pair<std::string, std::optional<base::Json>>>{
           {"fresh", std::nullopt}, {"empty", ""}, {"not text", 42}}) {
    SCOPED_TRACE(name);
    std::map<std::string, base::Json> initial;
    if (stored) initial["oskendel_device_id"] = *stored;
    auto store = install(initial);
    // Two callers before the id is known get the one that is stored.
    auto first = service().getDeviceId();
    auto second = service().getDeviceId();
    const std::string id = base::runUntil(first);
    EXPECT_EQ(base::runUntil(second), id);
    EXPECT_TRUE(std::regex_match(id, v4)) << id;
    EXPECT_EQ(store->getString("oskendel_device_id"), id);

    service().resetForTesting();  // a restart
    // Nothing is held any more, so an equal id can only come from the store.
    EXPECT_EQ(base::runUntil(service().getDeviceId()), id);
  }
}

TEST_F(DeviceIdTest, AStoredIdIsTakenAsItIs) {
  auto store = install({{"oskendel_device_id", "d-7"}});
  EXPECT_EQ(base::runUntil(service().getDeviceId()), "d-7");
  EXPECT_TRUE(store->writeLog().empty());
}

}  // namespace
}  // namespace app
