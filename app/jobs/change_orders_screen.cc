#include "app/jobs/change_orders_screen.h"

#include <utility>

#include "app/services/change_orders/change_order_service.h"
#include "engine/widgets/basic.h"

namespace app {
namespace {

using namespace ui;

class ChangeOrdersScreenState : public State<ChangeOrdersScreen> {
 public:
  Widget build(BuildContext&) override { return SizedBox({}); }
};

}  // namespace

ChangeOrdersScreen::ChangeOrdersScreen(std::int64_t jobId, std::optional<std::int64_t> clientId,
                                       ChangeOrderService* service,
                                       std::function<bool()> canApprove, ui::Key key)
    : StatefulWidget(std::move(key)),
      jobId(jobId),
      clientId(clientId),
      service(service),
      canApprove(std::move(canApprove)) {}

std::shared_ptr<ui::StateBase> ChangeOrdersScreen::createState() const {
  return std::make_shared<ChangeOrdersScreenState>();
}

}  // namespace app
