#include "app/wexloom/modal_sheet_safe_area.h"

#include "app/wexloom/wexloom_layout.h"
#include "engine/core/media_query.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"

namespace app {

ui::Widget ModalSheetSafeArea::build(ui::BuildContext& context) const {
  double height = ui::MediaQuery::sizeOf(context).height * props.heightFactor;
  // A sheet spans the width it is given, whatever its content asks for. Its height is the
  // content's (or the fixed share): a frame that filled the window would put the sheet's drag
  // handle at the window's top and take the taps meant for the barrier above the card.
  ui::Widget box =
      props.fixedHeight
          ? ui::SizedBox({.width = ui::kUnbounded, .height = height, .child = props.child})
          : ui::SizedBox({.width = ui::kUnbounded,
                          .child = ui::ConstrainedBox(
                              {.constraints = {.maxHeight = height}, .child = props.child})});
  return ui::Padding({
      .padding = ui::EdgeInsets::fromLTRB(0, 0, 0, modalBottomInset(context)),
      .child = std::move(box),
  });
}

ui::Widget makeModalSheetSafeArea(ModalSheetSafeAreaProps props) {
  return ui::make<ModalSheetSafeArea>(std::move(props));
}

ui::Widget sheetPanel(ui::Color background, std::vector<ui::Widget> rows, double spacing) {
  return ui::Container({
      .padding = ui::EdgeInsets::fromLTRB(20, 16, 20, 20),
      .decoration =
          ui::BoxDecoration{.color = background,
                            .borderRadius = ui::BorderRadius{.topLeft = 20, .topRight = 20}},
      .child = ui::SingleChildScrollView(
          {.child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                .mainAxisSize = ui::MainAxisSize::min,
                                .spacing = spacing,
                                .children = std::move(rows)})}),
  });
}

ui::Widget fixedSheetPanel(ui::Key key, ui::Color background, std::vector<ui::Widget> rows,
                           double spacing) {
  return ui::Container({
      .key = std::move(key),
      .padding = ui::EdgeInsets::fromLTRB(20, 16, 20, 20),
      .decoration =
          ui::BoxDecoration{.color = background,
                            .borderRadius = ui::BorderRadius{.topLeft = 20, .topRight = 20}},
      .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                           .spacing = spacing,
                           .children = std::move(rows)}),
  });
}

}  // namespace app
