#pragma once

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/settings.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {

// The invoice's public pay link, GET with "token", opened by the customer's browser without an
// API key: a page when nothing can be paid, else a redirect to a new checkout of the balance.
Response invoicePayLink(const Request& request, Db& db, const Settings& settings);

// A member's call about one of the body's organization's invoices ("invoice_id"): its payment
// facts (see app_private.invoice_payment_facts), or the refusal to answer, also for a void or
// cancelled invoice.
struct MemberInvoice {
  std::string organizationId;
  base::Json facts;
};
std::variant<MemberInvoice, Response> memberInvoice(FunctionCall& call);

}  // namespace backend::functions
