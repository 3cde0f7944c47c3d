// "/plan/buy-week": the store run. Every open buy item of every house, merged by title into one
// list to tick off while shopping or to hand to purchasing as one request.
#pragma once

#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

class PlanBuyWeekScreen : public ui::StatefulWidget {
 public:
  explicit PlanBuyWeekScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

// "16", "2.50": a whole quantity without decimals, otherwise with two.
std::string buyWeekQuantityText(double quantity);

// Keys: "buy-week-loading", "buy-week-error" with "buy-week-retry", "buy-week-empty",
// "buy-week-summary", "buy-week-send", per merged line index I "buy-week-line-I" with
// "-subtitle" and "-bought", per item id N "buy-week-item-N" with "-bought".

}  // namespace app
