// "Compare parts": for one part, store listings found through its barcode, parts already in the
// catalog that look like it, remote catalog listings and a web search, each with why it is
// there; a listing can be opened, its link saved on the part, or put on the purchasing list.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/online_lookup/part_web_search.h"
#include "app/services/online_lookup/purchasing_list.h"
#include "app/services/purchasing/purchase_request_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct OrderOnlineExtras {
  std::optional<std::string> barcode;
  std::optional<std::string> brand;
  std::optional<std::string> mfgPartNumber;
};

class OrderOnlineSheet {
 public:
  // Completes with the link the user chose to save on the part; none in every other case.
  static base::Future<std::optional<std::string>> show(ui::BuildContext& context,
                                                       std::optional<std::string> title,
                                                       std::optional<std::string> partNumber,
                                                       std::string query, std::string description,
                                                       OrderOnlineExtras extras = {});

  struct Opened {
    std::optional<std::string> title, partNumber;
    std::string query, description;
    OrderOnlineExtras extras;
  };

  // The findings shown, gathered once: store listings, catalog parts, remote listings and the
  // web search, listings with their coupon and membership prices. `stillOpen` is asked after
  // every await; once it says no, nothing more is asked and the list is empty.
  static base::Future<std::vector<InvestigatedPart>> gather(Opened request,
                                                            std::function<bool()> stillOpen);
  // The snack bar after a line went on the purchasing list.
  static std::string addedMessage(const PurchaseLine& line, const PurchasingAddResult& result);

  // Tests of the screens that open the sheet answer here in place of it; unset, the sheet opens.
  using StandIn = std::function<std::optional<std::string>(const Opened&)>;
  static StandIn& standInForTesting();
};

}  // namespace app
