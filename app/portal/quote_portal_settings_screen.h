// Where an owner or administrator publishes the company's public request-a-quote page and words
// it: the switch, the mode, the slug with its link, the heading and the welcome text.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class QuotePortalService;

// Keys: "quote-settings-back", "quote-settings-enabled", "quote-settings-mode",
// "quote-settings-slug", "quote-settings-copy", "quote-settings-preview",
// "quote-settings-headline", "quote-settings-welcome", "quote-settings-save",
// "quote-settings-requests", and "quote-settings-retry" when the settings could not be read.
class QuotePortalSettingsScreen : public ui::StatefulWidget {
 public:
  explicit QuotePortalSettingsScreen(QuotePortalService* service = nullptr, ui::Key key = {});
  QuotePortalService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
