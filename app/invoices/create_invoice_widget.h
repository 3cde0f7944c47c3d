// The one form in which office staff write a new invoice or change an existing one
// ("/create-invoice").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/services/invoicing_draft/job_invoice_materials.h"
#include "engine/core/widget.h"

namespace app {

// The explanations under a job's billing choices.
std::string invoiceMaterialsModeExplanation(JobMaterialsInvoiceMode mode);
std::string invoiceLaborModeExplanation(JobLaborBillingMode labor,
                                        JobMaterialsInvoiceMode materials);
// The automatic notes: the job's notes and its work steps, as switched on, each trimmed, a blank
// line between them.
std::string composeInvoiceAutoNotes(const std::optional<std::string>& jobNotes, bool includeNotes,
                                    const std::optional<std::string>& stages, bool includeStages);
// What the notes field becomes, or none when it keeps what the user typed: unforced writes leave
// text that is not the last automatic text alone.
std::optional<std::string> invoiceAutoNotesToWrite(const std::string& composed,
                                                   const std::string& fieldText,
                                                   const std::string& lastAutoNotes, bool force);

class CreateInvoiceWidget : public ui::StatefulWidget {
 public:
  // Ids below 1 and a blank job id count as absent; with an invoice id the form edits that
  // invoice.
  CreateInvoiceWidget(std::optional<std::int64_t> clientId = std::nullopt,
                      std::optional<std::int64_t> jobId = std::nullopt,
                      std::optional<std::string> localJobId = std::nullopt,
                      std::optional<std::int64_t> invoiceId = std::nullopt, ui::Key key = {});

  std::optional<std::int64_t> clientId;
  std::optional<std::int64_t> jobId;
  std::optional<std::string> localJobId;
  std::optional<std::int64_t> invoiceId;

  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
