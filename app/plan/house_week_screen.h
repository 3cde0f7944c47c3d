// "/plan/week": every house phase that touches this Monday-to-Sunday week, with a plain-text
// summary to copy into a message. Only reads; a tapped phase opens its house.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/models/flip_plan.h"
#include "engine/core/widget.h"

namespace app {

class HouseWeekScreen : public ui::StatefulWidget {
 public:
  explicit HouseWeekScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

// "Mar 3 – Mar 9": the week's Monday and Sunday.
std::string houseWeekHeading(const HouseDay& weekStart);
// The house name, then " · " and the phase's dates when it has a start, then " · Blocked" when
// the reason is not blank.
std::string houseWeekSubtitle(const std::string& houseName, const std::optional<HouseDay>& start,
                              const std::optional<HouseDay>& end,
                              const std::optional<std::string>& blockedReason);

// Keys: "house-week-loading", "house-week-error" with "house-week-retry", "house-week-empty",
// "house-week-heading", "house-week-copy", per item index I "house-week-item-I".

}  // namespace app
