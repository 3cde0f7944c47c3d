#include "app/client_info/create_client/quick_client_service.h"

namespace app {

std::optional<QuickClientName> QuickClientName::parse(const std::string&) { return std::nullopt; }
QuickClientService& QuickClientService::instance() {
  static QuickClientService service;
  return service;
}
base::Future<GetClientsRow> QuickClientService::createFromTypedName(const std::string& text) {
  return createFromTypedName(ClientSheetContext::current(), text);
}
base::Future<GetClientsRow> QuickClientService::createFromTypedName(const ClientSheetContext&,
                                                                    const std::string&) {
  throw QuickClientError(kNoName);
  co_return GetClientsRow(sqlite::Row{});
}

}  // namespace app
