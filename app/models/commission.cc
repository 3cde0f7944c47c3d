/*
 * Reads commission plans and entries from backend rows and works out what a commission pays. The
 * row readers share one lookup that treats an absent column and a null alike, so such a field ends
 * up with its default, while a missing numeric id throws. Pay is computed in decimal Money and
 * becomes integer cents at the end; amounts typed as text take the same route.
 */
#include "app/models/commission.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/utils/money.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

// The pointer leads into `row`, so it is good only while that row lives and stays unchanged.
const base::Json* member(const base::Json& row, const char* key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  return it == row.end() || it->is_null() ? nullptr : &*it;
}

// A real number is cut toward zero, 12.9 to 12 and -12.9 to -12. Infinity and NaN count as absent,
// because casting them to an integer is undefined.
std::optional<std::int64_t> integerOf(const base::Json& row, const char* key) {
  const base::Json* v = member(row, key);
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(d));
}

std::optional<double> realOf(const base::Json& row, const char* key) {
  const base::Json* v = member(row, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> textOf(const base::Json& row, const char* key) {
  const base::Json* v = member(row, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

const char* CommissionBasisX::wire(CommissionBasis basis) {
  // The revenue case leaves the switch for the final return, which also gives a value outside the
  // enum a valid text.
  switch (basis) {
    case CommissionBasis::percentGrossProfit:
      return "percent_gross_profit";
    case CommissionBasis::flatPerJob:
      return "flat_per_job";
    case CommissionBasis::percentRevenue:
      break;
  }
  return "percent_revenue";
}

const char* CommissionBasisX::label(CommissionBasis basis) {
  switch (basis) {
    case CommissionBasis::percentGrossProfit:
      return "% of gross profit";
    case CommissionBasis::flatPerJob:
      return "Flat per job";
    case CommissionBasis::percentRevenue:
      break;
  }
  return "% of revenue";
}

CommissionBasis CommissionBasisX::fromWire(const base::Json& value) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (s == "percent_gross_profit") return CommissionBasis::percentGrossProfit;
    if (s == "flat_per_job") return CommissionBasis::flatPerJob;
  }
  return CommissionBasis::percentRevenue;
}

CommissionPlan CommissionPlan::fromRow(const base::Json& row) {
  const auto id = integerOf(row, "id");
  if (!id) throw std::invalid_argument("commission plan row without a numeric id");
  CommissionPlan plan{.id = *id};
  // A missing name leaves "Plan", a missing basis leaves percent of revenue, and an is_active that
  // is no boolean leaves the plan active.
  if (auto name = textOf(row, "name")) plan.name = *name;
  if (const base::Json* basis = member(row, "basis"))
    plan.basis = CommissionBasisX::fromWire(*basis);
  plan.rate = realOf(row, "rate").value_or(0);
  if (const base::Json* active = member(row, "is_active"); active && active->is_boolean())
    plan.isActive = active->get<bool>();
  return plan;
}

std::string CommissionPlan::_trim(double rate) {
  char buf[64];
  // NaN and infinity fail the first test and take the Money path with the fractional rates. Both
  // snprintf calls cut an overlong text to fit `buf`.
  if (std::isfinite(rate) && rate == std::trunc(rate))
    std::snprintf(buf, sizeof buf, "%.0f", rate);
  else
    std::snprintf(buf, sizeof buf, "%s", Money::fromDouble(rate).toString(2).c_str());
  return buf;
}

std::string CommissionPlan::rateText() const {
  if (basis == CommissionBasis::flatPerJob) return "$" + _trim(rate) + " / job";
  return _trim(rate) + "%";
}

CommissionEntry CommissionEntry::fromRow(const base::Json& row, base::DateTime now) {
  const auto id = integerOf(row, "id");
  if (!id) throw std::invalid_argument("commission entry row without a numeric id");
  CommissionEntry e{.id = *id};
  e.userId = textOf(row, "user_id").value_or("");
  e.amountCents = integerOf(row, "amount_cents").value_or(0);
  e.basisCents = integerOf(row, "basis_cents");
  e.rate = realOf(row, "rate");
  e.status = textOf(row, "status").value_or("pending");
  const auto period = textOf(row, "period_month");
  const auto parsed = period ? base::DateTime::tryParse(*period) : std::nullopt;
  // A date column arrives as "2026-03-01": its calendar day, not an instant.
  const base::DateTime day =
      parsed
          ? (parsed->isUtc() ? base::DateTime::local(parsed->year(), parsed->month(), parsed->day())
                             : *parsed)
          : now;
  // Each day of a month maps to the same value, so 2026-03-17 and 2026-03-01 both give 1 March and
  // entries can be grouped by it.
  e.periodMonth = base::DateTime::local(day.year(), day.month(), 1);
  e.jobId = integerOf(row, "job_id");
  e.invoiceId = integerOf(row, "invoice_id");
  e.planId = integerOf(row, "plan_id");
  e.note = textOf(row, "note");
  return e;
}

std::int64_t CommissionMath::amountCents(CommissionBasis basis, std::int64_t basisCents,
                                         double rate) {
  // Written as a negation so that NaN is turned away too: a comparison with NaN is false.
  if (!(rate > 0)) return 0;
  const Money r = Money::fromDouble(rate);
  // A flat rate of 50 dollars gives 5000 cents whatever the basis, which is why this comes before
  // the basis test.
  if (basis == CommissionBasis::flatPerJob) return r.toCents();
  // A percent of nothing or of a loss pays 0, so a commission never turns negative.
  if (basisCents <= 0) return 0;
  // Exact decimals, so 8 % of 12,345 cents is 987.6 and rounds to 988.
  return Money::divide(Money::fromCents(basisCents) * r, Money::fromInt(100), Money::kPlaces)
      .value_or(Money())
      .toCents();
}

double numberFromText(const std::string& text) {
  const auto value = Money::parse(trimText(text));
  return value ? value->toDouble() : 0;
}

// The text goes to cents without passing through a double, so 0.29 is not first turned into a
// binary approximation.
std::int64_t centsFromDollarText(const std::string& text) {
  const auto value = Money::parse(trimText(text));
  return value ? value->toCents() : 0;
}

}  // namespace app
