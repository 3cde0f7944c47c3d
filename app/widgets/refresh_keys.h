// A page's refreshable content whose refresh keys (F5, Ctrl+R) work without a click first: it takes
// the focus when shown, and takes it back after a reload removed the focused control, while its
// route is the current one.
#pragma once

#include <functional>
#include <memory>

#include "base/future.h"
#include "engine/core/focus.h"
#include "engine/core/widget.h"

namespace app {

struct RefreshKeysProps {
  ui::Key key;
  // The page's own node, kept by its state, so that the focus survives rebuilds.
  std::shared_ptr<ui::FocusNode> focusNode;
  std::function<base::Future<void>()> onRefresh;
  ui::Widget child;
};

ui::Widget RefreshKeys(ui::BuildContext& context, RefreshKeysProps p);

}  // namespace app
