// A fixture for tests of devices that sync with the local backend: a new user owning a new
// organization, for the devices a test then signs in as that user, and SQL on the backend's
// database as its owner for set-up and checks.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/foundation/app_logger.h"
#include "base/json.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

struct DeviceBackendOptions {
  // Part of the owner's e-mail address, to tell a run's users apart in the database.
  std::string tag = "owner";
  std::string organization = "Test Co";
  // A second organization with an owner of its own.
  bool otherOrganization = false;
};

class DeviceBackendTest : public ::testing::Test {
 protected:
  explicit DeviceBackendTest(DeviceBackendOptions options = {}) : options_(std::move(options)) {}

  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    // What an earlier test logged is not this test's.
    AppLogger::resetInstanceForTesting();
    email_ = signUpUser(env_, options_.tag);
    org_ = supabase::testing::organizationOwnedBy(env_, email_, options_.organization);
    if (!options_.otherOrganization) return;
    otherEmail_ = signUpUser(env_, options_.tag + "-other");
    otherOrg_ = supabase::testing::organizationOwnedBy(env_, otherEmail_, "Other Co");
  }

  // A device signed in as the owner, reaching the backend at url (the backend itself when empty),
  // without the bundled database's sample rows of the tables named: their low ids could equal
  // backend ids.
  std::unique_ptr<Device> ownerDevice(std::initializer_list<const char*> emptied = {},
                                      const std::string& url = "") {
    auto device = std::make_unique<Device>(env_, email_, org_, url);
    for (const char* table : emptied)
      device->db().rawDelete(std::string("DELETE FROM ") + table).get();
    return device;
  }

  base::Json sql(const std::string& statement, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(env_, statement, params);
  }

  DeviceBackendOptions options_;
  supabase::testing::BackendEnv env_;
  std::string email_, org_, otherEmail_, otherOrg_;
};

}  // namespace app::testing
