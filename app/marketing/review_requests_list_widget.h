// The organization's latest review requests: what went out, what waits for its time, what failed.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class ReviewRequestsListWidget : public ui::StatefulWidget {
 public:
  explicit ReviewRequestsListWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
