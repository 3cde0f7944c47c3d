// The "Archive client" button of a client's details: checks what still hangs off the client,
// asks accordingly, archives, and closes the client page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

class ClientService;

class ClientArchiveActions : public ui::StatefulWidget {
 public:
  // `service` is the app's own when null.
  ClientArchiveActions(std::int64_t clientId, std::optional<std::string> businessId,
                       ClientService* service = nullptr, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::int64_t clientId;
  std::optional<std::string> businessId;
  ClientService* service;
};

// Keys: the button "client-archive"; the dialogs' confirming buttons "client-archive-confirm",
// their "client-archive-cancel".

}  // namespace app
