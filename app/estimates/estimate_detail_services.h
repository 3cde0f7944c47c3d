// What the estimate detail screen reads and does, in one place: the app's own services by default;
// a test may replace a member (a read that fails, a refused write, a job that is gone).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/database/tables/estimate_items.h"
#include "app/backend/supabase/database/tables/estimates.h"
#include "app/backend/supabase/database/tables/jobs.h"
#include "app/backend/supabase/database/tables/technicians.h"
#include "app/models/estimate_job_conversion.h"
#include "app/models/signature_result.h"
#include "app/services/plan/plan_confirmation_service.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

// What the client is told by text after an estimate was marked sent.
struct SentTextNote {
  std::string note;                       // "SMS sent.", "SMS skipped (…)." or "SMS failed: …"
  std::optional<std::string> portalLink;  // the estimate's portal address, when one was made
};

// The calls behind the note, one member each.
struct SentTextHooks {
  std::function<base::Future<std::optional<ClientsRow>>(std::int64_t clientId)> readClient;
  std::function<base::Future<std::string>(std::int64_t clientId, std::int64_t estimateId)>
      portalLink;
  std::function<base::Future<bool>()> textsEnabled;
  // None when the gateway took the message, else its reason.
  std::function<base::Future<std::optional<std::string>>(
      std::string phone, std::int64_t estimateId, std::string number, std::string linkText)>
      sendEstimateSent;

  static SentTextHooks app();
};

// Texts the client the estimate's portal link when texts are on, the client has a phone, has not
// opted out and takes texts. Failures of the reads and of the link reach the caller.
base::Future<SentTextNote> textClientEstimateSent(const EstimatesRow& estimate,
                                                  SentTextHooks hooks);

struct EstimateDetailServices {
  // The reads of one load, in the order they are made.
  std::function<base::Future<std::optional<EstimatesRow>>(std::int64_t)> getEstimate;
  std::function<base::Future<std::vector<EstimateItemsRow>>(std::int64_t)> getItems;
  std::function<base::Future<std::optional<EstimateJobConversion>>(std::int64_t)> ensureLinkedJob;

  // Whether the user may change estimates (edit, duplicate, send, sign, convert, schedule).
  std::function<bool()> canEditEstimates;

  std::function<base::Future<EstimatesRow>(std::int64_t)> duplicate;
  // None when shared, else the sharing's message; failures of the PDF reach the caller.
  std::function<base::Future<std::optional<std::string>>(std::int64_t, std::string subject)>
      sharePdf;
  // None when the viewer opened, else the message to show.
  std::function<base::Future<std::optional<std::string>>(std::int64_t)> previewPdf;

  std::function<base::Future<PlanQueueResult>(std::int64_t)> queueEmail;
  std::function<void(ui::BuildContext&, const PlanQueueResult&)> showQueueResult;
  std::function<base::Future<void>(std::int64_t)> markSent;
  std::function<base::Future<SentTextNote>(const EstimatesRow&)> textAfterSent;
  // Copies the estimate's portal address.
  std::function<base::Future<void>(std::string)> copyText;

  // None when the signer cancelled.
  std::function<base::Future<std::optional<SignatureResult>>(ui::BuildContext&)> askSignature;
  std::function<base::Future<std::optional<EstimateJobConversion>>(
      std::int64_t, std::optional<std::string> signatureData, std::string signerName)>
      acceptAndConvert;
  std::function<base::Future<std::optional<EstimateJobConversion>>(std::int64_t, std::string)>
      convertToJob;
  std::function<base::Future<void>(ui::BuildContext&, EstimateJobConversion)> promptSchedule;

  // Scheduling the linked job.
  std::function<base::Future<std::optional<JobsRow>>(std::int64_t jobRowId)> readJob;
  std::function<base::Future<void>()> pullJobs;
  std::function<base::Future<std::vector<TechniciansRow>>()> activeTechnicians;
  std::function<base::Future<void>(ui::BuildContext&, DispatchBoardEntry,
                                   std::vector<TechniciansRow>)>
      scheduleSheet;

  // The app's own.
  static EstimateDetailServices app();
  // What the screen uses: the app's own unless a test set others.
  static EstimateDetailServices current();
  static void setForTesting(std::optional<EstimateDetailServices> services);
};

// Sets the sent mark, the signature dialog and the acceptance to the app's own.
void wireEstimateSigning(EstimateDetailServices& services);

// The schedule sheet's entry for a linked job: a job without a date is proposed an hour from now.
DispatchBoardEntry scheduleEntryForJob(const JobsRow& job, base::DateTime now);

}  // namespace app
