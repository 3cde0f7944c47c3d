// The homeowner picker: the organization's clients (the first 80 the backend gives), narrowed as
// the user types, and a new client made on the spot. Writes nothing; the caller stores the pick.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/models/flip_plan.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class HouseHomeownerSheet : public ui::StatefulWidget {
 public:
  explicit HouseHomeownerSheet(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  // The chosen client; none when the sheet is dismissed.
  static base::Future<std::optional<HouseClientRef>> show(ui::BuildContext& context);
  // A client just saved on this device, as the picker returns it.
  static HouseClientRef fromClientRow(const GetClientsRow& row);
};

// The clients whose name, client id or address line holds the query (trimmed, case aside), in
// their order; all of them for an empty query.
std::vector<HouseClientRef> houseHomeownerMatches(const std::vector<HouseClientRef>& clients,
                                                  const std::string& query);

// How many clients the picker lists at most.
inline constexpr std::size_t kHouseHomeownerLimit = 80;

// Keys: "homeowner-search", "homeowner-loading", "homeowner-cap", "homeowner-add",
// "homeowner-none", per client id C "homeowner-C".

}  // namespace app
