// The special tools card against the local backend: each change reaches the backend job row
// through the job push, the list as JSON and the readable block at the end of the notes, and
// removing the last tool clears both there too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/widgets/job_cards_backend_fixture.h"
#include "app/widgets/job_special_tools_card.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

Finder byKey(const std::string& key) {
  return find::byKey(ValueKey(key));
}

class SpecialToolsCardBackendTest : public testing::JobCardsBackendTest {
 protected:
  void SetUp() override {
    JobCardsBackendTest::SetUp();
    if (env_.url.empty()) return;
    JobSpecialToolsCardServices::overrides().loadCompanyTools = [] {
      return base::Future<std::vector<CompanyToolChoice>>::ready({});
    };
    JobSpecialToolsCardServices::overrides().requestSync = [this](bool, bool) { ++deferred_; };
    db_.db()
        .insert("local_clients",
                {{"client_id", "C-1"}, {"first_name", "Ann"}, {"last_name", "Lee"}, {"synced", 0}})
        .get();
    db_.db()
        .insert("local_jobs", {{"job_id", "JOB-ST"},
                               {"client_id", "C-1"},
                               {"title", "Boiler"},
                               {"status", "pending"},
                               {"organization_id", org_},
                               {"dispatcher_notes", "Gate code 12"},
                               {"created_at", 1'767'000'000'000LL},
                               {"updated_at", 1'767'000'000'000LL},
                               {"synced", 0}})
        .get();
  }
  void TearDown() override {
    JobSpecialToolsCardServices::overrides() = {};
    JobCardsBackendTest::TearDown();
  }

  // The backend row's tools as JSON text (keys in order) and its notes; empty while it has none.
  std::pair<std::string, std::string> backendTools() {
    auto rows =
        sql("select coalesce(special_tools::text, '') as tools, coalesce(dispatcher_notes, '') as "
            "notes "
            "from public.jobs where organization_id = $1::uuid and job_id = 'JOB-ST'",
            {org_});
    if (rows.empty()) return {"<no row>", ""};
    return {rows[0]["tools"].get<std::string>(), rows[0]["notes"].get<std::string>()};
  }

  int deferred_ = 0;
};

TEST_F(SpecialToolsCardBackendTest, EachChangeReachesTheBackendJobRow) {
  WidgetTester t;
  show(t, JobSpecialToolsCard({.jobId = "JOB-ST"}));
  t.pumpUntil([&] { return t.exists(byKey("special-tool-search")); }, "the card loads");

  // Words start with capitals as typed.
  t.enterText(byKey("special-tool-search"), "scissor lift");
  t.tap(byKey("special-tool-rented"));
  t.enterText(byKey("special-tool-rented-from"), "Sunbelt");
  t.sendKey(LogicalKey::enter);
  const std::string notes =
      "Gate code 12\n\nSpecial tools:\n\u2022 Scissor Lift \u00b7 rented from Sunbelt";
  t.pumpUntil([&] { return backendTools().second == notes; }, "the notes reach the backend");
  EXPECT_EQ(backendTools().first, R"([{"name": "Scissor Lift", "rented_from": "Sunbelt"}])");

  t.tap(find::descendant(byKey("special-tool-chip-0"), find::icon(Icons::close.codePoint)));
  t.pumpUntil([&] { return backendTools().second == "Gate code 12"; }, "the block leaves");
  EXPECT_EQ(backendTools().first, "") << "no tools is null on the backend as well";
  EXPECT_EQ(deferred_, 0) << "every push went through";
}

}  // namespace
}  // namespace app
