// The home screen's card of the running job timer: running or paused, the job, the time so far
// (ticking each second while it runs) and a button that pauses or resumes in place.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/widget.h"

namespace app {

class HomeTimerCard : public ui::StatefulWidget {
 public:
  // onTap: the card itself was tapped (the home screen opens the timed job).
  explicit HomeTimerCard(std::function<void()> onTap, ui::Key key = {})
      : StatefulWidget(std::move(key)), onTap(std::move(onTap)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  std::function<void()> onTap;
};

}  // namespace app
