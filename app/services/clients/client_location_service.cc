#include "app/services/clients/client_location_service.h"

#include <stdexcept>

namespace app {

ClientLocationService& ClientLocationService::instance() {
  static ClientLocationService* service = new ClientLocationService();
  return *service;
}

base::Future<std::vector<ClientLocationsRow>> ClientLocationService::listForClient(std::int64_t) {
  throw std::runtime_error("not built yet");
  co_return std::vector<ClientLocationsRow>{};
}

base::Future<ClientLocationsRow> ClientLocationService::savePlace(std::int64_t clientId,
                                                                  bool isPrimary,
                                                                  ServicePlace place,
                                                                  std::optional<std::int64_t> id) {
  co_return co_await save(clientId,
                          {.name = place.name, .street = place.street, .unit = place.unit,
                           .city = place.city, .state = place.state, .zip = place.zip,
                           .notes = place.note, .latitude = place.latitude,
                           .longitude = place.longitude},
                          isPrimary, id);
}

base::Future<ClientLocationsRow> ClientLocationService::save(std::int64_t, PlaceFields, bool,
                                                             std::optional<std::int64_t>) {
  throw std::runtime_error("not built yet");
  co_return ClientLocationsRow(base::Json::object());
}

base::Future<void> ClientLocationService::archive(std::int64_t) {
  throw std::runtime_error("not built yet");
  co_return;
}

base::Future<void> ClientLocationService::_clearOtherPrimaries(std::int64_t, std::int64_t) {
  co_return;
}

}  // namespace app
