// The lead pipeline: the organization's quote requests as a board with one column per stage
// (cards carried from column to column) or as a list filtered by stage, with the conversion to a
// client and an estimate, the deal fields and the stage editor.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/supabase/database/tables/quote_requests.h"
#include "app/services/quotes/quote_request_conversion.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

class QuotePortalService;

struct QuoteRequestsListProps {
  // A null service is QuotePortalService::instance().
  QuotePortalService* service = nullptr;
  // The conversion of one request row; none is QuoteRequestConversion::convert.
  std::function<base::Future<QuoteConversion>(base::Json)> convert;
  // The close-date picker between two days from a starting day; none is the engine's.
  std::function<base::Future<std::optional<base::DateTime>>(ui::BuildContext&, base::DateTime,
                                                            base::DateTime, base::DateTime)>
      pickDate;
};

// Keys: "leads-back", "leads-toggle", "leads-edit-stages", "leads-refresh", "leads-retry";
// board: "lead-column-<stage>", "lead-card-<id>"; list: "lead-chip-all", "lead-chip-<stage>",
// "lead-row-<id>", "lead-menu-<id>"; dialogs: "deal-value-field", "deal-owner", "deal-close",
// "deal-close-clear", "deal-probability", "deal-lost-reason", "stages-field", "dialog-cancel",
// "dialog-save".
class QuoteRequestsListWidget : public ui::StatefulWidget {
 public:
  explicit QuoteRequestsListWidget(QuoteRequestsListProps props = {}, ui::Key key = {});
  QuoteRequestsListProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The machine line of a card or row ("2 machines · $1,250.00 ea · $2,500.00 total"); empty when
// there is none.
std::string quoteMachineLine(const QuoteRequestsRow& request);
std::string quoteMachineLine(const base::Json& request);
// A stage text split at commas, semicolons and line breaks, each piece trimmed, blanks dropped.
std::vector<std::string> splitStageText(const std::string& text);

}  // namespace app
