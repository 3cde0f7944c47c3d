#include "app/estimates/estimate_detail_services.h"

#include <chrono>
#include <utility>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/preview_estimate_pdf.h"
#include "app/scheduling/schedule_job_sheet.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/services/document_pdf/document_pdf_service.h"
#include "app/services/documents/document_share_service.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/notify/sms_service.h"
#include "app/services/plan/plan_document_send_service.h"
#include "app/services/plan/plan_queue_snack_bar.h"
#include "app/services/portal/client_portal_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "app/widgets/schedule_after_accept_helper.h"
#include "engine/core/clipboard.h"

namespace app {

namespace {

std::optional<EstimateDetailServices>& overridden() {
  static std::optional<EstimateDetailServices> services;
  return services;
}

base::Future<std::string> estimatePortalLink(std::int64_t clientId, std::int64_t estimateId) {
  auto& portal = ClientPortalService::instance();
  const std::string token = co_await portal.createOrRefreshPortalLink(clientId);
  co_return portal.portalUrlForToken(token, estimateId);
}

base::Future<std::optional<std::string>> shareEstimatePdf(std::int64_t estimateId,
                                                          std::string subject) {
  auto bytes = co_await DocumentPdfService::instance().generateEstimatePdf(estimateId);
  co_return co_await DocumentShareService::instance().sharePdf(std::move(bytes),
                                                               std::move(subject));
}

base::Future<void> pullJobsOnDevice() {
  co_await pullJobsFromSupabase(co_await SyncContext::current());
}

}  // namespace

SentTextHooks SentTextHooks::app() {
  SentTextHooks h;
  h.readClient = [](std::int64_t clientId) {
    return ClientsTable().firstRow(
        [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); });
  };
  h.portalLink = estimatePortalLink;
  h.textsEnabled = [] { return SmsService::instance().isEnabled(); };
  h.sendEstimateSent = [](std::string phone, std::int64_t id, std::string number,
                          std::string linkText) {
    return SmsService::instance().sendEstimateSent(std::move(phone), id, std::move(number),
                                                   std::move(linkText));
  };
  return h;
}

base::Future<SentTextNote> textClientEstimateSent(const EstimatesRow& estimate,
                                                  SentTextHooks hooks) {
  const auto clientId = estimate.clientId();
  if (!clientId) co_return SentTextNote{.note = "SMS skipped (not enabled)."};
  const std::int64_t estimateId = estimate.id();
  const std::string number = estimate.getField<std::string>("estimate_number").value_or("");
  const auto client = co_await hooks.readClient(*clientId);
  SentTextNote out;
  out.portalLink = co_await hooks.portalLink(*clientId, estimateId);
  const std::string phone = client ? client->phone().value_or("") : "";
  if (!co_await hooks.textsEnabled()) {
    out.note = "SMS skipped (not enabled).";
  } else if (client && !CommunicationPreferenceService::acceptsTexts(*client)) {
    out.note = "SMS skipped (client prefers no texts).";
  } else if (phone.empty()) {
    out.note = "SMS skipped (client has no phone).";
  } else {
    const auto refusal =
        co_await hooks.sendEstimateSent(phone, estimateId, number, "View: " + *out.portalLink);
    out.note = refusal ? "SMS failed: " + *refusal : "SMS sent.";
  }
  co_return out;
}

DispatchBoardEntry scheduleEntryForJob(const JobsRow& job, base::DateTime now) {
  return DispatchBoardEntry{
      .jobId = job.getField<std::string>("job_id").value_or(""),
      .supabaseJobId = job.id(),
      .title = job.getField<std::string>("title").value_or(""),
      .clientName = "Client",
      .scheduledAt = job.scheduledDate().value_or(now.add(std::chrono::hours(1))),
      .planningStatus = "",
      .status = job.status().value_or("accepted"),
  };
}

EstimateDetailServices EstimateDetailServices::app() {
  EstimateDetailServices s;
  auto& estimates = EstimateService::instance();
  s.getEstimate = [&estimates](std::int64_t id) { return estimates.getEstimate(id); };
  s.getItems = [&estimates](std::int64_t id) { return estimates.getItemsForEstimate(id); };
  s.ensureLinkedJob = [&estimates](std::int64_t id) {
    return estimates.ensureLinkedEstimateJob(id);
  };
  s.canEditEstimates = [] {
    return RoleAccessService::instance().canEdit(AppArea::financeEstimates);
  };
  s.duplicate = [&estimates](std::int64_t id) { return estimates.duplicateEstimate(id); };
  s.sharePdf = shareEstimatePdf;
  s.previewPdf = previewEstimatePdf;
  s.queueEmail = [](std::int64_t id) {
    return PlanDocumentSendService::instance().queueEstimateSend(id);
  };
  s.showQueueResult = [](ui::BuildContext& context, const PlanQueueResult& result) {
    showPlanQueueSnackBar(context, result);
  };
  s.textAfterSent = [](const EstimatesRow& row) {
    return textClientEstimateSent(row, SentTextHooks::app());
  };
  s.copyText = [](std::string text) { return ui::Clipboard::setText(std::move(text)); };
  s.convertToJob = [&estimates](std::int64_t id, std::string title) {
    return estimates.convertToJobDetailed(id, std::move(title));
  };
  s.promptSchedule = [](ui::BuildContext& context, EstimateJobConversion conversion) {
    return promptScheduleAcceptedJob(context, std::move(conversion));
  };
  s.readJob = [](std::int64_t jobRowId) {
    return JobsTable().firstRow(
        [jobRowId](supabase::PostgrestQuery q) { return q.eq("id", jobRowId); });
  };
  s.pullJobs = pullJobsOnDevice;
  s.activeTechnicians = [] { return SchedulingService::instance().getActiveTechnicians(); };
  s.scheduleSheet = [](ui::BuildContext& context, DispatchBoardEntry entry,
                       std::vector<TechniciansRow> technicians) -> base::Future<void> {
    (void)co_await showScheduleJobSheet(context, std::move(entry), std::move(technicians));
  };
  wireEstimateSigning(s);
  return s;
}

EstimateDetailServices EstimateDetailServices::current() {
  return overridden() ? *overridden() : app();
}

void EstimateDetailServices::setForTesting(std::optional<EstimateDetailServices> services) {
  overridden() = std::move(services);
}

}  // namespace app
