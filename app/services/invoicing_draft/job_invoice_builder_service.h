// Drafts an invoice from a job: labour lines from its timed sessions, estimate or checklist,
// material lines from its materials, its title and notes, and a work-performed text from its
// checklist. It only reads; before reading it pulls and pushes the job's materials and pulls its
// checklist steps, so a draft made on any device sees the same job.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/models/document_line_input.h"
#include "app/services/invoicing_draft/job_invoice_materials.h"
#include "app/services/materials/job_materials_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/money.h"
#include "base/future.h"

namespace app {

struct JobInvoiceDraft {
  std::vector<DocumentLineInput> lines;  // labour lines first, then materials
  std::optional<std::string> jobTitle;
  std::optional<std::string> jobNotes;       // the notes, or the description when there are none
  std::optional<std::string> workPerformed;  // absent when the checklist gives no text
};

class JobInvoiceBuilderService {
 public:
  // Where a draft reads from: the device (its database, backend client and organization), the
  // organization's hourly rate, and the job materials store of that device.
  struct Sources {
    std::function<base::Future<SyncContext>()> context;
    std::function<base::Future<Money>()> hourlyRate;
    JobMaterialsService* materials = nullptr;
  };

  // The app's own: the current device, the organization's default hourly rate (85 when unset).
  static JobInvoiceBuilderService& instance();
  explicit JobInvoiceBuilderService(Sources sources);

  // localJobId: the job's business id, trimmed; supabaseJobId: its backend id when known.
  // Fails only when the rate, the local database or the job row cannot be read; every other read
  // that fails leaves its lines or texts out.
  base::Future<JobInvoiceDraft> buildDraft(JobLaborBillingMode laborMode, std::string localJobId,
                                           JobMaterialsInvoiceMode materialsMode,
                                           std::optional<std::int64_t> supabaseJobId);

 private:
  Sources sources_;
};

}  // namespace app
