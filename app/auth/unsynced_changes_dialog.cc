#include "app/auth/unsynced_changes_dialog.h"

#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

std::string unsyncedChangesText(std::int64_t count) {
  if (count == 1)
    return "1 change made on this device has not reached the cloud yet. Switching accounts "
           "drops it.";
  return std::to_string(count) +
         " changes made on this device have not reached the cloud yet. Switching accounts drops "
         "them.";
}

base::Future<bool> confirmDroppingUnsyncedChanges(BuildContext& context, std::int64_t count) {
  const auto answer = co_await showDialog<bool>(
      context, {.builder = [count](BuildContext& dialog) {
        BuildContext* d = &dialog;
        return AlertDialog({
            .title = Text("Unsynced changes"),
            .content = Text(unsyncedChangesText(count)),
            .actions = {TextButton({.key = ValueKey("keep-unsynced"),
                                    .onPressed = [d] { Navigator::pop(*d, false); },
                                    .child = Text("Cancel")}),
                        FilledButton({.key = ValueKey("drop-unsynced"),
                                      .onPressed = [d] { Navigator::pop(*d, true); },
                                      .child = Text("Drop and switch")})},
        });
      }});
  co_return answer.value_or(false);
}

}  // namespace app
