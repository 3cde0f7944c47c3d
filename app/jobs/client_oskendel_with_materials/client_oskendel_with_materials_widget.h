// The job page: one job read from the device, its header and quick actions over four tabs of
// field-work cards (Job, Materials, Notes and, when allowed, Messages).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/services/resources/job_resource_service.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/wexloom/wexloom_model.h"
#include "app/widgets/next_opening_button.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

class ClientOskendelWithMaterialsWidget;

// Holds nothing the page reads; made with the page's state and disposed with it.
class ClientOskendelWithMaterialsModel : public WexloomModel<ClientOskendelWithMaterialsWidget> {
 public:
  void initState(ui::BuildContext& context) override;
  void dispose() override;
};

using ApplyNextOpening = std::function<base::Future<void>(std::string jobId, NextOpening opening)>;

// What the page asks of the world; each empty hook falls back to the app's own service. Tests
// hand in failing writes here.
struct JobPageServices {
  std::function<base::Future<void>(std::string jobId, std::string status)> updateJobStatus;
  std::function<base::Future<void>(std::string jobId, base::DateTime date,
                                   std::optional<std::string> status)>
      updateScheduledDate;
  std::function<base::Future<void>(bool invoiced, std::string jobId)> setInvoiced;
  std::function<base::Future<std::optional<std::int64_t>>(std::string jobId)> supabaseJobId;
  std::function<base::Future<std::optional<std::int64_t>>(std::string clientId)> supabaseClientId;
  // The backend's notes of a job whose local notes are blank.
  std::function<base::Future<HydratedNotes>(std::string jobId)> hydrateNotes;
  std::function<bool()> isSignedIn;
  std::function<bool()> isOnline;
  ApplyNextOpening applyNextOpening;  // NextOpeningService.applyToJob
};

struct ClientOskendelWithMaterialsProps {
  ui::Key key;
  std::optional<std::string> jobID;
  std::optional<std::string> clientID;
  std::optional<std::string> jobTitle;
  bool autoStart = false;
  JobPageServices services;
};

class ClientOskendelWithMaterialsWidget : public ui::StatefulWidget {
 public:
  explicit ClientOskendelWithMaterialsWidget(ClientOskendelWithMaterialsProps p);
  ClientOskendelWithMaterialsProps props;
  std::shared_ptr<ui::StateBase> createState() const override;

  static constexpr const char* kRouteName = "clientOskendelWithMaterials";
  static constexpr const char* kRoutePath = "/clientOskendelWithMaterials";
};

// What the header shows for a job, from the page's state.
struct JobPageHeaderInput {
  std::string clientLabel;
  std::optional<std::string> effectiveJobTitle;
  std::string status;
  std::optional<base::DateTime> scheduledAt;
  std::optional<double> estimatedHours;
  bool invoiced = false;
  // The client label of a job that names a client is still being read.
  bool clientLabelPending = false;
};
struct JobPageHeaderText {
  std::string title;
  // The title keeps its place but is not drawn: the client label will take it.
  bool titleHidden = false;
  std::optional<std::string> subtitle;
  std::string metaLine;
  bool cancelled = false;
};
JobPageHeaderText jobPageHeaderText(const JobPageHeaderInput& in, const AppLocalizations& l10n);

// Any letter case of "cancelled" or "canceled".
bool isCancelledStatus(const std::string& status);
// The route's title unless blank, else the local title unless blank.
std::optional<std::string> effectiveJobTitle(const std::optional<std::string>& routeTitle,
                                             const std::optional<std::string>& localTitle);

// "Use this time" on the page: the opening goes on the job (`apply`), then the job's local
// resources get the opening's technician in place of every other one, marked unsynced, and are
// pushed. Failures of `apply` and of the local write reach the caller; a failed push is left to
// the job sync.
base::Future<void> useNextOpeningOnJob(
    std::string jobId, NextOpening opening, ApplyNextOpening apply,
    JobResourceService& resources = JobResourceService::instance());

ui::Widget makeClientOskendelWithMaterialsWidget(ClientOskendelWithMaterialsProps p);

}  // namespace app
