// The one client picker: a bottom sheet that searches the clients on this device as the user
// types, works from the keyboard, and lets the user edit a client without choosing it.
#pragma once

#include <functional>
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

// What the picker creates and edits clients with, process-wide; an empty member uses the app's own
// (the quick client service and the create-client sheet). Tests fill members and clear them after.
struct ClientSelectorServices {
  // The new client's row; a refusal of the service has a message fit to show as it is.
  std::function<base::Future<GetClientsRow>(std::string typedName)> quickCreate;
  // Creates (no existing client, maybe a name typed) or edits; none when nothing was saved.
  std::function<base::Future<std::optional<GetClientsRow>>(
      ui::BuildContext& context, std::optional<std::string> prefillName,
      std::optional<GetClientRow> existingClient)>
      openClientSheet;
  static ClientSelectorServices& overrides();
};

class ClientSelectorSheet {
 public:
  // The chosen client as the local database holds it; none when the picker is left without a
  // choice.
  static base::Future<std::optional<GetClientsRow>> show(ui::BuildContext& context);
};

}  // namespace app
