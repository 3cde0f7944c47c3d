// The owner fixture (or one derived from it) with the usage events going to the backend, and
// rows read back as typed JSON, for the fleet services' backend tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/services/foundation/testing/signed_in_member.h"
#include "base/json.h"

namespace app::testing {

template <typename Fixture>
class FleetBackendTest : public Fixture {
 protected:
  using Fixture::Fixture;

  void SetUp() override {
    Fixture::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    AnalyticsService::instance().setBackend(
        std::make_shared<SupabaseAnalyticsBackend>(appBackendHooks()));
  }
  void TearDown() override {
    AnalyticsService::instance().setBackend(nullptr);
    Fixture::TearDown();
  }

  // The statement's rows as typed JSON (the plain helper gives every value as text).
  base::Json rows(const std::string& statement, const std::vector<std::string>& params = {}) {
    return base::Json::parse(this->value(
        "select coalesce(jsonb_agg(to_jsonb(r)), '[]')::text from (" + statement + ") r", params));
  }
};

}  // namespace app::testing
