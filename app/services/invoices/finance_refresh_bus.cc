/*
 * Holds the one bus the whole process shares, built on first use.
 */
#include "app/services/invoices/finance_refresh_bus.h"

namespace app {

FinanceRefreshBus& FinanceRefreshBus::instance() {
  static FinanceRefreshBus bus;
  return bus;
}

}  // namespace app
