// E-mails an invoice's PDF to the invoice's client. The mail service is out of reach, so the
// message is recorded in the outbox. The recipient is the client's own address as stored, never
// one the caller names, so the function cannot mail anyone else; the invoice must be one of the
// caller's organization, and the caller one who may edit invoices.
#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/mail_stand_in.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

base::Json headerField(const base::Json& value) {
  return value.is_string() ? base::Json(headerText(value.get<std::string>())) : value;
}

// The organization's own address, when it is one the mail service would take.
base::Json replyTo(const base::Json& value) {
  return value.is_string() && deliverableAddress(value.get<std::string>()) ? value : base::Json();
}

Response sendInvoiceEmail(FunctionCall& call) {
  auto checked = callerOrganization(call, {}, "Not a member of this organization.");
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string org = std::get<std::string>(checked);
  const auto invoiceIt = call.body.find("invoice_id");
  if (invoiceIt == call.body.end() || !invoiceIt->is_number_integer())
    return refused(400, "invoice_id is required");
  const std::string subject = textField(call.body, "subject");
  const std::string text = textField(call.body, "body");
  const std::string pdf = textField(call.body, "pdf_base64");
  if (subject.empty() || text.empty() || pdf.empty())
    return refused(400, "subject, body and pdf_base64 are required");

  // Read as the caller, so row security and the organization agree.
  base::Json invoice;
  bool mayEdit = false;
  inTransaction(call.db, &call.caller, [&] {
    mayEdit = queryJson(call.db,
                        "select to_json(public.area_access_level($1::uuid, 'financeInvoices') "
                        "= 'edit')",
                        {org}) == true;
    if (!mayEdit) return;
    invoice = queryJson(
        call.db,
        "select json_build_object('invoice_number', i.invoice_number, 'client_id', i.client_id, "
        "'email', btrim(c.email), 'reply_to', o.company_email, 'from_name', o.name) "
        "from public.invoices i join public.organizations o on o.id = i.organization_id "
        "left join public.clients c on c.id = i.client_id and c.organization_id = "
        "i.organization_id where i.id = $1::bigint and i.organization_id = $2::uuid",
        {std::to_string(invoiceIt->get<long long>()), org});
  });
  if (!mayEdit) return refused(403, "Sending invoice e-mail requires edit access to Invoices.");
  if (!invoice.is_object()) return refused(404, "Invoice not found.");
  const std::string to = invoice["email"].is_string() ? invoice["email"].get<std::string>() : "";
  if (to.empty()) return refusedWithSentence("The client has no e-mail address.");
  // The mail service refuses an address it cannot deliver to; so does its stand-in.
  if (!deliverableAddress(to))
    return refusedWithSentence("The client's e-mail address is not valid.");

  std::string fileName = headerText(textField(call.body, "file_name"));
  if (fileName.empty()) fileName = "invoice.pdf";
  const long long id = call.recordInOutbox({{"organization_id", org},
                                            {"invoice_id", *invoiceIt},
                                            {"client_id", invoice["client_id"]},
                                            {"to", to},
                                            {"from_name", headerField(invoice["from_name"])},
                                            {"reply_to", replyTo(invoice["reply_to"])},
                                            {"subject", headerText(subject)},
                                            {"body", text},
                                            {"attachment_name", fileName},
                                            {"attachment_base64", pdf}});
  return Response::json(200, {{"status", "queued"}, {"message_id", id}});
}

const FunctionRegistration sendInvoiceEmailRegistration("send-invoice-email", &sendInvoiceEmail);

}  // namespace
}  // namespace backend::functions
