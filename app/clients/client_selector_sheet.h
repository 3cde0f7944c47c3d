// The one client picker: a bottom sheet that searches the clients on this device as the user
// types, works from the keyboard, and lets the user edit a client without choosing it.
#pragma once

#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

enum class ClientPickerEnter { select, quickCreate, addAsNew, ignore };

// What Enter in the search field does.
ClientPickerEnter clientPickerEnterAction(bool hasResults, bool offerCreateFromName,
                                          const std::string& typedText);

class ClientSelectorSheet {
 public:
  // The chosen client as the local database holds it; none when the picker is left without a
  // choice.
  static base::Future<std::optional<GetClientsRow>> show(ui::BuildContext& context);
};

}  // namespace app
