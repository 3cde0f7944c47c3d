// Estimates and their line items on the backend, and the job each estimate with a client is tied
// to. An estimate with its lines, its linked job and its conversion into an accepted job are each
// written by one backend procedure (save_estimate, ensure_estimate_job, convert_estimate_to_job),
// so a failure part-way leaves nothing half-made and a retry makes nothing twice.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/estimate_items.h"
#include "app/backend/supabase/database/tables/estimates.h"
#include "app/models/document_line_input.h"
#include "app/models/estimate_job_conversion.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

// A refusal of the service, with the sentence for the user; screens show it as a state error.
class EstimateRefusal : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct CreateEstimateOptions {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> accessNotes;
  std::optional<std::string> dispatcherNotes;
  std::optional<base::DateTime> validUntil;  // stored as its local calendar date
  std::string depositType = "none";          // "none", "percent" or "amount"
  std::optional<double> depositPercent;
  std::optional<double> depositAmount;
  std::optional<base::Json> hostVehicle;  // a host-vehicle object, stored as given
  bool ensurePhotoJob = true;
};

class EstimateService {
 public:
  static EstimateService& instance();

  // None when there is no such estimate in the caller's organization; failures reach the caller.
  base::Future<std::optional<EstimatesRow>> getEstimate(std::int64_t estimateId);
  // The client's estimates, newest first.
  base::Future<std::vector<EstimatesRow>> getEstimatesForClient(std::int64_t clientId);
  // In their sort order, lines without one last (by id among equals); failures reach the caller.
  base::Future<std::vector<EstimateItemsRow>> getItemsForEstimate(std::int64_t estimateId);
  // The current organization's estimates, newest first; none without an organization.
  base::Future<std::vector<EstimatesRow>> getAllEstimates();

  // The new draft, numbered "EST-<year>-<sequence>". Fails with "Cannot create estimate: choose a
  // client first." for a client id below 1, with the organization sentence when there is none,
  // and with the backend's error; a failure of the linked job is printed and does not fail it.
  base::Future<EstimatesRow> createEstimate(std::int64_t clientId,
                                            std::vector<DocumentLineInput> items,
                                            std::optional<std::string> notes,
                                            CreateEstimateOptions options = {});
  // The re-read row. Refuses a client id below 1, a missing estimate ("Estimate 7 not found.")
  // and an accepted or declined one ("This estimate is accepted and can no longer be edited.");
  // the lines are replaced only together with the row.
  base::Future<EstimatesRow> updateEstimate(
      std::int64_t estimateId, std::int64_t clientId, std::vector<DocumentLineInput> items,
      std::optional<std::string> notes, std::optional<std::string> title,
      std::optional<std::string> description, std::optional<std::string> accessNotes,
      std::optional<std::string> dispatcherNotes, std::optional<base::DateTime> validUntil,
      std::string depositType, double depositPercent, double depositAmount,
      std::optional<base::Json> hostVehicle);
  // A new draft with the source's client, lines (none of them an add-on), texts, deposit and host
  // vehicle, a new number and its own linked job.
  base::Future<EstimatesRow> duplicateEstimate(std::int64_t estimateId);

  // The validity of a copy made now: the source's span of days from its creation date carried
  // onto today, or none.
  static std::optional<base::DateTime> duplicateValidUntil(
      std::optional<base::DateTime> createdAt, base::DateTime now,
      std::optional<base::DateTime> validUntil);

  // The estimate's linked job, made on first call (status "estimate"); while it is still at
  // "estimate" it takes the estimate's current title, description, notes and client. None when
  // the estimate is missing, has no client or its job was deleted. Backend failures reach the
  // caller; once the backend has answered, nothing fails it.
  base::Future<std::optional<EstimateJobConversion>> ensureLinkedEstimateJob(
      std::int64_t estimateId);
  // The estimate as an accepted job (its linked job, else a new one) with its part lines as job
  // parts, the estimate accepted and linked; part lines whose part is gone from the catalog are
  // counted in `skippedPartLines`. None when the estimate is missing. Backend failures reach the
  // caller; once the backend has answered, nothing fails it.
  base::Future<std::optional<EstimateJobConversion>> convertToJobDetailed(std::int64_t estimateId,
                                                                          std::string jobTitle);

  // Marks the estimate sent, sent_at overwritten on every call, then reports the sent estimate to
  // accounting sync and raises the finance notice. A missing estimate ("Estimate not found") and
  // backend failures reach the caller, with neither raised.
  base::Future<void> updateStatus(std::int64_t estimateId);
  // Accepted with the signer's name and drawn image (null when nothing was drawn), whatever the
  // former status; raises the finance notice. Failures reach the caller as for updateStatus.
  base::Future<void> signEstimate(std::int64_t estimateId,
                                  std::optional<std::string> signatureData,
                                  std::string signatureName);
  // Signs, then converts an estimate with a client into a job and tells the owners and admins.
  // None when the estimate has no client (it stays accepted and signed). A failure of the signing
  // or of the conversion reaches the caller; one after signing leaves the estimate signed.
  base::Future<std::optional<EstimateJobConversion>> acceptAndConvertToJob(
      std::int64_t estimateId, std::optional<std::string> signatureData,
      std::string signatureName);
  // One "quote_accepted" in-app notification per owner and admin of the current organization.
  // Never fails: a failure is printed, and notifications written before it stay.
  base::Future<void> notifyAdminsQuoteAccepted(std::optional<std::int64_t> clientId,
                                               std::int64_t estimateId,
                                               std::string estimateNumber,
                                               std::optional<std::int64_t> jobRowId);

  // The stored notes and description of what a caller passed: either one fills the other.
  struct NotesAndDescription {
    std::string notes;
    std::string description;  // trimmed; may be empty
  };
  static NotesAndDescription _notesAndDescription(const std::optional<std::string>& notes,
                                                  const std::optional<std::string>& description);
  // deposit_type, deposit_percent and deposit_amount: an unknown type is "none", and only the
  // type's own figure is kept.
  static base::Json _depositFields(std::optional<double> amount, std::optional<double> percent,
                                   const std::string& type);
  // The client's business code as the backend already answered it; none when it has none.
  struct ClientCode {
    std::optional<std::string> code;
  };
  // Writes the job into the device's local jobs as synced, unless the local row holds changes not
  // yet sent, which the job sync brings over; in the job's organization, the current one when
  // none is given. The client is stored by its code, read unless the caller knows it. Never
  // fails; a failure is printed.
  base::Future<void> _upsertLocalMirrorJob(
      std::optional<std::string> accessNotes, std::string jobId, std::int64_t clientId,
      std::string description, std::optional<std::string> dispatcherNotes, std::string status,
      std::int64_t jobRowId, std::string title,
      std::optional<std::string> organizationId = std::nullopt,
      std::optional<ClientCode> knownClientCode = std::nullopt);

 private:
  // Writes tiered estimates through the same procedure.
  friend class TieredEstimateService;
  base::Future<EstimatesRow> save(std::optional<std::int64_t> estimateId, base::Json estimate,
                                  const std::vector<DocumentLineInput>& items);
};

}  // namespace app
