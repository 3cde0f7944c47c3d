/*
 * Connects the estimate editor to the app's services through a struct of callables, so the editor
 * can be run against others without changing it. CreateEstimateServices::current hands out a copy
 * of the replacement set if there is one, else a fresh set from app, whose callables forward to
 * the services when they are called. A save goes through one request that becomes either an update
 * or a create. Photos picked before a job exists are uploaded afterwards, once the caller has the
 * job to attach them to, and their failures are logged instead of thrown.
 */
#include "app/estimates/create_estimate_services.h"

#include <exception>
#include <utility>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/clients/client_selector_sheet.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/assembly_boms/host_vehicle_policy_service.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/services/pricebook/pricebook_service.h"
#include "app/services/settings/organization_settings_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/utils/text_format.h"
#include "app/widgets/trade_settings_screen.h"
#include "base/debug_log.h"
#include "platform/images/image_pick.h"

namespace app {

namespace {

// The one piece of state behind current and setForTesting, shared by the whole process; empty
// means the app's own services. As a static inside a function it is built on first use, so it
// doesn't depend on the order in which other globals are built.
std::optional<CreateEstimateServices>& overridden() {
  static std::optional<CreateEstimateServices> services;
  return services;
}

// The trimmed company name, else the person's name, else "Client".
base::Future<std::optional<std::string>> backendClientLabel(std::int64_t clientId) {
  auto rows = co_await ClientsTable().queryRows(
      [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); }, 1);
  // No row gives nullopt, which callers can tell apart from a row without any usable name, which
  // gives "Client".
  if (rows.empty()) co_return std::nullopt;
  const ClientsRow& row = rows.front();
  // Trimming comes before the empty check, so a company name of three spaces falls through to the
  // person's name.
  const std::string company = trimmedText(row.companyName().value_or(""));
  if (!company.empty()) co_return company;
  const std::string person = clientPersonName(row.firstName(), row.lastName());
  if (!trimmedText(person).empty()) co_return person;
  co_return std::string("Client");
}

// Takes the request by value so that its strings and lines can be moved into the service instead
// of copied. The presence of estimateId decides, not its value: an id of 0 would still be an
// update. A field added to EstimateSaveRequest has to be passed in both branches, or it is lost in
// one of them.
base::Future<EstimatesRow> saveThroughService(EstimateSaveRequest r) {
  auto& service = EstimateService::instance();
  if (r.estimateId) {
    // These arguments go by position, and the notes, title, description and the two further notes
    // share one type, so swapping two of them would still compile. The create call below names its
    // options instead.
    return service.updateEstimate(*r.estimateId, r.clientId, std::move(r.items), std::move(r.notes),
                                  std::move(r.title), std::move(r.description),
                                  std::move(r.accessNotes), std::move(r.dispatcherNotes),
                                  r.validUntil, std::move(r.depositType), r.depositPercent,
                                  r.depositAmount, std::move(r.hostVehicle));
  }
  return service.createEstimate(r.clientId, std::move(r.items), std::move(r.notes),
                                {.title = std::move(r.title),
                                 .description = std::move(r.description),
                                 .accessNotes = std::move(r.accessNotes),
                                 .dispatcherNotes = std::move(r.dispatcherNotes),
                                 .validUntil = r.validUntil,
                                 .depositType = std::move(r.depositType),
                                 .depositPercent = r.depositPercent,
                                 .depositAmount = r.depositAmount,
                                 .hostVehicle = std::move(r.hostVehicle)});
}

}  // namespace

