// The purchasing desk: the parts to buy this week, the houses' open buy lists and the open
// purchase requests with their approval, conversion and store links.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/supplier.h"
#include "app/services/house_plan/house_purchasing.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// What the desk reads and writes: the app's services by default; a test replaces members.
struct PurchaseRequestDeskServices {
  std::function<base::Future<std::vector<base::Json>>()> listOpen;
  std::function<base::Future<std::vector<SupplierRow>>()> getSuppliers;
  std::function<base::Future<std::vector<HousePurchaseDemandLine>>()> openDemand;
  std::function<base::Future<std::vector<BuyWeekLine>>()> loadBuyWeek;
  std::function<base::Future<HousePurchaseSendResult>(std::string houseId)> sendHouseBuyList;
  std::function<bool()> canManageOrganization;
  std::function<base::Future<std::optional<std::string>>(std::int64_t, std::int64_t)> approve;
  std::function<base::Future<std::optional<std::string>>(std::int64_t)> convertToPurchaseOrder;
  std::function<base::Future<std::string>()> convertGrouped;
  // The online-order sheet for a buy-week line: name, part number, search query and context.
  std::function<base::Future<void>(ui::BuildContext&, std::string name, std::string query,
                                   std::string context)>
      orderOnline;
  std::function<base::Future<void>(ui::BuildContext&)> showStoreMemberships;
  std::function<base::Future<void>(std::string url)> openUrl;

  static PurchaseRequestDeskServices app();
  static PurchaseRequestDeskServices current();
  static void setForTesting(std::optional<PurchaseRequestDeskServices> services);
};

class PurchaseRequestListWidget : public ui::StatefulWidget {
 public:
  explicit PurchaseRequestListWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
