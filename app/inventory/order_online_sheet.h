// The sheet that looks a part up online and puts an offer on the purchasing list, and the store
// memberships sheet. Stores cannot
// be reached from the app yet, so for now it names itself, says so and shows what it was given.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class OrderOnlineSheet {
 public:
  // Completes when the sheet closes.
  static base::Future<void> show(ui::BuildContext& context, std::optional<std::string> name,
                                 std::optional<std::string> partNumber, std::string query,
                                 std::string description,
                                 std::optional<std::string> mfgPartNumber = std::nullopt);
};

// The store memberships sheet; memberships cannot be kept yet, so it says so. Completes when the
// sheet closes.
base::Future<void> showStoreMemberships(ui::BuildContext& context);

}  // namespace app
