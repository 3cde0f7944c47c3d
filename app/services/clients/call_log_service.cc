#include "app/services/clients/call_log_service.h"

namespace app {

CallLogService& CallLogService::instance() {
  static auto* service = new CallLogService();
  return *service;
}

base::Future<std::optional<std::int64_t>> CallLogService::logCall(bool, std::optional<std::int64_t>,
                                                                  std::optional<std::string>,
                                                                  std::string, double,
                                                                  LogCallOptions) {
  co_return std::nullopt;
}

base::Future<double> CallLogService::getDefaultHourlyRate() { co_return 0; }

base::Future<std::vector<base::Json>> CallLogService::listLogs() { co_return std::vector<base::Json>{}; }

double CallLogService::callAmount(const base::Json&) { return 0; }

base::Future<std::optional<std::string>> CallLogService::addToInvoice(std::vector<std::int64_t>,
                                                                      std::int64_t) {
  co_return std::nullopt;
}

base::DateTime CallLogService::endedAt(base::DateTime startedAt, double) { return startedAt; }

std::vector<DocumentLineInput> CallLogService::invoiceLines(const std::vector<base::Json>&) {
  return {};
}

}  // namespace app
