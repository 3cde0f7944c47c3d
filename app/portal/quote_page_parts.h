// Pieces the quote screens share: the scrolling page of a form, the failed-load view with its
// retry button and the short notice at the bottom of the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/widget.h"

namespace app {

// The children one above the other, `gap` apart, in a column at most maxWidth wide, centred at
// the top of a scroll view.
ui::Widget quoteFormPage(ui::BuildContext& context, double maxWidth,
                         std::vector<ui::Widget> children, double gap = 12);
// The reason a read failed, centred, with a "Retry" button under it.
ui::Widget quoteLoadFailure(const std::string& reason, const std::string& retryKey,
                            std::function<void()> onRetry);
// A message at the bottom of the screen for four seconds.
void showQuoteNotice(ui::BuildContext& context, const std::string& text);

}  // namespace app
