// The clients tab ("/ClientList"): every active client on this device, searched as the user types,
// with a way to add one, open one or get directions to one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_model.h"
#include "base/future.h"
#include "engine/core/focus.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"
#include "engine/router/location.h"

namespace app {

class ClientListWidget;

// The address the directions open: street and unit, then "city, state zip"; blank parts, parts
// reading "null" and a unit reading "unit" count as empty. Empty when nothing is left.
std::string clientListAddress(const OptText& street, const OptText& unit, const OptText& city,
                              const OptText& state, const OptText& zip);
std::string clientListAddress(const GetClientsRow& row);

// The query of the client page's route for a row; a key without a value is left out.
ui::QueryParams clientInfoQuery(const GetClientsRow& row);

// What the screen reaches outside itself. Empty members use the app's own.
struct ClientListServices {
  // The local clients matching a search (all active ones for an empty text).
  std::function<base::Future<std::vector<GetClientsRow>>(std::string search)> loadClients;
  // The client push and pull when online.
  std::function<base::Future<void>()> syncClients;
  // The add-client sheet; the saved client, or nothing when it was closed.
  std::function<base::Future<std::optional<GetClientsRow>>(ui::BuildContext&)> openCreateSheet;
  // Opens directions to a non-empty address, labelled with the client's name.
  std::function<void(ui::BuildContext&, std::string address, std::string label)> openDirections;
  std::function<bool()> canEditClients;

  static ClientListServices& overrides();
};

class ClientListModel : public WexloomModel<ClientListWidget> {
 public:
  void initState(ui::BuildContext& context) override;
  void dispose() override;

  // Pushes and pulls clients when the app is online, then tells every app-state listener.
  base::Future<void> refreshClients();

  std::shared_ptr<ui::TextEditingController> clientSearchTFTextController;
  std::shared_ptr<ui::FocusNode> textFieldFocusNode;
};

class ClientListWidget : public ui::StatefulWidget {
 public:
  explicit ClientListWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: the search field "client-list-search" and its clear icon "client-list-search-clear"; the
// list "clients-" + reload count; per row "client-row-" + client_id, its chevron
// "client-open-" + client_id and directions "client-directions-" + client_id; the add button
// "client-list-add" and the empty list's action "client-list-empty-add".

}  // namespace app
