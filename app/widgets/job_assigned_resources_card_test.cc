// The assigned-resources card with its service calls stood in: the loading line, the loaded list
// in the picker, a change written on the device and sent, a failed send's message, read-only.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_assigned_resources_card.h"
#include "app/widgets/job_resource_picker.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using List = std::vector<AssignedResource>;

// The bay is on the job from the start while the truck is only in the catalog, which makes the
// truck the one to add.
const AssignedResource kBay1{1, "Bay 1", "workstation"}, kTruck{7, "Unit 7", "truck"};

// Replaces all four service calls through the shared overrides. The job's list comes from a
// completer, so a test can look at the card while it is still loading and then choose success or
// failure.
class JobAssignedResourcesCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = JobAssignedResourcesCardServices::overrides();
    // The hooks have to be in place before show, because the card copies them when its state
    // starts.
    s.loadForJob = [this](std::string id) {
      loadedFor.push_back(id);
      return loaded.future();
    };
    s.loadCatalog = [] { return base::Future<List>::ready({kBay1, kTruck}); };
    s.writeLocal = [this](std::string, List l) {
      written.push_back(l);
      return base::readyFuture();
    };
    s.syncToCloud = [this](std::string, List l) {
      // Recorded before the refusal, so sent also holds lists the backend turned down.
      sent.push_back(l);
      if (refuse)
        return base::Future<void>::failed(
            std::make_exception_ptr(std::runtime_error("backend said no")));
      return base::readyFuture();
    };
  }
  // The overrides outlive the test and these hooks capture the fixture, so leaving them set would
  // let a later card call into a destroyed object.
  void TearDown() override { JobAssignedResourcesCardServices::overrides() = {}; }

  void show(bool readOnly = false) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = JobAssignedResourcesCard(
                                            {.jobId = "J-1", .readOnly = readOnly})})}));
  }

  WidgetTester t;
  base::Completer<List> loaded;
  std::vector<std::string> loadedFor;
  std::vector<List> written, sent;
  bool refuse = false;
};

TEST_F(JobAssignedResourcesCardTest, LoadsTheJobsListThenSavesEveryChange) {
  show();
  // The load starts with the first frame, while the completer is still open.
  EXPECT_EQ(loadedFor, std::vector<std::string>{"J-1"});
  EXPECT_EQ(t.props<ProgressProps>(find::byKind("Progress")).minHeight, 2);
  EXPECT_FALSE(t.exists(find::text("Work station, truck, and crew")));

  loaded.complete({kBay1});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-resource-workstation-1"))));

  t.tap(find::byKey(ValueKey("job-resource-add")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("job-resource-choice-truck-7")));
  t.pumpAndSettle();
  // The picker passes on the whole new list, not just the truck that was added.
  EXPECT_EQ(written, (std::vector<List>{{kBay1, kTruck}}));
  EXPECT_EQ(sent, written);
  EXPECT_EQ(t.snackBarText(), "");

  // From here the local write succeeds and only the send fails, so the message must appear
  // although the change is kept.
  refuse = true;
  t.tap(find::descendant(find::byKey(ValueKey("job-resource-workstation-1")),
                         find::icon(Icons::close.codePoint)));
  t.pump();
  EXPECT_EQ(t.snackBarText(), "Could not save the work station: backend said no");
  // The change stays shown and stored on the device.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-resource-workstation-1"))));
  EXPECT_EQ(written.back(), List{kTruck});
  EXPECT_EQ(loadedFor.size(), 1u) << "no reload after saving";
}

TEST_F(JobAssignedResourcesCardTest, AFailedLoadShowsEmptyListsAndReadOnlyOffersNoChange) {
  show(/*readOnly=*/true);
  // The error ends the load at its first wait, so the catalog is not even requested and the picker
  // gets two empty lists.
  loaded.completeError(std::make_exception_ptr(std::runtime_error("gone")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text(kNoResourcesYet)));
  // The missing button follows from read-only mode, not from the failed load.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-resource-add"))));
}

}  // namespace
}  // namespace app
