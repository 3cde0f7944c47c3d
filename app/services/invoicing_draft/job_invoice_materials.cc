/*
 * Turns a job's materials into the draft lines of the chosen mode and spells both mode enums as
 * text. presentJobMaterials filters the sources first and builds its lines through draftLine, so
 * itemized, unpriced and total lines share the unit "ea" and are never optional.
 */
#include "app/services/invoicing_draft/job_invoice_materials.h"

#include "app/services/sync/sync_context.h"

namespace app {

std::string toString(JobLaborBillingMode mode) {
  switch (mode) {
    case JobLaborBillingMode::combinedShopRate:
      return "JobLaborBillingMode.combinedShopRate";
    case JobLaborBillingMode::combinedFlatRate:
      return "JobLaborBillingMode.combinedFlatRate";
    case JobLaborBillingMode::splitByStages:
      return "JobLaborBillingMode.splitByStages";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "";
}

std::string toString(JobMaterialsInvoiceMode mode) {
  switch (mode) {
    case JobMaterialsInvoiceMode::itemized:
      return "JobMaterialsInvoiceMode.itemized";
    case JobMaterialsInvoiceMode::listNoCost:
      return "JobMaterialsInvoiceMode.listNoCost";
    case JobMaterialsInvoiceMode::totalOnly:
      return "JobMaterialsInvoiceMode.totalOnly";
    case JobMaterialsInvoiceMode::omit:
      return "JobMaterialsInvoiceMode.omit";
  }
  return "";
}

DocumentLineInput draftLine(std::string description, Money quantity, Money unitPrice,
                            std::string unit, std::optional<std::int64_t> partId) {
  DocumentLineInput line;
  line.description = std::move(description);
  line.quantity = quantity;
  line.unitPrice = unitPrice;
  line.partId = partId;
  line.unit = std::move(unit);
  line.isOptional = false;
  return line;
}

std::vector<DocumentLineInput> presentJobMaterials(
    const std::vector<InvoiceMaterialSource>& sources, JobMaterialsInvoiceMode mode) {
  // Points into sources, so it must not outlive this call. A described source of quantity 0 is
  // kept, and so is an undescribed one of quantity 2.
  std::vector<const InvoiceMaterialSource*> kept;
  for (const auto& s : sources)
    if (!(s.quantity.isZero() && trimmed(s.description).empty())) kept.push_back(&s);
  std::vector<DocumentLineInput> lines;
  // Without this, totalOnly would bill a "Materials" line of 0 for a job that has none.
  if (kept.empty()) return lines;
  switch (mode) {
    case JobMaterialsInvoiceMode::itemized:
    case JobMaterialsInvoiceMode::listNoCost:
      for (const auto* s : kept) {
        std::string description = trimmed(s->description);
        // A source kept for its quantity alone still needs a text on its line.
        if (description.empty()) description = "Materials";
        lines.push_back(draftLine(
            std::move(description), s->quantity,
            mode == JobMaterialsInvoiceMode::itemized ? s->unitPrice : Money(), "ea", s->partId));
      }
      break;
    case JobMaterialsInvoiceMode::totalOnly: {
      Money total;
      // Quantity 2 at 10.00 and quantity 3 at 5.00 become one line of quantity 1 at 35.00.
      for (const auto* s : kept) total += s->quantity * s->unitPrice;
      lines.push_back(draftLine("Materials", Money::fromInt(1), total.roundedTo(2), "ea"));
      break;
    }
    case JobMaterialsInvoiceMode::omit:
      break;
  }
  return lines;
}

}  // namespace app
