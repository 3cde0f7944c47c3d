#include "app/client_info/create_client/client_sheet_save.h"

#include <stdexcept>

namespace app {

ClientSheetContext ClientSheetContext::current() { return {}; }
base::Future<std::string> uploadClientPhoto(const ClientSheetContext&, const std::string&,
                                            const images::EncodedImage&) {
  throw std::runtime_error("not available yet");
  co_return "";
}
base::Future<std::optional<GetClientsRow>> saveClientSheet(const ClientSheetContext&,
                                                           ClientSaveRequest, ClientSaveHooks) {
  co_return std::nullopt;
}
base::Future<std::optional<bool>> loadClientAllowsMarketing(const ClientSheetContext&,
                                                            std::int64_t) {
  co_return std::nullopt;
}
std::string newClientBusinessId() { return "cli_000000000000"; }

}  // namespace app
