// "Skills & resources": the organization's skills, which skills each active technician holds,
// and the bookable workstations and tools. Pushed as a page from the capacity calendar panel.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

// Where the capacity screens read and write; the app's own context when empty.
using CapacityContext = std::function<base::Future<SyncContext>()>;

class CapacitySetupScreen : public ui::StatefulWidget {
 public:
  explicit CapacitySetupScreen(CapacityContext context = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), context(std::move(context)) {}
  CapacityContext context;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// What the "Hours per day" field gives a new resource: 8 when the text is blank or not a number;
// none for a number outside 0 to 24, which is refused.
std::optional<double> resourceHoursFromText(const std::string& text);
inline constexpr const char* kResourceHoursRange = "Hours per day must be between 0 and 24.";

}  // namespace app
