#include "app/services/plan/plan_email_drafts.h"

#include <cstdio>

#include "app/utils/money.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

std::string dateText(const base::DateTime& date) {
  const base::DateTime local = date.toLocal();
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return out;
}

std::string greetingName(const std::optional<std::string>& name) {
  const std::string trimmed = trimText(name.value_or(""));
  return trimmed.empty() ? "there" : trimmed;
}

}  // namespace

std::string planAmountText(double amount) {
  return Money::fromDouble(amount).toString(2);
}

std::string PlanEmailDrafts::estimateSubject(const std::string& number) const {
  return "Quote " + number;
}

std::string PlanEmailDrafts::invoiceSubject(const std::string& number) const {
  return "Invoice " + number;
}

std::string PlanEmailDrafts::estimateBody(const std::optional<std::string>& clientName,
                                          const std::string& number,
                                          const std::optional<std::string>& portalUrl,
                                          const std::string& companyName,
                                          const std::optional<base::DateTime>& validUntil,
                                          double amount) const {
  std::string body = "Hello " + greetingName(clientName) + ",\n\n";
  body += "Quote " + number + " from " + companyName + " is ready. Total: $" + planAmountText(amount) +
          ".\n";
  if (validUntil) body += "Valid until: " + dateText(*validUntil) + ".\n";
  if (portalUrl)
    body += "\nReview and accept:\n" + *portalUrl + "\n";
  else
    body += "\nReply to this email if you need a PDF copy.\n";
  body += "\nThank you,\n" + companyName + "\n";
  return body;
}

std::string PlanEmailDrafts::invoiceBody(const std::optional<std::string>& clientName,
                                         const std::optional<base::DateTime>& dueDate,
                                         const std::string& number,
                                         const std::optional<std::string>& portalUrl,
                                         const std::string& companyName, double amount) const {
  std::string body = "Hello " + greetingName(clientName) + ",\n\n";
  body += "Invoice " + number + " from " + companyName + " is ready. Amount due: $" +
          planAmountText(amount) + ".\n";
  if (dueDate) body += "Due: " + dateText(*dueDate) + ".\n";
  if (portalUrl)
    body += "\nView and pay:\n" + *portalUrl + "\n";
  else
    body += "\nReply to this email if you need a PDF or a payment link.\n";
  body += "\nThank you,\n" + companyName + "\n";
  return body;
}

}  // namespace app
