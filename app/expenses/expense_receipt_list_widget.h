// "/expense-receipts": start a trip or project report, file a receipt on it or loose (amount,
// merchant, category, date, notes, photos, a scanned barcode), submit an open report, and see
// what was submitted; owners and admins review submitted items here.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/finance/expense_receipt_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

struct ExpenseLists {
  std::vector<base::Json> receipts, reports, jobs;
};

// The device pieces and the first read, each the real one when empty.
struct ExpenseScreenHooks {
  // One photo: the camera where there is one, else the file chooser; none when cancelled.
  std::function<base::Future<std::optional<ExpenseReceiptImage>>()> capture;
  // Several pictures from the file chooser; empty when cancelled.
  std::function<base::Future<std::vector<ExpenseReceiptImage>>()> pickImages;
  std::function<base::Future<std::optional<std::string>>(ui::BuildContext&)> scan;
  std::function<base::Future<ExpenseLists>()> load;
};

class ExpenseReceiptListWidget : public ui::StatefulWidget {
 public:
  explicit ExpenseReceiptListWidget(ExpenseScreenHooks hooks = {}, ui::Key key = {});
  ExpenseScreenHooks hooks;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "expense-list", "expense-new-report", "expense-photo", "expense-upload", "expense-save",
// "expense-submit-report" (one per open report, also "expense-submit-report-" + id),
// "expense-loading", "expense-retry", "expense-amount", "expense-merchant", "expense-category",
// "expense-date", "expense-notes", "expense-scan", "expense-chip-loose", "expense-chip-" + report
// id, "expense-photo-remove-" + index, "expense-report-menu-" + id, "expense-receipt-menu-" + id;
// the dialog's "report-name", "report-kind-trip", "report-kind-project", "report-purpose",
// "report-job", "report-cancel", "report-create".

}  // namespace app
