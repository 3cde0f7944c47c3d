// The house plan backend tests' owner: a proxy in front of the backend that counts requests and
// plays failures, a second organization, and the debug lines written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/services/house_plan/house_plan_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "base/debug_log.h"

namespace app::testing {

using supabase::testing::wait;

// Gives a missing date as "none", so a comparison fails with readable text instead of
// dereferencing an empty optional.
inline std::string text(const std::optional<HouseDay>& day) {
  return HouseBuilderInfo::dateStr(day).value_or("none");
}


class HousePlanBackendTest : public ProxiedOwnerBackendTest {
 protected:
  explicit HousePlanBackendTest(std::string tag = "houses")
      : ProxiedOwnerBackendTest({.tag = std::move(tag), .organization = "Homes"}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // The base set-up may have skipped or failed, and then there is no backend to insert the
    // second organization into.
    if (IsSkipped() || HasFatalFailure()) return;
    otherOrgId_ = value("insert into public.organizations (name) values ('Other') returning id");
    // The sink holds this, so TearDown removes it first, before the fixture goes away.
    base::setDebugConsoleSink([this](std::string_view line) { debug_.emplace_back(line); });
  }
  void TearDown() override {
    base::setDebugConsoleSink({});
    ProxiedOwnerBackendTest::TearDown();
  }

  HousePlanService& service() { return HousePlanService::instance(); }

  // Creates the house through the service itself, not by SQL, so the tests start from what the app
  // would write.
  HouseRecord house(const std::string& name, std::optional<std::string> clientId = std::nullopt,
                    std::optional<double> contract = std::nullopt) {
    NewHouse h{.name = name, .clientId = std::move(clientId)};
    h.builder.contractPrice = contract;
    return wait(service().createHouse(h));
  }
  // A house of the second organization, for checking that its rows do not show up in the owner's
  // reads.
  std::string foreignHouse() {
    return value(
        "insert into public.houses (organization_id, name) values ($1::uuid, 'Theirs') "
        "returning id::text",
        {otherOrgId_});
  }
  std::int64_t technician(const std::string& org, const std::string& name) {
    return std::stoll(
        value("insert into public.technicians (organization_id, full_name, is_active) "
              "values ($1::uuid, $2, true) returning id::text",
              {org, name}));
  }
  // Requests the proxy saw since `from` whose method and path start match.
  std::size_t requests(std::size_t from, const std::string& method, const std::string& path) {
    // The path is matched as a prefix after /rest/v1/, so "house_" counts the requests to every
    // table whose name starts that way.
    std::size_t n = 0;
    const auto& seen = proxy_->seen();
    for (std::size_t i = from; i < seen.size(); ++i)
      if (seen[i].method == method && seen[i].target.starts_with("/rest/v1/" + path)) ++n;
    return n;
  }
  // Take this before an action and pass it as `from` to count only the requests that came after
  // it.
  std::size_t mark() { return proxy_->seen().size(); }
  // The table name is joined into the SQL as text, so pass a fixed name; the house id goes as a
  // parameter.
  int count(const std::string& tableName, const std::string& houseId) {
    return std::stoi(
        value("select count(*)::text from public." + tableName + " where house_id = $1::uuid",
              {houseId}));
  }
  // Answers requests of that method and path start with a backend error once (or always).
  void failNext(const std::string& method, const std::string& path, int status,
                const std::string& code, bool once = true) {
    // The count is shared because the lambda is held by copy and its captures are const: the
    // pointer stays the same while the number behind it goes down. A million stands for "always".
    auto left = std::make_shared<int>(once ? 1 : 1'000'000);
    const std::string body = base::Json{{"code", code}, {"message", "played " + code}}.dump();
    // Replaces any intercept set earlier, so only one played failure is in force at a time.
    proxy_->intercept = [=](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
      if (*left > 0 && r.method == method && r.target.starts_with("/rest/v1/" + path)) {
        --*left;
        return ProxyAnswer{status, body};
      }
      return std::nullopt;
    };
  }

  std::string otherOrgId_;
  // Debug console lines written since SetUp, in order; a test may clear it between steps.
  std::vector<std::string> debug_;
};

}  // namespace app::testing
