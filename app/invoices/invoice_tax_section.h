// The invoice editor's money section: the tax switch, the work location and shop, the profile
// or custom rate, the totals block, then the payment terms chips and the due date row. The state
// they show and change is an InvoiceTaxTerms the screen holds; every change is reported so that
// the screen redraws.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/invoices/invoice_tax_terms.h"
#include "engine/core/widget.h"

namespace app {

struct InvoiceTaxSectionProps {
  ui::Key key;
  std::shared_ptr<InvoiceTaxTerms> tax;
  Money subtotal;
  std::vector<TaxableLineHint> hints;
  std::function<void()> onChanged;
  // "/tax-settings" or "/shop-locations"; the router's push unless a test gives another.
  std::function<void(ui::BuildContext&, const std::string& path)> openRoute;
};
// The tax rows, then the totals block.
ui::Widget InvoiceTaxSection(InvoiceTaxSectionProps props);

// "Subtotal", "Taxable", the tax rows and "Total" in a box tinted with the brand colour.
ui::Widget InvoiceTotalsBlock(const InvoiceTotals& totals, ui::Key key = {});

struct InvoiceTermsSectionProps {
  ui::Key key;
  std::shared_ptr<InvoiceTaxTerms> terms;
  std::function<void()> onChanged;
};
// One chip per terms entry, then the due date with "Override" or a button that clears it.
ui::Widget InvoiceTermsSection(InvoiceTermsSectionProps props);

// Keys: "tax-enabled", "tax-profiles", "tax-situs", "tax-shop-location", "tax-add-locations",
// "tax-profile", "tax-no-profiles", "tax-rate", "tax-profile-details"; the totals block
// "invoice-totals" with rows "totals-subtotal", "totals-taxable", "totals-tax-" + index,
// "totals-tax-total", "totals-total"; "terms-" + code, "due-date", "due-override", "due-clear".

}  // namespace app
