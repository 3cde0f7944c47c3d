/*
 * Turns one payment object of the portal into a row, refusing anything that isn't an object and
 * reading each field through a type-checking reader.
 */
#include "app/services/portal/portal_payment_row.h"

#include "app/services/portal/portal_fields.h"

namespace app {

PortalPaymentRow PortalPaymentRow::fromJson(const base::Json& object) {
  if (!object.is_object()) throw base::JsonTypeError("portal payment must be an object");
  const PortalFields f(object, "portal payment");
  // These two results are dropped; the reads are here so that a wrong type in either still throws.
  f.integer("id");
  f.text("notes");
  PortalPaymentRow row;
  // A payment without an invoice id gets 0, and one without an amount gets a zero Money.
  row.invoiceId = f.integer("invoice_id").value_or(0);
  row.invoiceNumber = f.text("invoice_number");
  row.amount = f.number("amount").value_or(Money());
  row.method = f.text("method");
  row.paymentDate = f.date("payment_date");
  row.createdAt = f.date("created_at");
  return row;
}

}  // namespace app
