// The organization's part naming rules ("/part-naming"): the description template with a live
// preview, the optional part number template and the auto-apply switch.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reaches outside itself. Empty members use the naming service.
struct PartNamingScreenActions {
  std::function<base::Future<base::Json>()> load;
  std::function<base::Future<void>(bool autoApply, std::string descriptionTemplate,
                                   std::string partNumberTemplate)>
      save;
};

class PartNamingScreen : public ui::StatefulWidget {
 public:
  explicit PartNamingScreen(PartNamingScreenActions actions = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), actions(std::move(actions)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  PartNamingScreenActions actions;
};

// Keys: "part-naming-description", "part-naming-number", "part-naming-auto", the chips
// "part-naming-token-" + token name, "part-naming-preview", "part-naming-save" and, after a
// failed read, "part-naming-retry".

}  // namespace app
