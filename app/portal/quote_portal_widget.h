// The public request-a-quote page at /quote/<slug>: a visitor describes the item wanted and sends
// it; signed-in staff also see which page this is and, for a slug that is not published, where
// to set it up.
#pragma once

#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

class QuotePortalService;

// Keys: "quote-name", "quote-email", "quote-phone", "quote-company", "quote-item",
// "quote-quantity", "quote-description", "quote-not-designed", "quote-engineering",
// "quote-submit"; the staff buttons "quote-open-settings", "quote-open-intake", "quote-open-show".
class QuotePortalWidget : public ui::StatefulWidget {
 public:
  // A null service is QuotePortalService::instance().
  explicit QuotePortalWidget(std::string slug, QuotePortalService* service = nullptr,
                             ui::Key key = {});
  std::string slug;
  QuotePortalService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
