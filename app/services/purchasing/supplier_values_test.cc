// The supplier form's typed fields as the values a supplier is saved with.
#include <gtest/gtest.h>

#include "app/services/purchasing/supplier_service.h"

namespace app {
namespace {

TEST(SupplierValuesTest, TypedFieldsBecomeStoredValues) {
  struct Case {
    SupplierFormText form;
    SupplierValues values;
  };
  const Case cases[] = {
      {{.name = "  acme   tool supply ", .state = "tx", .zip = "02134"},
       {.name = "Acme Tool Supply", .state = "TX", .zip = "02134"}},
      {{.name = "ACME supply", .city = "new  york", .zip = " 12345-6789 "},
       {.name = "ACME Supply", .city = "New York", .zip = "12345-6789"}},
      // Blank optional fields are stored as null, never as empty text.
      {{.name = "Bolt Co",
        .street = "  ",
        .unit = " ",
        .city = "",
        .state = " ",
        .zip = "  ",
        .phone = "",
        .email = " ",
        .notes = "\t"},
       {.name = "Bolt Co"}},
      // What is kept as typed is only trimmed.
      {{.name = "o'brien \"best\" parts 🔩",
        .street = "12 main st",
        .unit = " suite B ",
        .phone = " (555) 010-2000 ",
        .email = " Sales@Bolt.TEST ",
        .notes = " call first "},
       {.name = "O'brien \"best\" Parts 🔩",
        .street = "12 Main St",
        .unit = "suite B",
        .phone = "(555) 010-2000",
        .email = "Sales@Bolt.TEST",
        .notes = "call first"}},
  };
  for (const auto& c : cases) {
    const SupplierValues got = supplierValuesFromForm(c.form);
    EXPECT_EQ(got.name, c.values.name) << c.form.name;
    EXPECT_EQ(got, c.values) << c.form.name;
  }
}

}  // namespace
}  // namespace app
