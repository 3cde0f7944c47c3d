// The day's cycle count of one storage location: pick the location, make today's list, confirm
// each part ("Matches") or enter the real quantity ("Fix qty"); managers also name the location's
// custodian and add more parts once the list is done.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "engine/core/widget.h"
#include "engine/widgets/number_field.h"

namespace app {

class CycleCountScreen : public ui::StatefulWidget {
 public:
  explicit CycleCountScreen(std::optional<std::int64_t> sessionId = std::nullopt,
                            ui::Key key = {})
      : ui::StatefulWidget(std::move(key)), sessionId(sessionId) {}
  std::optional<std::int64_t> sessionId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// A line's part: "number — description", either alone, else "Part #" and the part id.
std::string cycleCountPartLabel(const base::Json& line);
// What a counted line says of its count: "Verified at 5", "Was 5 → 3 (write-off 2.0)".
std::string cycleCountDoneSubtitle(const base::Json& line);
// What "Fix qty" takes: a physical count of 0 or more, never blank; anything else is refused under
// the field with "Enter a valid quantity.", the dialog staying open.
ui::NumberRules countedQuantityRules();
// The count typed into "Fix qty" when the rules take it, else none.
std::optional<double> parseCountedQuantity(const std::string& text);

}  // namespace app
