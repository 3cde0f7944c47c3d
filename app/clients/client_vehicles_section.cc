#include "app/clients/client_vehicles_section.h"

#include "engine/core/navigator.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

base::Future<std::optional<ClientVehiclesRow>> ClientVehiclesSection::showEditor(
    BuildContext& context, std::int64_t, bool, std::optional<ClientVehiclesRow>) {
  co_await showDialog<bool>(context, {.builder = [](BuildContext& dialog) {
                              BuildContext* d = &dialog;
                              return AlertDialog({
                                  .title = Text("Vehicle editor"),
                                  .content = Text(kEditorNotAvailable),
                                  .actions = {TextButton({.key = ValueKey("vehicle-editor-close"),
                                                          .onPressed = [d] { Navigator::pop(*d); },
                                                          .child = Text("Close")})},
                              });
                            }});
  co_return std::nullopt;
}

}  // namespace app
