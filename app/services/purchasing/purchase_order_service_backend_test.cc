// Purchase order reads against the local backend: the order, its lines highest id first, its
// supplier, and nothing of another organization.
#include "app/services/purchasing/purchase_order_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/testing/organization_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class PurchaseOrderServiceBackendTest : public testing::OrganizationBackendTest {
 protected:
  std::int64_t newSupplier(const std::string& orgId, const std::string& name) {
    return idOf(
        "insert into public.supplier (organization_id, supplier_name, supplier_email, "
        "supplier_zip) values ($1::uuid, $2, 'parts@supplier.test', 2134) returning id",
        {orgId, name});
  }
  std::int64_t newOrder(const std::string& orgId, std::int64_t supplierId,
                        const std::vector<std::string>& lines) {
    const std::int64_t id = idOf(
        "insert into public.purchase_orders (organization_id, po_number, supplier_id) "
        "values ($1::uuid, 'PO-' || floor(random() * 1e9)::bigint, $2::bigint) returning id",
        {orgId, std::to_string(supplierId)});
    for (const auto& description : lines)
      sql("insert into public.purchase_order_items (organization_id, purchase_order_id, "
          "description, quantity, unit_price) values ($1::uuid, $2::bigint, $3, 2, 7.5)",
          {orgId, std::to_string(id), description});
    return id;
  }

  static PurchaseOrderService& service() { return PurchaseOrderService::instance(); }
};

TEST_F(PurchaseOrderServiceBackendTest, TheOrderItsLinesNewestFirstAndItsSupplier) {
  const std::int64_t supplierId = newSupplier(orgId_, "Harbor Parts");
  const std::int64_t id = newOrder(orgId_, supplierId, {"filters", "belts", "hoses"});
  newOrder(orgId_, supplierId, {"of another order"});

  const auto order = wait(service().getPurchaseOrder(id));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->supplierId(), supplierId);
  std::vector<std::string> lines;
  const auto items = wait(service().getItemsForPurchaseOrder(id));
  for (const auto& item : items) {
    lines.push_back(item.description());
    EXPECT_EQ(item.purchaseOrderId(), id);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"hoses", "belts", "filters"}));

  const auto supplier = wait(service().getSupplier(supplierId));
  ASSERT_TRUE(supplier);
  EXPECT_EQ(supplier->supplierName(), "Harbor Parts");
  EXPECT_EQ(supplier->supplierEmail(), "parts@supplier.test");
  EXPECT_EQ(supplier->supplierZip(), 2134);

  EXPECT_EQ(wait(service().getPurchaseOrder(id + 1000000)), std::nullopt);
  EXPECT_TRUE(wait(service().getItemsForPurchaseOrder(id + 1000000)).empty());
  EXPECT_EQ(wait(service().getSupplier(supplierId + 1000000)), std::nullopt);
}

TEST_F(PurchaseOrderServiceBackendTest, AnotherOrganizationsOrderAndSupplierAreNotFound) {
  const std::int64_t supplierId = newSupplier(otherOrgId_, "Hidden Supply");
  const std::int64_t id = newOrder(otherOrgId_, supplierId, {"hidden"});
  EXPECT_EQ(wait(service().getPurchaseOrder(id)), std::nullopt);
  EXPECT_TRUE(wait(service().getItemsForPurchaseOrder(id)).empty());
  EXPECT_EQ(wait(service().getSupplier(supplierId)), std::nullopt);
}

}  // namespace
}  // namespace app
