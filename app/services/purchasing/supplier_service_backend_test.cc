// The supplier directory against the local backend.
#include "app/services/purchasing/supplier_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/purchasing/purchase_order_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using supabase::testing::wait;

// Drives the service through its singleton and checks the outcome with direct SQL. names() sees
// what getSuppliers returns, while count() reads the table itself, so a row the service fails to
// report would still be counted.
class SupplierServiceBackendTest : public testing::OwnerBackendTest {
 protected:
  SupplierServiceBackendTest() : OwnerBackendTest({.tag = "suppliers", .organization = "Buyers"}) {}

  static SupplierService& service() { return SupplierService::instance(); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    const std::vector<SupplierRow> rows = wait(service().getSuppliers());
    // A null name becomes a visible marker, which lets a test check where an unnamed supplier
    // lands in the list.
    for (const auto& row : rows) out.push_back(row.supplierName().value_or("(none)"));
    return out;
  }
  std::string count() {
    return value("select count(*)::text from public.supplier where organization_id = $1::uuid",
                 {org_});
  }
};

// Follows one supplier through create, read and update, comparing the columns in the table with
// what was typed. Fields left out of the form are empty strings there and have to arrive as null.
TEST_F(SupplierServiceBackendTest, ValuesAreStoredAsPreparedAndClearedFieldsBecomeNull) {
  const SupplierRow made =
      wait(service().createSupplier(supplierValuesFromForm({.name = "  acme   tool supply ",
                                                            .street = "9 dock rd",
                                                            .state = "tx",
                                                            .zip = "02134",
                                                            .email = " sales@acme.test "})));
  const auto stored =
      sql("select supplier_name, supplier_street, supplier_state, supplier_zip, supplier_email, "
          "supplier_unit, organization_id::text as org, user_id::text as uid, supplier_id "
          "from public.supplier where id = $1",
          {std::to_string(made.id())});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["supplier_name"], "Acme Tool Supply");
  EXPECT_EQ(stored[0]["supplier_street"], "9 Dock Rd");
  // A state typed as "tx" is stored as "TX", not as the "Tx" that plain title-casing would give.
  EXPECT_EQ(stored[0]["supplier_state"], "TX");
  EXPECT_EQ(stored[0]["supplier_zip"], "02134");
  EXPECT_EQ(stored[0]["supplier_email"], "sales@acme.test");
  EXPECT_TRUE(stored[0]["supplier_unit"].is_null());
  EXPECT_EQ(stored[0]["org"], org_);
  EXPECT_EQ(stored[0]["uid"], ownerId_);
  EXPECT_FALSE(stored[0]["supplier_id"].is_null());

  const auto read = wait(service().getSupplier(made.id()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->supplierZip(), "02134");

  // Clearing the street clears its column; a postal code with a suffix is kept whole.
  wait(service().updateSupplier(
      made.id(),
      supplierValuesFromForm({.name = "Acme Tool Supply", .state = "TX", .zip = "12345-6789"})));
  // The update sends all nine columns, so the street and email missing from the second form are
  // set to null instead of keeping their earlier values.
  const auto updated =
      sql("select supplier_street, supplier_zip, supplier_email from public.supplier where id = $1",
          {std::to_string(made.id())});
  EXPECT_TRUE(updated[0]["supplier_street"].is_null());
  EXPECT_TRUE(updated[0]["supplier_email"].is_null());
  EXPECT_EQ(updated[0]["supplier_zip"], "12345-6789");

  // Quotes and emoji come back as typed.
  const SupplierRow quoted =
      wait(service().createSupplier({.name = "O'Hara \"Best\" Parts 🔩", .notes = "it's 50% off"}));
  // Fetched with a separate request, so the comparison is with the stored row and not with the one
  // the insert returned.
  const auto back = wait(service().getSupplier(quoted.id()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->supplierName(), "O'Hara \"Best\" Parts 🔩");
  EXPECT_EQ(back->supplierNotes(), "it's 50% off");
}

// An update that matches no row is not an error to the database by itself; updateSupplier has to
// notice the empty result and throw. Reading the same id gives nullopt instead of an exception.
TEST_F(SupplierServiceBackendTest, AnUnknownSupplierIsNotFoundAndNothingIsWritten) {
  const SupplierRow made = wait(service().createSupplier({.name = "Harbor Parts"}));
  const std::int64_t missing = made.id() + 1000000;
  try {
    wait(service().updateSupplier(missing, {.name = "Typed Name"}));
    ADD_FAILURE() << "an update of no row succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), SupplierService::kNotFound);
  }
  EXPECT_EQ(wait(service().getSupplier(missing)), std::nullopt);
  // Still only Harbor Parts: the failed update has not created a row under the missing id.
  EXPECT_EQ(count(), "1");

  // Another organization's supplier is as unknown as a missing one.
  const std::string other =
      value("insert into public.organizations (name) values ('Elsewhere') returning id::text");
  const std::string hidden = value(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, "
      "'Hidden') returning id::text",
      {other});
  EXPECT_EQ(wait(service().getSupplier(std::stoll(hidden))), std::nullopt);
  EXPECT_THROW(wait(service().updateSupplier(std::stoll(hidden), {.name = "Taken"})),
               std::runtime_error);
  // Read with SQL because the service cannot see this row. The name shows that the refused update
  // changed nothing.
  EXPECT_EQ(value("select supplier_name from public.supplier where id = $1", {hidden}), "Hidden");
}

// Covers the order and the organization filter together. The three named suppliers are created out
// of order, so insertion order cannot pass for the expected one.
TEST_F(SupplierServiceBackendTest, ListedZToAUnnamedLastAndOnlyTheCurrentOrganizations) {
  for (const char* name : {"Alpha", "Zenith", "Midway"})
    wait(service().createSupplier({.name = name}));
  // Inserted with SQL because createSupplier sends a name with each row, and this case needs a
  // null one.
  sql("insert into public.supplier (organization_id) values ($1::uuid)", {org_});
  const std::string other =
      value("insert into public.organizations (name) values ('Elsewhere') returning id::text");
  // "Zzz" sorts ahead of "Zenith" in descending order, so it would head the list if the
  // organization filter let it through.
  sql("insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Zzz')",
      {other});
  EXPECT_EQ(names(), (std::vector<std::string>{"Zenith", "Midway", "Alpha", "(none)"}));

  // Without an organization nothing is listed rather than everything the caller may see.
  AuthService::instance().setOrganizationContext(std::nullopt);
  // The organization still has four suppliers at this point, so the empty list comes from the
  // missing context and not from an empty table.
  EXPECT_TRUE(names().empty());
}

TEST_F(SupplierServiceBackendTest, ARefusedInsertIsNotRetriedWithoutTheOrganization) {
  // The current organization is one the user is not a member of: the policy refuses the row, and
  // that refusal, not a second attempt without organization_id, reaches the caller.
  const std::string foreign =
      value("insert into public.organizations (name) values ('Not Mine') returning id::text");
  // This changes only what the client believes. The role given here adds no membership on the
  // backend, so the policy still decides.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = foreign, .role = "owner"});
  try {
    wait(service().createSupplier({.name = "Stray Supply"}));
    ADD_FAILURE() << "a refused supplier was stored";
  } catch (const supabase::PostgrestException& e) {
    // 42501 is PostgreSQL's insufficient-privilege code. It differs from PGRST204, the one code
    // that createSupplier retries, so the exception passes through unchanged.
    EXPECT_EQ(e.code(), "42501") << e.message();
  }
  // Counted by name over the whole table. A retry without the organization would leave a row with
  // a null organization_id, which count() would miss.
  EXPECT_EQ(value("select count(*)::text from public.supplier where supplier_name = "
                  "'Stray Supply'"),
            "0");
}

// Suppliers and purchase orders have to stop at the same point with the same message when the
// refresh finds no organization either.
TEST_F(SupplierServiceBackendTest, WithoutAnOrganizationEvenAfterARefreshNothingIsWritten) {
  signUp("lonely");
  // The new account is handed to AuthService and the old context cleared, so the previous user's
  // organization cannot be used and the refresh path is taken.
  AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
  AuthService::instance().setOrganizationContext(std::nullopt);
  // The unary plus turns each captureless lambda into a plain function pointer. Without it the two
  // lambdas would have different types and could not share one initializer list.
  for (auto attempt :
       {+[] { wait(SupplierService::instance().createSupplier({.name = "Nobody's"})); },
        +[] {
          wait(PurchaseOrderService::instance().createPurchaseOrder(
              {{.description = "x", .quantity = 1, .unitPrice = 1}}, std::nullopt, std::nullopt));
        }}) {
    try {
      attempt();
      ADD_FAILURE() << "written without an organization";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), SupplierService::kNoOrganization);
    }
  }
  // The doubled quote is SQL's way of writing the apostrophe in "Nobody's". The count covers the
  // whole table, so a row without an organization would show up too.
  EXPECT_EQ(value("select count(*)::text from public.supplier where supplier_name = 'Nobody''s'"),
            "0");
}

TEST_F(SupplierServiceBackendTest, DeletingASupplierKeepsTheOrdersThatNameIt) {
  const SupplierRow made = wait(service().createSupplier({.name = "Gone Supply"}));
  const std::string po = value(
      "insert into public.purchase_orders (organization_id, po_number, supplier_id) values "
      "($1::uuid, 'PO-1', $2) returning id::text",
      {org_, std::to_string(made.id())});
  wait(service().deleteSupplier(made.id()));
  EXPECT_EQ(count(), "0");
  // The order keeps the number of the deleted supplier: deleting neither removes the order nor
  // sets its supplier_id to null. Code that reads orders must therefore expect an id with no
  // supplier row behind it.
  EXPECT_EQ(value("select supplier_id::text from public.purchase_orders where id = $1", {po}),
            std::to_string(made.id()));
}

}  // namespace
}  // namespace app
