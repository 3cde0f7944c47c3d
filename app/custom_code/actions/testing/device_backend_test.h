// A fixture for tests of devices that sync with the local backend: a new user owning a new
// organization, for the devices a test then signs in as that user, and SQL on the backend's
// database as its owner for set-up and checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

  // A device signed in as a new plain member of the owner's organization.
  std::unique_ptr<Device> memberDevice(const std::string& tag) {
    const std::string email = signUpUser(env_, tag);
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "select $1::uuid, id, 'member' from auth.users where email = $2",
        {org_, email});
    return std::make_unique<Device>(env_, email, org_);
  }

  // The owner's user id.
  std::string ownerUserId() {
    return sql("select user_id::text as u from public.organization_members where "
               "organization_id = $1",
               {org_})[0]["u"];
  }

  // The id of the first row a "returning id" statement gave.
  static std::int64_t idOf(const base::Json& rows) {
    return std::stoll(rows[0]["id"].get<std::string>());
  }
  // An active technician of the owner's organization, with a sign-in user when one is given.
  std::int64_t technician(const std::string& name, const std::string& userId = "") {
    return idOf(
        sql("insert into public.technicians (organization_id, full_name, is_active, user_id) "
            "values ($1, $2, true, nullif($3, '')::uuid) returning id",
            {org_, name, userId}));
  }
  void assign(std::int64_t job, std::int64_t technicianId) {
    sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
        "values ($1, $2::bigint, $3::bigint)",
        {org_, std::to_string(job), std::to_string(technicianId)});
  }
  // The technicians on a backend job, by id.
  std::vector<std::int64_t> assigned(std::int64_t job) {
    std::vector<std::int64_t> out;
    for (const auto& r : sql("select technician_id::text as t from public.job_technicians "
                             "where job_id = $1::bigint order by technician_id",
                             {std::to_string(job)}))
      out.push_back(std::stoll(r["t"].get<std::string>()));
    return out;
  }

  DeviceBackendOptions options_;
  supabase::testing::BackendEnv env_;
  std::string email_, org_, otherEmail_, otherOrg_;
};

}  // namespace app::testing
