/*
 * Turns backend rows, given as JSON objects, into plans and memberships, and formats their prices
 * and days as text. Both fromRow functions read a field through at, which yields a JSON null for a
 * missing key, and then through a reader that rejects the wrong type, so a bad field falls back to
 * a default or stays empty while a bad id throws. Renewal days are held as local midnights, which
 * isDueByDate compares with the present moment.
 */
#include "app/models/membership.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/utils/money.h"
#include "app/utils/text_format.h"

namespace app {
namespace {

// Fractions are cut toward zero, so 4.9 reads as 4. Casting a double outside the int64 range is
// undefined, hence the bound just under that limit and the refusal of NaN and infinity. Numeric
// text such as "4" gives nothing.
std::optional<std::int64_t> integerOf(const base::Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

const base::Json& at(const base::Json& row, const char* key) {
  // Static because a reference to it is returned. On a hit the reference points into the row, so
  // the row must outlive its use.
  static const base::Json none;
  const auto it = row.find(key);
  return it == row.end() ? none : *it;
}

std::optional<std::string> textOf(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

double realOf(const base::Json& value) { return value.is_number() ? value.get<double>() : 0.0; }

// A stored "yyyy-mm-dd" as local midnight; none when unreadable.
std::optional<base::DateTime> localDay(const base::Json& value) {
  if (!value.is_string()) return std::nullopt;
  int y = 0, m = 0, d = 0;
  // Text after the third number is ignored, so a day followed by a time still reads as that day.
  if (std::sscanf(value.get<std::string>().c_str(), "%d-%d-%d", &y, &m, &d) != 3) {
    return std::nullopt;
  }
  // Checks each field by itself, not the length of the month: 31 February passes and rolls into
  // March.
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  return base::DateTime::local(y, m, d);
}

}  // namespace

BillingInterval BillingIntervalX::fromWire(const base::Json& value) {
  return value.is_string() && value.get<std::string>() == "yearly" ? BillingInterval::yearly
                                                                   : BillingInterval::monthly;
}

std::string BillingIntervalX::wire(BillingInterval interval) {
  return interval == BillingInterval::yearly ? "yearly" : "monthly";
}

// Month 13 carries into January, so 31 December 2027 gives 31 January 2028. Each step starts from
// the day it is given: after 31 January has rolled to 3 March, the next is 3 April.
base::DateTime BillingIntervalX::next(BillingInterval interval, const base::DateTime& from) {
  const auto local = from.toLocal();
  if (interval == BillingInterval::yearly)
    return base::DateTime::local(local.year() + 1, local.month(), local.day());
  return base::DateTime::local(local.year(), local.month() + 1, local.day());
}

MembershipPlan MembershipPlan::fromRow(const base::Json& row) {
  const auto id = integerOf(at(row, "id"));
  if (!id) throw std::invalid_argument("membership plan without a numeric id");
  MembershipPlan plan;
  plan.id = *id;
  plan.name = textOf(at(row, "name")).value_or("Plan");
  plan.priceCents = integerOf(at(row, "price_cents")).value_or(0);
  plan.billingInterval = BillingIntervalX::fromWire(at(row, "billing_interval"));
  plan.memberDiscountPercent = realOf(at(row, "member_discount_percent"));
  plan.includedVisits = integerOf(at(row, "included_visits")).value_or(0);
  const auto& active = at(row, "is_active");
  // A flag that is missing or not a boolean leaves the plan active.
  plan.isActive = active.is_boolean() ? active.get<bool>() : true;
  plan.description = textOf(at(row, "description"));
  plan.benefits = textOf(at(row, "benefits"));
  return plan;
}

std::string MembershipPlan::priceLabel() const {
  return membershipMoney(priceCents) + "/" +
         (billingInterval == BillingInterval::yearly ? "yr" : "mo");
}

ClientMembership ClientMembership::fromRow(const base::Json& row) {
  const auto id = integerOf(at(row, "id"));
  if (!id) throw std::invalid_argument("membership without a numeric id");
  ClientMembership m;
  m.id = *id;
  m.clientId = integerOf(at(row, "client_id")).value_or(0);
  // Stays empty when null, so a membership without a plan differs from one whose plan id is 0.
  m.planId = integerOf(at(row, "plan_id"));
  m.billingInterval = BillingIntervalX::fromWire(at(row, "billing_interval"));
  m.status = textOf(at(row, "status")).value_or("active");
  m.startedOn = localDay(at(row, "started_on"));
  m.renewsOn = localDay(at(row, "renews_on"));
  m.priceCents = integerOf(at(row, "price_cents")).value_or(0);
  m.memberDiscountPercent = realOf(at(row, "member_discount_percent"));
  m.visitsUsed = integerOf(at(row, "visits_used"));
  m.notes = textOf(at(row, "notes"));
  return m;
}

// Without a renewal day it is never due; a moment equal to that midnight already counts.
bool ClientMembership::isDueByDate(const base::DateTime& now) const {
  return renewsOn && !renewsOn->isAfter(now);
}

std::string membershipMoney(std::int64_t cents) {
  const Money money = Money::fromCents(cents);
  return "$" + money.toString(cents % 100 == 0 ? 0 : 2);
}

std::string membershipDate(const base::DateTime& day) {
  const auto local = day.toLocal();
  char text[24];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", local.year(), local.month(), local.day());
  return text;
}

std::int64_t typedDollarsToCents(const std::string& text) {
  // The result 0 stands for both unreadable text and a typed zero, so callers can't tell them
  // apart here.
  const auto dollars = Money::parse(trimmedText(text));
  return dollars ? dollars->toCents() : 0;
}

}  // namespace app
