// The app-wide notice that money figures changed (an invoice made or edited, a payment, a
// write-off): the finance views and the dashboard reload on it.
#pragma once

#include "base/change_notifier.h"

namespace app {

class FinanceRefreshBus : public base::ChangeNotifier {
 public:
  static FinanceRefreshBus& instance();
};

}  // namespace app
