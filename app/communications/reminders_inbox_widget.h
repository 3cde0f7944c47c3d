// The organization's job reminders, earliest first, with a cancel per scheduled one and the
// button that sends everything that has fallen due.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class RemindersInboxWidget : public ui::StatefulWidget {
 public:
  explicit RemindersInboxWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  static constexpr int kReadLimit = 100;
};

}  // namespace app
