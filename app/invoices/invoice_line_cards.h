// The invoice editor's line items: the section with its quick-add link and add buttons, one card
// per line with suggestions while its description is typed, and the pickers lines are filled
// from: the pricebook dialog, the parts search sheet, the quick-add sheet and the "Add labor"
// dialog.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/invoices/invoice_line_editor.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct InvoiceLineCardProps {
  ui::Key key;
  std::shared_ptr<InvoiceLineDraft> draft;
  bool canRemove = false;
  std::shared_ptr<const InvoiceLineCatalog> catalog;
  std::function<void()> onRemove;
  std::function<void(const ServiceItem&)> onPricebookPick;
  std::function<void(const PartsRow&)> onPartPick;
  // After any edit of the line, so that the totals follow.
  std::function<void()> onChanged;
};

class InvoiceLineCard : public ui::StatefulWidget {
 public:
  explicit InvoiceLineCard(InvoiceLineCardProps props);
  std::shared_ptr<ui::StateBase> createState() const override;
  InvoiceLineCardProps props;
};

struct InvoiceLineSectionProps {
  ui::Key key;
  std::shared_ptr<InvoiceLineEditor> editor;
  // After the lines changed: the screen redraws, so that its totals follow.
  std::function<void()> onChanged;
  // The rate "Add labor" starts from; the organization's own unless a test gives another.
  std::function<base::Future<Money>()> defaultHourlyRate;
};

// "Line Items" with the quick-add link, the cards, then "Add labor" and "Add line item".
class InvoiceLineSection : public ui::StatefulWidget {
 public:
  explicit InvoiceLineSection(InvoiceLineSectionProps props);
  std::shared_ptr<ui::StateBase> createState() const override;
  InvoiceLineSectionProps props;
};

// The "Add labor" dialog's texts on "Add", none on "Cancel".
struct InvoiceLaborEntry {
  std::string description;
  std::string hours;
  std::string rate;
};
base::Future<std::optional<InvoiceLaborEntry>> showInvoiceLaborDialog(ui::BuildContext& context,
                                                                      Money defaultRate);
// The parts search sheet: the chosen part, none when closed otherwise.
base::Future<std::optional<PartsRow>> showPartsSearchSheet(
    ui::BuildContext& context, std::shared_ptr<const InvoiceLineCatalog> catalog);
// The quick-add sheet: each tap hands an item to `onAdd`; the sheet stays open until "Done".
base::Future<void> showQuickAddSheet(ui::BuildContext& context,
                                     std::shared_ptr<const InvoiceLineCatalog> catalog,
                                     std::function<void(const ServiceItem&)> onAdd);

// Keys: "invoice-quick-add", "invoice-add-labor", "invoice-add-line"; cards "invoice-line-" + the
// line's position; in a card "line-from-pricebook", "line-search-parts", "line-description",
// "line-pricebook-" + index, "line-part-" + index, "line-unit", "line-qty", "line-price",
// "line-total", "line-remove"; the labour dialog's "labor-description", "labor-hours",
// "labor-rate", "labor-cancel", "labor-add"; the parts sheet's "parts-search", "parts-close",
// rows "parts-row-" + index; the quick-add sheet's "quick-add-done", rows "quick-add-" + index.

}  // namespace app
