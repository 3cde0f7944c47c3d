#include "app/clients/client_locations_section.h"

#include <stdexcept>

namespace app {

base::Future<std::optional<LocationEditorResult>> ClientLocationsSection::showEditor(
    ui::BuildContext&, bool, EditorOptions) {
  throw std::runtime_error("not built yet");
  co_return std::nullopt;
}

}  // namespace app
