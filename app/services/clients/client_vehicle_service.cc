#include "app/services/clients/client_vehicle_service.h"

namespace app {

ClientVehicleService& ClientVehicleService::instance() {
  static ClientVehicleService* service = new ClientVehicleService();
  return *service;
}

base::Future<std::vector<ClientVehiclesRow>> ClientVehicleService::listForClient(
    std::int64_t clientId) {
  auto rows = co_await ClientVehiclesTable().queryRows([clientId](supabase::PostgrestQuery q) {
    return q.eq("client_id", clientId).order("is_primary").order("updated_at");
  });
  std::erase_if(rows, [](const ClientVehiclesRow& row) { return row.isArchived(); });
  co_return rows;
}

}  // namespace app
