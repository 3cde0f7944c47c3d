// The product editor's options card: the product's options with their editor, delete, and the
// imports from the linked BOM and from a pasted table. Every change is written at once; the page
// that holds the list then reloads it, never its unsaved form.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/show/show_storefront_service.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// Keys: "options-excel", "options-epicor", "options-from-bom", "options-add",
// "option-row-" + id, "option-delete-" + id; in the editor "option-name", "option-group",
// "option-price", "option-description", "option-default", "option-visible", "option-cancel",
// "option-save"; in the paste dialog "options-paste-text", "options-paste-go".
struct ShowProductOptionsCardProps {
  ui::Key key;
  std::string productId;
  // The product's `assembly_bom_id` as stored; null when it has no BOM.
  base::Json assemblyBomId;
  // The product's options as last read, highest sort order first.
  std::vector<base::Json> options;
  // After every write that went through: the page reads the options again.
  std::function<void()> onChanged;
  ShowStorefrontService* service = nullptr;  // none: the app's
};

class ShowProductOptionsCard : public ui::StatefulWidget {
 public:
  explicit ShowProductOptionsCard(ShowProductOptionsCardProps props);
  ShowProductOptionsCardProps props;
  std::shared_ptr<ui::StateBase> createState() const override;

  static constexpr const char* kPasteSample =
      "group,name,price,description,part number\n"
      "Cab,Crew cab,0,Four full doors,\n"
      "Engine,6.7L,4500,Higher output,\n";
};

}  // namespace app
