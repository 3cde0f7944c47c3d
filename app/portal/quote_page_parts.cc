/*
 * Builds the widget trees and the notice that the quote screens share, keeping no state of its
 * own: what a call yields follows from its arguments and the context it is given.
 */
#include "app/portal/quote_page_parts.h"

#include "app/wexloom/wexloom_layout.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget quoteFormPage(BuildContext& context, double maxWidth, std::vector<Widget> children,
                     double gap) {
  // Spacers go between children only: three children with a gap of 12 become five entries, while
  // an empty list or a single child gets none.
  std::vector<Widget> spaced;
  for (auto& child : children) {
    if (!spaced.empty()) spaced.push_back(SizedBox({.height = gap}));
    spaced.push_back(std::move(child));
  }
  // The width limit sits outside the scroll view, so Align centres the whole scrolling area;
  // stretch then gives the children the column's full width.
  return Align(
      {.alignment = Alignments::topCenter,
       .child = ConstrainedBox(
           {.constraints = BoxConstraints{.maxWidth = maxWidth},
            .child = SingleChildScrollView(
                {.padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 32)),
                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = std::move(spaced)})})})});
}

Widget quoteLoadFailure(const std::string& reason, const std::string& retryKey,
                        std::function<void()> onRetry) {
  return Center(
      Padding({.padding = EdgeInsets::all(24),
               .child = Column({.mainAxisSize = MainAxisSize::min,
                                .spacing = 12,
                                .children = {Text(reason, {.textAlign = TextAlign::center}),
                                             FilledButton({.key = ValueKey(retryKey),
                                                           .onPressed = std::move(onRetry),
                                                           .child = Text("Retry")})}})}));
}

void showQuoteNotice(BuildContext& context, const std::string& text) {
  // The future is dropped explicitly, so the caller goes on at once instead of waiting for the
  // notice to close.
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
}

}  // namespace app
