// A client's contact people on its page: the list, an add dialog and removal after asking.
// Contacts live on the backend only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/widget.h"

namespace app {

class ClientService;

class ClientContactsSection : public ui::StatefulWidget {
 public:
  // `clientId` is the client's backend id; `service` is the app's own when null.
  ClientContactsSection(std::int64_t clientId, bool readOnly, ClientService* service = nullptr,
                        ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::int64_t clientId;
  bool readOnly;
  ClientService* service;
};

// Keys: "client-contacts-add"; per contact "client-contact-" + id and its delete icon
// "client-contact-remove-" + id; the add dialog's fields "client-contact-name", "-role",
// "-phone", "-email" and its "client-contact-save", "client-contact-cancel"; the remove dialog's
// "client-contact-remove-confirm", "client-contact-remove-cancel".

}  // namespace app
