// The sheet that looks a part up online and puts an offer on the purchasing list, and the store
// memberships sheet. Stores cannot
// be reached from the app yet, so for now it names itself, says so and shows what it was given.
#pragma once

#include <functional>
#include <optional>
#include <string>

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
  // Completes with the link the user chose when the sheet closes; none for now.
  static base::Future<std::optional<std::string>> show(ui::BuildContext& context,
                                                       std::optional<std::string> title,
                                                       std::optional<std::string> partNumber,
                                                       std::string query, std::string description,
                                                       OrderOnlineExtras extras = {});

  // Tests answer here in place of the sheet; unset, the sheet opens.
  struct Opened {
    std::optional<std::string> title, partNumber;
    std::string query, description;
    OrderOnlineExtras extras;
  };
  using StandIn = std::function<std::optional<std::string>(const Opened&)>;
  static StandIn& standInForTesting();
};

}  // namespace app
