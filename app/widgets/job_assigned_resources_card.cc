/*
 * Loads a job's resources and the catalog to choose from, then hands both to the resource picker,
 * whose changes come back here to be saved. The service calls are collected once when the state
 * starts, with test overrides taking precedence over the real service. A progress line stands in
 * for the picker until both loads have ended, well or badly. An edit is shown first, then written
 * on the device, then sent to the backend, and a failure on the way is reported without undoing
 * what is shown.
 */
#include "app/widgets/job_assigned_resources_card.h"

#include <exception>
#include <utility>

#include "app/services/resources/job_resource_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_resource_picker.h"
#include "base/async.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using List = std::vector<AssignedResource>;

// Works on a copy, so the defaults filled in here never end up in the shared overrides.
JobAssignedResourcesCardServices services() {
  auto s = JobAssignedResourcesCardServices::overrides();
  if (!s.loadForJob)
    s.loadForJob = [](std::string id) { return JobResourceService::instance().loadForJob(id); };
  if (!s.loadCatalog) s.loadCatalog = [] { return JobResourceService::instance().loadCatalog(); };
  if (!s.writeLocal)
    s.writeLocal = [](std::string id, List list) {
      // Marks the list as not yet sent, because this write comes before the sync.
      return JobResourceService::instance().writeLocal(id, std::move(list), /*markUnsynced=*/true);
    };
  if (!s.syncToCloud)
    s.syncToCloud = [](std::string id, List list) {
      return JobResourceService::instance().syncToCloud(id, std::move(list));
    };
  return s;
}

class CardWidget : public StatefulWidget {
 public:
  // The base class is initialised before the member, so p.key is read before p is moved from.
  explicit CardWidget(JobAssignedResourcesCardProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  JobAssignedResourcesCardProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class CardState : public State<CardWidget> {
 public:
  void initState() override {
    services_ = services();
    load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) return LinearProgressIndicator({.minHeight = 2});
    JobResourcePickerProps picker{.key = ValueKey("job-assigned-resources-picker"),
                                  .selected = assigned_,
                                  .catalog = catalog_,
                                  .emptyText = kNoResourcesYet};
    // In read-only mode the callback stays empty, and the picker then offers no way to add.
    if (!widget().props.readOnly) picker.onChanged = [this](List list) { change(std::move(list)); };
    return Container({.padding = EdgeInsets::all(12),
                      .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                  .borderRadius = BorderRadius::circular(12)},
                      .child = JobResourcePicker(std::move(picker))});
  }

 private:
  Task<> load() {
    List assigned, catalog;
    try {
      assigned = co_await services_.loadForJob(widget().props.jobId);
      catalog = co_await services_.loadCatalog();
    } catch (...) {
      // If the catalog fails after the job's list has loaded, both are emptied, so the picker
      // never shows one without the other.
      assigned.clear();
      catalog.clear();
    }
    setState([&] {
      assigned_ = std::move(assigned);
      catalog_ = std::move(catalog);
      loading_ = false;
    });
  }

  Task<> change(List list) {
    setState([&] { assigned_ = list; });
    // Copied before the first wait, so both calls use the same id even if the widget is replaced
    // meanwhile.
    const std::string jobId = widget().props.jobId;
    std::string failure;
    // The order matters: a failed send leaves the change stored on the device, while a failed
    // local write skips the send.
    try {
      co_await services_.writeLocal(jobId, list);
      co_await services_.syncToCloud(jobId, list);
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!failure.empty())
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("Could not save the work station: " + failure)})));
  }

  JobAssignedResourcesCardServices services_;
  List assigned_, catalog_;
  bool loading_ = true;
};

std::shared_ptr<StateBase> CardWidget::createState() const {
  return std::make_shared<CardState>();
}

}  // namespace

Widget JobAssignedResourcesCard(JobAssignedResourcesCardProps p) {
  return std::make_shared<CardWidget>(std::move(p));
}

// One instance for the whole process. Cards already started keep the hooks they copied.
JobAssignedResourcesCardServices& JobAssignedResourcesCardServices::overrides() {
  static JobAssignedResourcesCardServices s;
  return s;
}

}  // namespace app
