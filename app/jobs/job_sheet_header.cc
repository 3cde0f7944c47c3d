/*
 * Builds the title row as one Row whose children are collected in order: the title, then the save
 * button with a small gap when onSave is set, then the close button. The widget is stateless, so
 * the owner passes in a new saving value to switch the button between its label and the spinner.
 * With onSave set the row has four children, without it two.
 */
#include "app/jobs/job_sheet_header.h"

#include <utility>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {
const Color kBrandGreen{0xff4b986c};
}

JobSheetHeader::JobSheetHeader(std::string title, std::function<void()> onClose,
                               std::function<void()> onSave, bool saving, std::string saveLabel,
                               Key key)
    : StatelessWidget(std::move(key)),
      title(std::move(title)),
      onClose(std::move(onClose)),
      onSave(std::move(onSave)),
      saving(saving),
      saveLabel(std::move(saveLabel)) {}

Widget JobSheetHeader::build(BuildContext& context) const {
  const auto& theme = WexloomTheme::of(context);
  // Expanded gives the title the width the buttons leave over, so a long title is cut with an
  // ellipsis instead of pushing them out.
  std::vector<Widget> children{
      Expanded({.child = Text(title, {.key = ValueKey("sheet-title"),
                                      .style = theme.headlineSmall(),
                                      .maxLines = 1,
                                      .overflow = TextOverflow::ellipsis})})};
  if (onSave) {
    auto white = [](const WidgetStates&) -> std::optional<Color> { return Colors::white; };
    // While saving, the button gets an empty callback, which disables it and so blocks a second
    // save. Both color callbacks ignore the widget states, so the disabled button keeps its green
    // background and the white spinner stays readable on it.
    children.push_back(FilledButton({
        .key = ValueKey("sheet-save"),
        .onPressed = saving ? std::function<void()>() : onSave,
        .style = {.backgroundColor = [](const WidgetStates&) -> std::optional<Color> {
                    return kBrandGreen;
                  },
                  .foregroundColor = white,
                  .padding = EdgeInsets::symmetric(14, 6)},
        .child =
            saving ? SizedBox({.width = 18,
                               .height = 18,
                               .child = CircularProgressIndicator({.key = ValueKey("sheet-saving"),
                                                                   .color = Colors::white,
                                                                   .strokeWidth = 2})})
                   : Text(saveLabel),
    }));
    children.push_back(SizedBox({.width = 4}));
  }
  // onClose is passed on whatever saving says, so the sheet can be left during a save.
  children.push_back(IconButton({.key = ValueKey("sheet-close"),
                                 .onPressed = onClose,
                                 .tooltip = "Close",
                                 .child = Icon(Icons::close, {.color = theme.primaryText()})}));
  return Padding({.padding = EdgeInsets::fromLTRB(20, 0, 8, 0),
                  .child = Row({.crossAxisAlignment = CrossAxisAlignment::center,
                                .children = std::move(children)})});
}

}  // namespace app
