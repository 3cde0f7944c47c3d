// One quote request for engineering: what was asked, the price of one machine with notes and the
// request total that follows, and estimates made from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/backend/sqlite/queries/read.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class QuotePortalService;

struct QuoteRequestDetailProps {
  std::int64_t id = 0;
  // A null service is QuotePortalService::instance().
  QuotePortalService* service = nullptr;
  // The client picker; none is ClientSelectorSheet.
  std::function<base::Future<std::optional<GetClientsRow>>(ui::BuildContext&)> pickClient;
};

// Keys: "quote-detail-per-machine", "quote-detail-notes", "quote-detail-total",
// "quote-detail-save", "quote-detail-estimate", "quote-detail-open-estimate".
class QuoteRequestDetailWidget : public ui::StatefulWidget {
 public:
  explicit QuoteRequestDetailWidget(QuoteRequestDetailProps props, ui::Key key = {});
  QuoteRequestDetailProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
