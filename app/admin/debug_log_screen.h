// A console of this installation's recent log for support work: it follows the logger's ring as
// entries arrive, can hide all levels but one, and hands the log on (clipboard, file, a test
// error sent upstream). Dark whatever the app theme, like a terminal.
#pragma once

#include <memory>

#include "app/services/sharing/desktop_share.h"
#include "engine/core/widget.h"

namespace app {

class DebugLogScreen : public ui::StatefulWidget {
 public:
  // Without `share` the log file goes to the desktop's save dialog and mail composer.
  explicit DebugLogScreen(ShareFile share = {}, ui::Key key = {});
  ShareFile share;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
