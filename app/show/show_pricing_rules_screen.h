// "Store markup rules": how storefront prices are made, the organization's rules, the sheet that
// adds or edits one, deletion after a confirmation and a reprice of every listing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/show/show_pricing_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Keys: "pricing-reprice", "pricing-add", "pricing-rule-" + id, "pricing-delete-" + id,
// "pricing-delete-confirm", "pricing-retry".
class ShowPricingRulesScreen : public ui::StatefulWidget {
 public:
  using MarkupReader = std::function<base::Future<double>()>;
  // Without a service the app's; without a reader the organization's default markup.
  explicit ShowPricingRulesScreen(ShowPricingService* service = nullptr,
                                  MarkupReader companyMarkup = {}, ui::Key key = {});
  ShowPricingService* service;
  MarkupReader companyMarkup;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The editor sheet; closes with true after a save. Keys: "rule-name", "rule-scope", "rule-match",
// "rule-match-type", "rule-markup", "rule-rounding", "rule-min-margin", "rule-strategy",
// "rule-delta", "rule-prefer-catalog", "rule-active", "rule-cancel", "rule-save".
class ShowRuleEditor : public ui::StatefulWidget {
 public:
  ShowRuleEditor(std::optional<ShowPricingRule> rule, std::vector<std::string> partTypes,
                 ShowPricingService* service);
  std::optional<ShowPricingRule> rule;
  std::vector<std::string> partTypes;
  ShowPricingService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The card's muted line: "Cost plus 60% · End in .99 · Floor at 25% margin · …".
std::string showRuleSummaryLine(const ShowPricingRule& rule);

}  // namespace app
