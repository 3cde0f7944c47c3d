// The organization's archived clients, each with a restore button ("/archived-clients").
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class ClientService;

class ArchivedClientsScreen : public ui::StatefulWidget {
 public:
  // `service` is the app's own when null.
  explicit ArchivedClientsScreen(ClientService* service = nullptr, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  ClientService* service;
};

// Keys: per row "archived-client-" + id and its "archived-client-restore-" + id; the bar's
// "archived-clients-refresh"; the load error's "archived-clients-retry"; the restore dialog's
// "archived-client-restore-confirm" and "archived-client-restore-cancel".

}  // namespace app
