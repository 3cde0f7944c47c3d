#include "app/clients/client_multi_picker.h"

#include <stdexcept>

namespace app {

ClientMultiPickerServices& ClientMultiPickerServices::overrides() {
  static ClientMultiPickerServices services;
  return services;
}

base::Future<std::vector<ClientsRow>> loadClientsForMultiPicker(std::string) {
  co_return std::vector<ClientsRow>{};
}

base::Future<std::optional<std::vector<std::int64_t>>> showClientMultiPicker(
    ui::BuildContext&, std::vector<std::int64_t>) {
  co_return std::nullopt;
}

}  // namespace app
