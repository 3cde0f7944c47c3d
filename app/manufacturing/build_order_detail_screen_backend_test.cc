// The build order detail screen with the app's own services against the local backend, signed in
// as the organization's owner: the rounds of reads between opening it and its first content, with
// a few materials and with more than the row cap of the backend's second server.
#include "app/manufacturing/build_order_detail_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/services/foundation/network_access_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/text.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

struct RoundsCase {
  const char* name;
  bool pastTheRowCap;
  // The first page of materials brings their count; the pages after it go out together.
  int rounds;
};

class BuildOrderDetailBackendTest : public testing::OwnerBackendTest,
                                    public ::testing::WithParamInterface<RoundsCase> {
 protected:
  BuildOrderDetailBackendTest() : OwnerBackendTest({.tag = "build-detail"}) {}

  std::string backendUrl() override {
    return GetParam().pastTheRowCap ? env_->rowCapUrl : env_->url;
  }
  void SetUp() override {
    const auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (env && GetParam().pastTheRowCap && env->rowCapUrl.empty())
      GTEST_SKIP() << "BALTRUNE_ROWCAP_BACKEND_URL is not set";
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    NetworkAccessService::instance().setBackend(std::make_shared<OrgNetworkAccessBackend>());
  }
  void TearDown() override {
    NetworkAccessService::instance().setBackend(nullptr);
    OwnerBackendTest::TearDown();
  }
};

TEST_P(BuildOrderDetailBackendTest, ItsFirstContentTakesOneRoundOfReadsAndOneForPagesPastTheCap) {
  const std::string build = value(
      "insert into public.build_orders (organization_id, order_number, status, quantity) "
      "values ($1::uuid, 'BO-R1', 'planned', 1) returning id::text",
      {org_});
  sql("insert into public.build_order_phases (organization_id, build_order_id, name, "
      "estimated_hours, status) values ($1::uuid, $2::bigint, 'Fit', 0.5, 'pending')",
      {org_, build});
  const int materials = GetParam().pastTheRowCap ? 3 * env_->rowCap + 1 : 2;
  sql("insert into public.build_order_materials (organization_id, build_order_id, required_qty) "
      "select $1::uuid, $2::bigint, 1 from generate_series(1, $3::int)",
      {org_, build, std::to_string(materials)});

  const int atFirstContent = http::testing::fewestRounds(3, [&] {
    http::testing::ClientRounds rounds;
    testing::RouterHarness h("/build-orders/" + build);
    // Counted as the build shows: the costed sentence is read after it.
    int shown = 0;
    h.t.pumpUntil(
        [&] {
          shown = rounds.rounds();
          return h.t.exists(text("Routing (0/1)"));
        },
        "the build order");
    EXPECT_TRUE(h.t.exists(text("BO-R1")));
    return shown;
  });
  EXPECT_EQ(atFirstContent, GetParam().rounds);
}

INSTANTIATE_TEST_SUITE_P(Materials, BuildOrderDetailBackendTest,
                         ::testing::Values(RoundsCase{"AFew", false, 1},
                                           RoundsCase{"PastTheRowCap", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
