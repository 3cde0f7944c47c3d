// The device's own log, live: the entries the logger holds in memory, narrowed to one level if
// wished, with the support actions around them (copy the context or the whole log, share the log
// file, clear it, send a test error through the upload path). A console look of its own, whatever
// the app theme.
#pragma once

#include <memory>

#include "app/admin/desktop_share.h"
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
