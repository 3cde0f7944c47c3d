// The shop's buy list for the week ("/make/buy-week"), sent to purchasing as one request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/models/two_product_ops.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// "7", "2.50": whole quantities without decimals, others with two.
std::string buyWeekQuantity(double value);

// The read and the request behind the screen; each empty one reaches the services.
struct MakeBuyWeekSources {
  std::function<base::Future<std::vector<BuyWeekLine>>()> load;
  std::function<base::Future<std::int64_t>(std::vector<BuyWeekLine>)> request;
};

// Keys: "buy-week-loading", "buy-week-retry", "buy-week-line-<i>", "buy-week-send".
class MakeBuyWeekScreen : public ui::StatefulWidget {
 public:
  explicit MakeBuyWeekScreen(MakeBuyWeekSources sources = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), sources(std::move(sources)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  MakeBuyWeekSources sources;
};

}  // namespace app
