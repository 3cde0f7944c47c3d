// The enumerations the plan hub's engines and its confirm queue share. A value's name is how it is
// shown and stored; none is ever stored by number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace app {

enum class PlanDemandKind { buildOrder, estimate, production, sales };
enum class PlanCapacityLever { straightTime, overtime, hire, slip };
enum class PlanQuotePickKind { cheapestOnTime, cannotHitDate };
enum class PlanNdaStatus { none, draft, sent, accepted, expired, declined };

// The value's name ("overtime").
std::string_view planName(PlanDemandKind value);
std::string_view planName(PlanCapacityLever value);
std::string_view planName(PlanQuotePickKind value);
std::string_view planName(PlanNdaStatus value);

// The enumeration's name, a point and the value's name ("PlanCapacityLever.overtime").
std::string planTextForm(PlanDemandKind value);
std::string planTextForm(PlanCapacityLever value);
std::string planTextForm(PlanQuotePickKind value);
std::string planTextForm(PlanNdaStatus value);

// A stored NDA status, compared exactly: any text but the five names (also "Accepted") is none.
PlanNdaStatus planNdaStatusFromText(const std::optional<std::string>& stored);

// Local midnight of the calendar date the value carries in its own zone (a UTC value's UTC date).
base::DateTime planCalendarDay(const base::DateTime& t);

}  // namespace app
