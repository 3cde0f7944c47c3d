/*
 * Shows a modal text field filled with a sample and hands its text to the caller as a future. The
 * two buttons only pop true or false; the text itself travels through a controller shared by the
 * field and the waiting coroutine.
 */
#include "app/show/show_paste_dialog.h"

#include <utility>

#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

base::Future<std::optional<std::string>> showPasteDialog(BuildContext& context,
                                                         ShowPasteDialogOptions o) {
  // Created outside the builder, so a rebuild keeps what was typed and the text can still be read
  // once the dialog has closed.
  auto text = TextEditingController::create(o.sample);
  const auto confirmed = co_await showDialog<bool>(
      context, {.builder = [text, o](BuildContext& dialog) -> Widget {
        BuildContext* ctx = &dialog;
        return AlertDialog(
            {.title = Text(o.title),
             .content = TextField({.key = ValueKey(o.fieldKey),
                                   .controller = text,
                                   .decoration = {.helperText = o.helperText},
                                   .maxLines = o.lines}),
             .actions = {TextButton({.onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                     .child = Text("Cancel")}),
                         FilledButton({.key = ValueKey(o.importKey),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                       .child = Text("Import")})},
             .width = kShowDialogWidth});
      }});
  // Closing without a button leaves no value, which counts as a cancel. An empty field after
  // "Import" still returns an empty string.
  if (!confirmed.value_or(false)) co_return std::nullopt;
  co_return text->text();
}

}  // namespace app
