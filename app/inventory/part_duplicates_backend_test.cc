// The form's compare against the local backend, through a stand-in form: alternates linked in both
// directions at once and only for parts with backend ids, retirements of backend and local rows
// made by the form's save only, none when that save fails or the form is left, and the failures of
// linking and retiring shown on the form.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/custom_code/actions/testing/dead_port.h"
#include "app/inventory/part_duplicates_stand_in.h"
#include "app/services/parts/part_alternate_service.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;

Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}

class PartDuplicatesBackendTest : public testing::OwnerBackendTest {
 protected:
  PartDuplicatesBackendTest()
      : OwnerBackendTest({.tag = "part-dup", .organization = "Duplicates Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = std::make_unique<testing::ManagedDatabase>();
    // The bundled database's sample parts would match too.
    wait(local_->db().rawDelete("DELETE FROM local_parts"));
  }
  void TearDown() override {
    OwnerBackendTest::TearDown();
    local_.reset();
  }

  std::string part(const std::string& number, const std::string& description) {
    return wait(PartCatalogService::instance().createPart({.partNumber = number,
                                                           .description = description,
                                                           .forceDespiteDuplicates = true}))
        .partId;
  }
  std::int64_t backendId(const std::string& key) {
    return std::stoll(
        value("select id::text from public.parts where part_id = $1 and "
              "organization_id = $2::uuid",
              {key, org_}));
  }
  std::string activeOnBackend(const std::string& key) {
    return value(
        "select is_active::text || ' ' || status from public.parts where part_id = $1 "
        "and organization_id = $2::uuid",
        {key, org_});
  }
  std::string localStatus(const std::string& key) {
    const auto rows =
        wait(local_->db().rawQuery("SELECT status FROM local_parts WHERE part_id = ?", {key}));
    return rows.empty() ? "(none)" : rows[0]["status"].asText();
  }

  // The form of an existing part, its first check done and a compare applied with both boxes
  // ticked over every possible duplicate.
  std::unique_ptr<testing::StandInForm> compareAndTick(WidgetTester& t, const std::string& key) {
    auto form = std::make_unique<testing::StandInForm>(PartDuplicatesActions{}, key);
    form->backendId = backendId(key);
    form->f.partNumber->setText("ELB-1");
    form->f.description->setText("Brass elbow");
    form->pump(t);
    auto first = form->duplicates->check();
    t.pumpUntil([&] { return first.isReady(); }, "the first check");
    form->compareOn = form->duplicates->possibleDuplicates();
    t.tap(keyed("open-compare"));
    t.pumpAndSettle();
    for (const char* box :
         {"part-compare-alternates", "part-compare-retire", "part-compare-apply"}) {
      t.ensureVisible(keyed(box));
      t.tap(keyed(box));
    }
    t.pumpUntil([&] { return !form->messages.empty(); }, "the links");
    return form;
  }

  std::unique_ptr<testing::ManagedDatabase> local_;
};

TEST_F(PartDuplicatesBackendTest, LinksAtOnceAndRetiresOnlyWithASuccessfulSave) {
  const std::string self = part("ELB-1", "Brass elbow");
  const std::string first = part("ELB-2", "Brass elbow 90");
  const std::string second = part("ELB-3", "Brass elbow 45");
  // Known only on this device: listed, never linked or retired.
  wait(
      local_->db().execute("INSERT INTO local_parts (part_id, part_number, description, status) "
                           "VALUES ('PN-9', 'LOC-9', 'Brass elbow, local', 'active')"));

  WidgetTester t;
  auto form = compareAndTick(t, self);
  EXPECT_EQ(form->compareOn.size(), 3u);  // the part never compares with itself
  EXPECT_EQ(form->messages.back(), PartDuplicates::kRetireOnSave);
  const std::int64_t a = backendId(self), b = backendId(first), c = backendId(second);
  EXPECT_EQ(wait(PartAlternateService::instance().alternateIds(a)), (std::set<std::int64_t>{b, c}));
  EXPECT_EQ(wait(PartAlternateService::instance().alternateIds(b)), (std::set<std::int64_t>{a}));
  EXPECT_EQ(wait(PartAlternateService::instance().alternateIds(c)), (std::set<std::int64_t>{a}));
  EXPECT_EQ(sql("select 1 from public.part_alternates where organization_id = $1", {org_}).size(),
            4u);
  // The check after the links sorts them into the cards.
  t.pumpUntil([&] { return form->duplicates->alternates().size() == 2; }, "the next check");
  ASSERT_EQ(form->duplicates->possibleDuplicates().size(), 1u);
  EXPECT_EQ(form->duplicates->possibleDuplicates()[0].part["part_id"], "PN-9");
  EXPECT_TRUE(t.exists(keyed("part-alternates-card")));

  // Nothing is retired before the part is saved.
  ASSERT_EQ(form->duplicates->pendingRetirements().size(), 2u);
  EXPECT_EQ(activeOnBackend(first), "true active");
  EXPECT_EQ(activeOnBackend(second), "true active");

  // A save that fails retires nothing and keeps them waiting.
  actAs("technician");
  const PartCatalogInput input = {.partNumber = "ELB-1", .description = "Brass elbow"};
  auto refused = form->saveExisting(input, self);
  t.pumpUntil([&] { return refused.isReady(); }, "the refused save");
  EXPECT_THROW(refused.get(), std::runtime_error);
  EXPECT_EQ(activeOnBackend(first), "true active");
  EXPECT_EQ(form->duplicates->pendingRetirements().size(), 2u);

  actAs("owner");
  auto saved = form->saveExisting(input, self);
  t.pumpUntil([&] { return saved.isReady(); }, "the save");
  EXPECT_FALSE(saved.hasError());
  EXPECT_EQ(form->messages.back(), PartDuplicates::kRetired);
  EXPECT_TRUE(form->duplicates->pendingRetirements().empty());
  for (const auto& key : {first, second}) {
    EXPECT_EQ(activeOnBackend(key), "false inactive") << key;
    EXPECT_EQ(localStatus(key), "inactive") << key;
  }
  EXPECT_EQ(activeOnBackend(self), "true active");
  EXPECT_EQ(localStatus("PN-9"), "active");
  form->duplicates->detach();
}

TEST_F(PartDuplicatesBackendTest, LeavingTheFormRetiresNothing) {
  const std::string self = part("ELB-1", "Brass elbow");
  const std::string other = part("ELB-2", "Brass elbow 90");
  WidgetTester t;
  auto form = compareAndTick(t, self);
  ASSERT_EQ(form->duplicates->pendingRetirements().size(), 1u);
  form->duplicates->detach();
  auto late = form->duplicates->retirePending();
  t.pumpUntil([&] { return late.isReady(); }, "the dropped retirements");
  EXPECT_EQ(activeOnBackend(other), "true active");
  EXPECT_EQ(localStatus(other), "active");
}

TEST_F(PartDuplicatesBackendTest, FailuresToLinkOrRetireAreShownAndStopThere) {
  const std::string self = part("ELB-1", "Brass elbow");
  const std::string other = part("ELB-2", "Brass elbow 90");
  WidgetTester t;
  // Without an organization the links are refused: the values stay copied, nothing waits.
  AuthService::instance().setOrganizationContext(std::nullopt);
  auto form = compareAndTick(t, self);
  EXPECT_EQ(form->messages.back(),
            std::string(PartDuplicates::kUpdateFailed) + PartAlternateService::kSignInFirst);
  EXPECT_EQ(form->f.description->text(), "Brass elbow");
  EXPECT_EQ(form->f.userDescription->text(), "Brass elbow");
  EXPECT_TRUE(form->duplicates->pendingRetirements().empty());
  form->duplicates->detach();

  // A retirement the backend cannot take after the save keeps the part waiting.
  actAs("owner");
  auto again = compareAndTick(t, self);
  ASSERT_EQ(again->duplicates->pendingRetirements().size(), 1u);
  const testing::DeadPort stopped(/*listening=*/false);
  SupaLoom::reinitialize(env_->anonKey, stopped.url());
  auto retired = again->duplicates->retirePending();
  t.pumpUntil([&] { return retired.isReady(); }, "the failed retirement");
  EXPECT_EQ(again->messages.back().rfind(PartDuplicates::kUpdateFailed, 0), 0u)
      << again->messages.back();
  EXPECT_EQ(again->duplicates->pendingRetirements().size(), 1u);
  EXPECT_EQ(activeOnBackend(other), "true active");
  again->duplicates->detach();
}

}  // namespace
}  // namespace app
