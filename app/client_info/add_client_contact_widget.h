// The stand-alone screen "/AddClientContact" that adds one contact to a client given by its
// backend id in the route. Enter in a field brings back the value the route gave for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

class ClientService;

struct AddClientContactArgs {
  std::optional<std::string> clientContactNameTextField;
  std::optional<std::string> clientContactAddressTextField;
  std::optional<std::string> clientContactPhoneNumberTextField;
  std::optional<std::string> clientContactEmailTextField;
  std::optional<std::int64_t> clientContactID;
};

class AddClientContactWidget : public ui::StatefulWidget {
 public:
  // `service` is the app's own when null.
  explicit AddClientContactWidget(AddClientContactArgs args, ClientService* service = nullptr,
                                  ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  AddClientContactArgs args;
  ClientService* service;
};

// Keys: "add-contact-name", "add-contact-address", "add-contact-email", "add-contact-phone",
// "add-contact-submit", "add-contact-back".

}  // namespace app
