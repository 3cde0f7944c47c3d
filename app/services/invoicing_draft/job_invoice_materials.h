// How a job's materials appear on its invoice draft, and the material lines of each choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/document_line_input.h"
#include "app/utils/money.h"

namespace app {

enum class JobLaborBillingMode {
  combinedShopRate,  // one line: the job's hours at the shop's hourly rate
  combinedFlatRate,  // one line of quantity 1 priced at the labour amount
  splitByStages,     // a line per labelled stage of timed work, else per checklist step
};

enum class JobMaterialsInvoiceMode {
  itemized,    // a line per material with its price
  listNoCost,  // a line per material at price 0
  totalOnly,   // one "Materials" line carrying the combined cost
  omit,        // no material lines
};

// "JobLaborBillingMode.splitByStages" and the like.
std::string toString(JobLaborBillingMode mode);
std::string toString(JobMaterialsInvoiceMode mode);

// One material of the job as the draft bills it.
struct InvoiceMaterialSource {
  std::string description;
  Money quantity;
  Money unitPrice;  // per unit, as it was when put on the job
  std::optional<std::int64_t> partId;

  bool operator==(const InvoiceMaterialSource&) const = default;
};

// The material lines of one mode. Sources of quantity 0 without a description are dropped first;
// the total of totalOnly is rounded to the cent once, after summing.
std::vector<DocumentLineInput> presentJobMaterials(
    const std::vector<InvoiceMaterialSource>& sources, JobMaterialsInvoiceMode mode);

// A priced draft line as the builder writes it (no list price, discount or pricebook item).
DocumentLineInput draftLine(std::string description, Money quantity, Money unitPrice,
                            std::string unit, std::optional<std::int64_t> partId = std::nullopt);

}  // namespace app
