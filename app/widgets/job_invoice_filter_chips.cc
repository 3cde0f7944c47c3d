/*
 * Builds a wrapping row of three filter chips and supplies the test that applies the chosen filter
 * to a job. No selection is kept here: the caller passes the selected filter in, hears of taps
 * through onChanged, and builds again with the new value. One name table feeds both the chip keys
 * and toString.
 */
#include "app/widgets/job_invoice_filter_chips.h"

#include "engine/widgets/basic.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {
const char* nameOf(JobInvoiceFilter f) {
  switch (f) {
    case JobInvoiceFilter::all:
      return "all";
    case JobInvoiceFilter::notInvoiced:
      return "notInvoiced";
    case JobInvoiceFilter::invoiced:
      return "invoiced";
  }
  // Reached only by a value outside the enum, which is then treated as "all", as in matches().
  return "all";
}
}  // namespace

std::string toString(JobInvoiceFilter filter) {
  return std::string("JobInvoiceFilter.") + nameOf(filter);
}

bool matches(JobInvoiceFilter filter, bool invoiced) {
  switch (filter) {
    case JobInvoiceFilter::all:
      return true;
    case JobInvoiceFilter::notInvoiced:
      return !invoiced;
    case JobInvoiceFilter::invoiced:
      return invoiced;
  }
  return true;
}

Widget JobInvoiceFilterChips(JobInvoiceFilterChipsProps p) {
  std::vector<Widget> chips;
  const std::pair<JobInvoiceFilter, std::string> entries[] = {
      {JobInvoiceFilter::all, p.allLabel},
      {JobInvoiceFilter::notInvoiced, p.notInvoicedLabel},
      {JobInvoiceFilter::invoiced, p.invoicedLabel}};
  for (const auto& [filter, label] : entries) {
    auto onChanged = p.onChanged;
    // The key uses the filter's name and not its label, so changing or translating a label leaves
    // it alone.
    chips.push_back(Chip({.key = ValueKey(std::string("invoice-filter-") + nameOf(filter)),
                          .label = Text(label),
                          .selected = filter == p.selected,
                          .onSelected = [onChanged, f = filter](bool) {
                            // Without a callback a tap does nothing.
                            if (onChanged) onChanged(f);
                          }}));
  }
  return Wrap(
      {.key = std::move(p.key), .spacing = 8, .runSpacing = 8, .children = std::move(chips)});
}

}  // namespace app
