#include "app/services/clients/client_vehicle_service.h"

#include <stdexcept>

namespace app {

ClientVehicleService& ClientVehicleService::instance() {
  static ClientVehicleService* service = new ClientVehicleService();
  return *service;
}

base::Future<std::vector<ClientVehiclesRow>> ClientVehicleService::listForClient(std::int64_t) {
  throw std::runtime_error("not built yet");
  co_return std::vector<ClientVehiclesRow>{};
}

}  // namespace app
