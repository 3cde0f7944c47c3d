// The three chips that narrow a job list by its invoiced flag.
#pragma once

#include <functional>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

enum class JobInvoiceFilter { all, notInvoiced, invoiced };

// "JobInvoiceFilter." followed by the value's name.
std::string toString(JobInvoiceFilter filter);
// Whether a job with the given invoiced flag passes the filter.
bool matches(JobInvoiceFilter filter, bool invoiced);

struct JobInvoiceFilterChipsProps {
  ui::Key key;
  JobInvoiceFilter selected = JobInvoiceFilter::all;
  std::function<void(JobInvoiceFilter)> onChanged;
  std::string allLabel = "All";
  std::string notInvoicedLabel = "Not invoiced";
  std::string invoicedLabel = "Invoiced";
};

// The chips are keyed "invoice-filter-" plus the value's name. Tapping a chip, the selected one
// too, reports that chip's filter.
ui::Widget JobInvoiceFilterChips(JobInvoiceFilterChipsProps p);

}  // namespace app
