// The job form screens over the local backend as an organization's owner: a template made from a
// starter, listed in place of the starters, renamed, then deleted with its filled form kept.
#include <gtest/gtest.h>

#include <memory>

#include "app/admin/settings/job_form_templates_screen.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/forms/job_form_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;
using namespace ui;

// Members are destroyed in reverse order, so the widget tester goes first, then the service, then
// the device. The screen holds a bare pointer to the service, and the service's callback reaches
// the device, so keep owner_, service_ and t_ declared in this order.
class JobFormScreensBackendTest : public testing::DeviceBackendTest {
 protected:
  JobFormScreensBackendTest() : DeviceBackendTest({.tag = "forms-screen", .organization = "Forms Co"}) {}
  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so this check
    // stops the device being built on top of it.
    if (IsSkipped() || HasFatalFailure()) return;
    owner_ = ownerDevice();
    // The callback reads owner_ each time a context is asked for, so owner_ has to be set before
    // the service is used.
    service_ = std::make_unique<JobFormService>(
        [this] { return base::Future<SyncContext>::ready(owner_->ctx()); });
  }
  void settle(const char* what) {
    t_.pumpUntil([&] { return !t_.exists(find::byKind("Progress")); }, what);
  }
  // The editor closes only after its write; a message left means it failed.
  void editorClosed(const char* what) {
    // Waiting for either outcome lets a refused write end the wait at once and show its message in
    // the assertion, rather than run on for an editor that will not close.
    t_.pumpUntil([&] {
      return !t_.exists(find::byKey(ValueKey("form-editor"))) || !t_.snackBarText().empty();
    }, what);
    ASSERT_EQ(t_.snackBarText(), "") << what;
  }
  std::string count(const char* table) {
    // A table name cannot be a bound parameter, so it is concatenated and must be a literal from
    // the test; the organization id is bound. The cast to text is why callers compare with "1" and
    // not 1.
    return sql(std::string("select count(*)::text as n from public.") + table +
                   " where organization_id = $1",
               {org_})[0]["n"]
        .get<std::string>();
  }

  std::unique_ptr<Device> owner_;
  std::unique_ptr<JobFormService> service_;
  WidgetTester t_{{.size = {900, 2400}}};
};

TEST_F(JobFormScreensBackendTest, AStarterSavedRenamedAndDeletedKeepsItsFilledForm) {
  t_.pumpWidget(App({.home = make<JobFormTemplatesScreen>(
                         JobFormTemplatesScreenProps{.service = service_.get()})}));
  settle("the first load");
  ASSERT_TRUE(t_.exists(find::text("Start from one of these")));

  t_.tap(find::byKey(ValueKey("starter/Customer sign-off")));
  t_.pumpAndSettle();
  t_.tap(find::byKey(ValueKey("form-save")));
  editorClosed("the save");
  settle("the reload");
  EXPECT_EQ(count("job_form_templates"), "1");
  EXPECT_TRUE(t_.exists(find::text("3 fields · every job")));
  EXPECT_FALSE(t_.exists(find::text("Start from one of these")));
  auto stored = wait(service_->listTemplates());
  ASSERT_EQ(stored.size(), 1u);
  // Index 2 is "Customer sign-off", the third starter, so this check depends on the order of that
  // list.
  EXPECT_EQ(stored[0].fields, jobFormStarterTemplates()[2].fields);

  t_.tap(find::byKey(ValueKey("template/" + stored[0].id)));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Edit form")));
  t_.enterText(find::byKey(ValueKey("form-name")), "Handover");
  // Splitting at the commas gives "  Install ", " " and "Repair "; trimming empties the middle
  // piece, which is dropped, leaving Install and Repair.
  t_.enterText(find::byKey(ValueKey("form-job-types")), "  Install , ,Repair ");
  t_.tap(find::byKey(ValueKey("form-save")));
  editorClosed("the rename");
  settle("the reload");
  EXPECT_TRUE(t_.exists(find::text("3 fields · Install, Repair")));
  stored = wait(service_->listTemplates());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].jobTypes, (std::vector<std::string>{"Install", "Repair"}));

  // A filled form belongs to a job, so one is inserted directly before the service saves against
  // it.
  const std::int64_t job = idOf(sql(
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'JOB001', 'Boiler') "
      "returning id",
      {org_}));
  ASSERT_TRUE(wait(service_->save(job, stored[0].id, Json::object(), false, std::nullopt,
                                  std::nullopt))
                  .ok);

  t_.tap(find::byKey(ValueKey("template/" + stored[0].id)));
  t_.pumpAndSettle();
  t_.tap(find::byKey(ValueKey("form-delete")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Delete this form?")));
  EXPECT_TRUE(t_.exists(
      find::text("Records already filled in against it stay on their jobs. This cannot be undone.")));
  // The confirmation's buttons take their keys from the "form-delete" prefix. Keeping the form
  // leaves the editor open, which is why the delete button can be tapped again below.
  t_.tap(find::byKey(ValueKey("form-delete-cancel")));  // "Keep"
  t_.pumpAndSettle();
  EXPECT_EQ(count("job_form_templates"), "1");
  t_.tap(find::byKey(ValueKey("form-delete")));
  t_.pumpAndSettle();
  t_.tap(find::byKey(ValueKey("form-delete-confirm")));
  editorClosed("the delete");
  settle("the reload");
  EXPECT_TRUE(t_.exists(find::text("Start from one of these")));
  EXPECT_EQ(count("job_form_templates"), "0");
  // The one filled record has to outlive its template: templates drop to 0 while submissions stay
  // at 1.
  EXPECT_EQ(count("job_form_submissions"), "1");
  EXPECT_TRUE(t_.takeErrors().empty());
}

}  // namespace
}  // namespace app
