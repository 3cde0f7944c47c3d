// The storefront's markup rules on the backend and the procedures that price parts, reprice the
// listings and publish parts as listings. Nothing is caught here: failures reach the screens.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/show/show_pricing_records.h"
#include "base/future.h"
#include "base/json.h"
#include "platform/supabase/postgrest.h"

namespace app {

// The parts read for the screen: active parts of the organization, matching the search as typed
// (no character acts as a wildcard) and the part type, highest part numbers first, at most 200.
struct ShowPartsQuery {
  std::string search;
  std::optional<std::string> partType;
};
// A part whose number or description holds the search as typed, in any letter case.
std::vector<supabase::Condition> showSearchConditions(const std::string& search);

// The rows behind the publish screen's list; empty without an organization.
base::Future<std::vector<base::Json>> showReadPublishableParts(ShowPartsQuery query);
inline constexpr int kShowPublishPartLimit = 200;

class ShowPricingService {
 public:
  static ShowPricingService& instance();
  virtual ~ShowPricingService() = default;

  virtual base::Future<std::vector<ShowPricingRule>> listRules();
  virtual base::Future<void> saveRule(ShowPricingRule rule);
  virtual base::Future<void> deleteRule(std::string id);
  virtual base::Future<int> repriceCatalog();
  virtual base::Future<std::optional<ShowPriceQuote>> previewPrice(std::int64_t partId);
  virtual base::Future<std::vector<std::string>> partTypes();
  virtual base::Future<std::set<std::int64_t>> publishedPartIds();
  virtual base::Future<ShowPublishResult> publishParts(std::vector<std::int64_t> partIds,
                                                       bool publish, bool buyable);
};

}  // namespace app
