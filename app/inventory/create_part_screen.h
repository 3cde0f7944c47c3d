// The create/edit part screen ("/create-part", and the part page "/partNumber"): one form that
// adds a part to the catalog, or shows and edits a stored one, with its description preview,
// photo, document path, possible duplicates and the part's assembly BOM.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

struct CreatePartScreenProps {
  ui::Key key;
  std::optional<std::string> barcode;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  // The local key ("PN-…") of the part to edit; blank: a new part.
  std::optional<std::string> partId;
};

class CreatePartScreen : public ui::StatefulWidget {
 public:
  explicit CreatePartScreen(CreatePartScreenProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  CreatePartScreenProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The part page: the screen for the part of "partIDInfo", nothing around it.
ui::Widget PartNumberWidget(std::optional<std::string> partIDInfo);

// Keys: "create-part-" + barcode, part-number, mfg-part-number, manufacturer, part-type, brand,
// user-description, description, status, location, web-link, file-path, quantity, unit, cost for
// the fields; "create-part-save", "create-part-loading", "create-part-open-link",
// "create-part-find-online", "create-part-photo", "create-part-remove-photo",
// "create-part-browse", "create-part-auto-build", "create-part-sourcing", "create-part-brand-menu",
// "create-part-where-used", "create-part-bom", "create-part-bom-text", "create-part-naming",
// "create-part-duplicates-slot".

}  // namespace app
