/*
 * Draws a client's notes as a bordered card with a title, a copy button and selectable text, or as
 * an empty box when there is nothing to show. The stored text is trimmed once per build, and that
 * one string feeds both the display and the clipboard, so what is copied matches what is read.
 * Copying also brings up a one-second confirmation through the nearest scaffold messenger, so the
 * widget needs one above it.
 */
#include "app/widgets/client_notes_section.h"

#include <chrono>
#include <limits>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/clipboard.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {
const IconData kNotesIcon{0xe26c};
}

// The parameter shares the field's name: inside the parentheses `notes` is the parameter, which is
// moved into the field.
ClientNotesSection::ClientNotesSection(std::optional<std::string> notes, Key key)
    : StatelessWidget(std::move(key)), notes(std::move(notes)) {}

Widget ClientNotesSection::build(BuildContext& context) const {
  // Comes before any other work, and covers the text "NULL" as well as missing and white-space
  // notes.
  if (isBlankDisplayValue(notes)) return SizedBox({});
  const auto& theme = WexloomTheme::of(context);
  const auto& l10n = AppLocalizations::of(context);
  const std::string text = trimmedText(notes);
  const Color accent = theme.primary();
  BuildContext* ctx = &context;
  // Holds its own copy of the text, since the local one is gone by the time of a press. The
  // messenger and the wording are looked up at the press, through the widget's context.
  auto copy = [ctx, text] {
    base::unawaited(Clipboard::setText(text));
    base::unawaited(ScaffoldMessenger::of(*ctx).showSnackBar(
        SnackBar({.content = Text(AppLocalizations::of(*ctx).notesCopied()),
                  .duration = std::chrono::seconds(1)})));
  };
  // The right padding is 6 so the copy button can sit near the edge; the text adds 8 of its own,
  // which makes 14 and matches the left side. The infinite width makes the card fill the width its
  // parent allows.
  return Container({
      .key = ValueKey("client-notes"),
      .padding = EdgeInsets::fromLTRB(14, 8, 6, 14),
      .decoration = BoxDecoration{.border = Border::all({theme.alternate()}),
                                  .borderRadius = BorderRadius::circular(12)},
      .width = std::numeric_limits<double>::infinity(),
      .child = Column({
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .mainAxisSize = MainAxisSize::min,
          .children =
              {Row({.children = {Icon(kNotesIcon, {.size = 18, .color = accent}),
                                 SizedBox({.width = 8}),
                                 Expanded({.child = Text(l10n.notes(),
                                                         {.style = theme.titleSmall().merge(
                                                              {.color = accent, .fontWeight = 700})})}),
                                 IconButton({.key = ValueKey("client-notes-copy"),
                                             .onPressed = copy,
                                             .child = Icon(Icons::content_copy, {.size = 16})})}}),
               Padding({.padding = EdgeInsets::fromLTRB(0, 0, 8, 0),
                        .child = SelectableText(text, {.key = ValueKey("client-notes-text"),
                                                       .style = theme.bodyMedium()})})},
      }),
  });
}

}  // namespace app
