// The owner fixture with a device database and the usage events going to the backend, for the
// import services' backend tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/testing/signed_in_member.h"
#include "app/services/import/csv_parse_utils.h"
#include "base/json.h"

namespace app::testing {

class ImportBackendTest : public OwnerBackendTest {
 protected:
  using OwnerBackendTest::OwnerBackendTest;

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = std::make_unique<ManagedDatabase>();
    // The bundled database's samples would match as duplicates.
    supabase::testing::wait(local_->db().rawDelete("DELETE FROM local_parts"));
    supabase::testing::wait(local_->db().rawDelete("DELETE FROM local_clients"));
    AnalyticsService::instance().setBackend(
        std::make_shared<SupabaseAnalyticsBackend>(appBackendHooks()));
  }
  void TearDown() override {
    AnalyticsService::instance().setBackend(nullptr);
    OwnerBackendTest::TearDown();
    local_.reset();
  }

  // The statement's rows as typed JSON (the plain helper gives every value as text).
  base::Json rows(const std::string& statement, const std::vector<std::string>& params = {}) {
    return base::Json::parse(value(
        "select coalesce(jsonb_agg(to_jsonb(r)), '[]')::text from (" + statement + ") r", params));
  }
  // The properties of the organization's events of that name, oldest first.
  base::Json events(const std::string& name) {
    return rows(
        "select properties from public.analytics_events where organization_id = $1::uuid "
        "and event_name = $2 order by id",
        {org_, name});
  }

  std::unique_ptr<ManagedDatabase> local_;
};

}  // namespace app::testing
