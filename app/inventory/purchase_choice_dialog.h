// Before a found listing goes on the purchasing list: the part's recorded vendors against it,
// with the saved and approved vendors, store memberships and a member price read on the store's
// own site. Writes nothing; the caller adds the line it answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/online_lookup/purchasing_list.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// None for "Cancel", a dismissal, or when there is neither a vendor price nor a buyable line
// (then nothing is shown).
base::Future<std::optional<PurchaseLine>> showPurchaseChoice(ui::BuildContext& context,
                                                             InvestigatedPart listing,
                                                             std::optional<std::int64_t> partId,
                                                             std::optional<std::string> partNumber,
                                                             std::vector<VendorPrice> prices);

}  // namespace app
