// A client's free-text notes on the client page, to read, select and copy; it does not edit them.
#pragma once

#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

class ClientNotesSection : public ui::StatelessWidget {
 public:
  // `notes` as the client's local row holds them; blank notes take no space.
  explicit ClientNotesSection(std::optional<std::string> notes, ui::Key key = {});

  std::optional<std::string> notes;

  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
