/*
 * Writes the subjects and plain-text bodies of the plan e-mails, and reads numbers back out of a
 * pasted quote. The body methods append to one string in reading order, leave out lines whose
 * value is missing and close with the company name. planDateText and planAmountText give them one
 * format for dates and money. parsePastedQuote works in the other direction, trying two patterns
 * in turn.
 */
#include "app/services/plan/plan_email_drafts.h"

#include <cstdio>

#include "app/utils/ecma_regex.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

// A missing or blank name gives "there", so the mail opens with "Hello there,".
std::string greetingName(const std::optional<std::string>& name) {
  const std::string trimmed = trimText(name.value_or(""));
  return trimmed.empty() ? "there" : trimmed;
}

constexpr const char* kBullet = "  \xE2\x80\xA2 ";

// The heading is written even when the list is empty.
void bulletLines(std::string& body, const std::vector<std::string>& lines) {
  body += "Lines:\n";
  for (const std::string& line : lines) body += kBullet + line + "\n";
}

// A number of plain digits, or one grouped by commas in threes (1,000 and 12,500.75). A grouped
// form followed by a day count ("5,100 days") is read as two numbers.
constexpr const char* kNumber =
    "(\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?(?!\\d|\\s*days?\\b)|\\d+(?:\\.\\d+)?)";

// Puts kNumber in place of each #, so both patterns accept the same numbers. kNumber has exactly
// one capturing group, as its inner ones are (?:...), so each # adds one to the group numbers that
// parsePastedQuote relies on. A shape therefore cannot contain a literal #.
std::string withNumbers(const char* shape) {
  std::string out;
  for (const char* c = shape; *c; ++c) {
    if (*c == '#') {
      out += kNumber;
    } else {
      out += *c;
    }
  }
  return out;
}

// Drops the grouping commas, at which std::stod would stop: "12,500.75" becomes "12500.75". A
// group that took no part in the match reads as 0.
double numberOf(const std::optional<std::string>& text) {
  std::string digits;
  for (char c : text.value_or("0")) {
    if (c != ',') digits += c;
  }
  return std::stod(digits);
}

// A day count too large for int is treated as absent, so the rest of the quote is still returned.
std::optional<int> wholeOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    return std::stoi(*text);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace

// Uses the local calendar day, so 23:30 UTC prints as the following day in a zone two hours ahead.
// The usual ten characters and the terminator fit in the buffer, and snprintf cuts off anything
// longer.
std::string planDateText(const base::DateTime& date) {
  const base::DateTime local = date.toLocal();
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return out;
}

// Returns no currency sign; callers put the "$" in front.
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
  if (validUntil) body += "Valid until: " + planDateText(*validUntil) + ".\n";
  // Either branch leaves the reader a way to go on, so a link that could not be made does not hold
  // up the mail.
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
  if (dueDate) body += "Due: " + planDateText(*dueDate) + ".\n";
  if (portalUrl)
    body += "\nView and pay:\n" + *portalUrl + "\n";
  else
    body += "\nReply to this email if you need a PDF or a payment link.\n";
  body += "\nThank you,\n" + companyName + "\n";
  return body;
}

// Ends in a blank line, as does the text its callers write before it, so the spacing stays right
// whether or not there is a date.
void PlanEmailDrafts::writelnNeed(std::string& buffer, const base::DateTime& date) const {
  buffer += "Need-by: " + planDateText(date) + "\n\n";
}

std::string PlanEmailDrafts::rfqBody(bool held, const std::vector<std::string>& lines,
                                     const std::optional<base::DateTime>& needBy,
                                     const std::string& rfqNumber,
                                     const std::string& company) const {
  std::string body = "Hello,\n\n";
  body += company + " requests pricing and lead time for RFQ " + rfqNumber + ".\n\n";
  if (needBy) writelnNeed(body, *needBy);
  bulletLines(body, lines);
  body += "\nPlease reply with unit price, break quantities, freight, \n";
  body += "lead time, and quote validity.\n";
  // This only adds the notice to the text; holding back the drawings is not done here.
  if (held) {
    body +=
        "\nControlled drawings are held until a signed NDA is on file. An NDA is attached or will "
        "follow in a separate email.\n";
  }
  body += "\nThank you,\n" + company + "\n";
  return body;
}

std::string PlanEmailDrafts::poSubject(const std::string& poNumber) const {
  return "Purchase order " + poNumber;
}

std::string PlanEmailDrafts::poBody(const std::vector<std::string>& lines,
                                    const std::optional<base::DateTime>& needBy,
                                    const std::string& poNumber, const std::string& company) const {
  std::string body = "Hello,\n\n";
  body += "Please accept purchase order " + poNumber + " from " + company + ".\n\n";
  if (needBy) writelnNeed(body, *needBy);
  bulletLines(body, lines);
  body += "\nReply to confirm price, ship date, and tracking.\n";
  body += "\n" + company + "\n";
  return body;
}

std::string PlanEmailDrafts::ndaSubject(const std::string& company) const {
  return "NDA from " + company + " \xE2\x80\x94 required before controlled documents";
}

std::string PlanEmailDrafts::ndaBody(const std::string& company,
                                     const std::string& supplierName) const {
  std::string body = "Hello " + supplierName + ",\n\n";
  body += "Before " + company +
          " can send controlled drawings or specifications, we need a signed NDA on file.\n\n";
  body +=
      "Please review the attached NDA, sign, and reply. We will not send controlled documents "
      "until this is accepted.\n\n";
  body += "Thank you,\n" + company + "\n";
  return body;
}

std::optional<PlanPastedQuote> PlanEmailDrafts::parsePastedQuote(const std::string& text) const {
  // The leading word and the day count are optional here. In "10 @ 5,100 days" the lookahead in
  // kNumber rejects 5,100 as one number, so the result is 10, 5 and 100 days. The patterns are
  // static and so are built only once.
  static const EcmaRegex atForm(
      withNumbers("(?:(\\S+)\\s+)?#\\s*@\\s*\\$?#\\s*(?:,?\\s*(\\d+)\\s*days?)?"),
      EcmaRegex::Options{.ignoreCase = true});
  // Without an "@" to mark the line, this form requires the leading word and the final whole
  // number.
  static const EcmaRegex tableForm(withNumbers("(\\S+)\\s+#\\s+\\$?#\\s+(\\d+)"));
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  for (const EcmaRegex* form : {&atForm, &tableForm}) {
    if (auto m = form->find(trimmed)) {
      // Both patterns must keep their two numbers in groups 2 and 3 and the days in group 4, since
      // this line serves either. Group 1, the leading word, is not returned.
      return PlanPastedQuote{numberOf(m->groups[2]), numberOf(m->groups[3]), wholeOf(m->groups[4])};
    }
  }
  return std::nullopt;
}

}  // namespace app