// Sets each member of the struct. A member added later must be set here too, since calling an
// empty std::function throws std::bad_function_call. The lambdas look up their service when
// called, so building a set, as tests do before replacing members, starts none of these loads.
CreateEstimateServices CreateEstimateServices::app() {
  CreateEstimateServices s;
  s.defaultHourlyRate = [] { return OrganizationSettingsService::getDefaultHourlyRate(); };
  s.defaultMarkupPercent = [] { return OrganizationSettingsService::getDefaultMarkupPercent(); };
  s.pricebookItems = [] { return PricebookService::instance().listItems(); };
  s.quickPicks = [] { return QuickPickService::instance().getQuickPicks(); };
  s.primaryTrade = [] { return QuickPickService::instance().getPrimaryTrade(); };
  s.stepsForPick = [](std::string pick, std::string trade) {
    return QuickPickService::instance().stepsForPick(std::move(pick), std::move(trade));
  };
  s.catalogParts = [] { return PartCatalogService::instance().listParts(); };
  s.hostVehiclePolicy = [] { return HostVehiclePolicyService::instance().getPolicy(); };
  s.hostVehicleBoms = [] { return BuildOrderService::instance().listBomsWithHostVehicle(); };
  s.getBom = [](std::int64_t id) { return BuildOrderService::instance().getBom(id); };
  s.clientLabel = backendClientLabel;
  s.pickClient = [](ui::BuildContext& c) { return ClientSelectorSheet::show(c); };
  s.getEstimate = [](std::int64_t id) { return EstimateService::instance().getEstimate(id); };
  s.getItems = [](std::int64_t id) { return EstimateService::instance().getItemsForEstimate(id); };
  s.linkedJob = [](std::int64_t id) {
    return EstimateService::instance().ensureLinkedEstimateJob(id);
  };
  s.save = saveThroughService;
  s.loadPhotoStore = [] { return JobAttachmentService::instance().loadPreferredProvider(); };
  s.uploadPhoto = [](JobPhotoUploadRequest request) {
    return JobAttachmentService::instance().uploadJobPhoto(std::move(request));
  };
  s.pickPhoto = [] {
    return images::pickImage({.title = "Choose from Gallery", .maxSide = 2560, .jpegQuality = 85});
  };
  s.resolveTakeoff = [](std::string text) {
    return EstimateTakeoffImportService::instance().resolveCsv(std::move(text));
  };
  s.openTradeSettings = openTradeSettingsScreen;
  // Asked again on each call, so a changed role shows at the next call and not in a stored answer.
  s.canEditMarkup = [] { return RoleAccessService::instance().canEdit(AppArea::financeEstimates); };
  return s;
}

// Returns a copy, so a set that was already taken is not changed by a later setForTesting. Install
// a replacement before the editor takes its set.
CreateEstimateServices CreateEstimateServices::current() {
  return overridden() ? *overridden() : app();
}

// Replaces the whole set; nullopt brings the app's own services back.
void CreateEstimateServices::setForTesting(std::optional<CreateEstimateServices> services) {
  overridden() = std::move(services);
}

// The photos, names and job are taken by value because a coroutine keeps its parameters in its own
// frame across each wait. The services come by reference and are read only before the first
// co_await; keep it so when adding a call.
base::Future<void> uploadPendingEstimatePhotos(const CreateEstimateServices& services,
                                               std::vector<PendingEstimatePhoto> photos,
                                               std::string clientName,
                                               std::optional<std::string> jobCode,
                                               EstimateJobConversion job) {
  if (photos.empty()) co_return;
  // Capture the callables: the caller's copy may be gone by the time an upload ends.
  const auto loadStore = services.loadPhotoStore;
  const auto upload = services.uploadPhoto;
  try {
    co_await loadStore();
  } catch (...) {
    // The default store takes them then; the estimate is already saved either way.
    base::debugConsole("Estimate photo store: " + base::describeError(std::current_exception()));
  }
  // One upload at a time, in the order picked. The reference is not const because the bytes are
  // moved out of each photo to avoid copying the picture.
  for (PendingEstimatePhoto& photo : photos) {
    // The try sits inside the loop so that a failure costs one photo: if the second of three
    // fails, the first and third are still sent. A missing job code is sent as "EST".
    try {
      (void)co_await upload({.clientName = clientName,
                             .fileBytes = std::move(photo.bytes),
                             .fileName = photo.fileName,
                             .jobCode = jobCode.value_or("EST"),
                             .jobId = job.jobRowId,
                             .jobTitle = job.jobTitle,
                             .mimeType = "image/jpeg",
                             .organizationId = std::nullopt});
    } catch (...) {
      // std::current_exception has to be read inside the handler, and co_await is not allowed
      // there, so the handler does no more than log.
      base::debugConsole("Estimate pending photo upload: " +
                         base::describeError(std::current_exception()));
    }
  }
}

}  // namespace app
