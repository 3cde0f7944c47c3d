// What a purchase remembers of its vendor: the part's preferred supplier at the price paid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/online_lookup/vendor_price.h"
#include "app/utils/money.h"
#include "base/future.h"

namespace app {

class VendorQuoteService {
 public:
  static VendorQuoteService& instance();

  // Makes the supplier the part's only preferred one at that confirmed price, in one backend
  // transaction; the part is found by its number (any letter case) when no id is given. False
  // without an organization, for a price not above 0, for a part not found and on any error.
  base::Future<bool> remember(std::optional<std::int64_t> partId,
                              std::optional<std::string> partNumber, std::int64_t supplierId,
                              Money unitPrice);
  // The part with that number and its suppliers' prices, ranked; the empty result without an
  // organization, for a part not found and on any error.
  base::Future<VendorQuotes> forPartNumber(std::optional<std::string> partNumber);
  // The organization's part with that number in any letter case; none when there is none.
  base::Future<std::optional<std::int64_t>> partIdForNumber(std::string partNumber);
};

}  // namespace app
