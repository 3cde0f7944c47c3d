#include "app/services/change_orders/change_order_service.h"

#include <stdexcept>

namespace app {

ChangeOrderService& ChangeOrderService::instance() {
  static ChangeOrderService service;
  return service;
}

base::Future<std::vector<ChangeOrdersRow>> ChangeOrderService::listForJob(std::int64_t) {
  co_return std::vector<ChangeOrdersRow>{};
}
base::Future<ChangeOrdersRow> ChangeOrderService::create(std::optional<double>, std::string,
                                                         std::int64_t, std::optional<std::string>) {
  throw std::logic_error("not built yet");
}
base::Future<void> ChangeOrderService::submitForApproval(std::int64_t) { co_return; }
base::Future<void> ChangeOrderService::approve(std::int64_t) { co_return; }
base::Future<void> ChangeOrderService::decline(std::int64_t) { co_return; }
base::Future<std::optional<std::string>> ChangeOrderService::addToInvoice(std::int64_t,
                                                                          std::int64_t) {
  co_return std::nullopt;
}

std::string ChangeOrderService::changeNumber(std::int64_t jobId, std::int64_t sequence) {
  std::string seq = std::to_string(sequence);
  if (seq.size() < 3) seq.insert(0, 3 - seq.size(), '0');
  return "CO-" + std::to_string(jobId) + "-" + seq;
}

}  // namespace app
