/*
 * Holds the fixed house plans and builder lists, and the rules that schedule phases, describe a
 * week, flag problems and merge shopping needs. A plan's phases go through `layout`, which turns
 * day counts into consecutive dates; `slipRemaining` later shifts dates already set. The week text
 * and the attention scan compare calendar days in local time through `dayKey`.
 * `BuyWeekEngine::merge` stands apart: it sums needs by normalized key, subtracts stock and
 * returns sorted lines. Apart from the lists built on first use, nothing here keeps state between
 * calls.
 */
#include "app/models/two_product_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "app/utils/money.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

const std::vector<std::string> kPlumbingRough = {"Layout new supply / drain",
                                                 "Rough-in baths and kitchen", "Pressure test"};
const std::vector<std::string> kElectricalRough = {"Panel / circuit plan",
                                                   "Rough new boxes and runs", "Inspect / photos"};
const std::vector<std::string> kHvac = {"Check existing system", "Duct / unit work",
                                        "Test airflow"};
const std::vector<std::string> kDrywall = {"Insulation", "Hang rock", "Tape / mud / sand"};
const std::vector<std::string> kPaint = {"Prime", "Walls and ceilings", "Trim"};
const std::vector<std::string> kFlooring = {"Subfloor check", "Install flooring",
                                            "Transitions / base"};
const std::vector<std::string> kCabinets = {"Set cabinets", "Counters", "Hardware"};
const std::vector<std::string> kFinish = {"Set fixtures", "Devices and covers", "Function test"};

// The phases a flip and a renovation share, in plan order.
std::vector<FlipPhaseSpec> sharedMiddle() {
  // These eight phases add up to 21 days, so a change here alters both the flip (3 + 21 + 2 = 26
  // days) and the renovation (2 + 3 + 21 + 2 = 28 days).
  return {{"Rough plumbing", 2, kPlumbingRough},
          {"Rough electrical", 2, kElectricalRough},
          {"HVAC", 2, kHvac},
          {"Insulation & drywall", 4, kDrywall},
          {"Paint", 3, kPaint},
          {"Flooring", 3, kFlooring},
          {"Cabinets & counters", 3, kCabinets},
          {"Finish plumbing & electrical", 2, kFinish}};
}

std::vector<HousePlanTemplate> makeTemplates() {
  // The order of phases is the schedule: `layout` places them one after another and never reorders
  // or overlaps them.
  std::vector<FlipPhaseSpec> flip = {
      {"Demo",
       3,
       {"Protect floors and remaining finishes", "Tear-out kitchens / baths / debris",
        "Haul dumpster / debris", "Walk remaining structure"}}};
  for (auto& p : sharedMiddle()) flip.push_back(p);
  flip.push_back({"Punch list", 2, {"Walk the house", "Fix nicks and misses", "Final clean"}});

  std::vector<FlipPhaseSpec> renovation = {
      {"Protect & setup",
       2,
       {"Walk the homeowner through the plan", "Floor and furniture protection",
        "Set dumpster and restroom", "Photo existing conditions"}},
      {"Demo",
       3,
       {"Tear-out agreed scope only", "Haul debris", "Walk remaining structure with owner"}}};
  for (auto& p : sharedMiddle()) renovation.push_back(p);
  renovation.push_back({"Punch & walkthrough",
                        2,
                        {"Walk with the homeowner", "Fix nicks and misses", "Final clean"}});

  std::vector<FlipPhaseSpec> newBuild = {
      {"Site & excavation", 7, {"Stake the lot", "Clear and excavate", "Utilities locate"}},
      {"Foundation", 10, {"Footings", "Walls / slab", "Waterproof and backfill"}},
      {"Framing", 14, {"Floor and walls", "Roof framing", "Shear and walk-through"}},
      {"Roof, windows & exterior",
       10,
       {"Dry-in roof", "Windows and exterior doors", "Wrap / siding start"}},
      {"Rough plumbing", 5, {"Underground and walls", "Test supply / drain", "Inspection"}},
      {"Rough electrical", 5, {"Panel and homeruns", "Boxes and rough wire", "Inspection"}},
      {"HVAC", 5, {"Set equipment", "Ducts and returns", "Inspection"}},
      {"Insulation", 4, {"Batts / spray", "Air seal", "Inspection"}},
      {"Drywall", 10, {"Hang", "Tape / mud / sand", "Touch-up"}},
      {"Interior paint", 7, kPaint},
      {"Flooring", 7, kFlooring},
      {"Cabinets & counters", 7, kCabinets},
      {"Finish mechanicals", 5, {"Set fixtures", "Devices and covers", "Trim HVAC"}},
      {"Final / CO punch", 7, {"Final inspections", "Punch list", "Clean and walk"}}};

  // The flip must stay first: `byId` falls back to the front entry, and `tasksForPhaseTitle` takes
  // the first matching title in this order.
  return {{"flip", "Typical flip", "Demo through punch for a vacant rehab.", flip},
          {"renovation", "Typical renovation",
           "Protect the home, then remodel through walkthrough.", renovation},
          {"new_build", "Typical new build",
           "Site and foundation through certificate of occupancy.", newBuild}};
}

}  // namespace

const std::vector<HousePlanTemplate>& HousePlanTemplate::all() {
  // Built once on the first call and kept until the program ends, so references handed out by
  // `byId` stay valid.
  static const std::vector<HousePlanTemplate> templates = makeTemplates();
  return templates;
}

// An unknown or empty id gives the flip plan instead of failing, so a caller who must tell the two
// apart has to compare the returned id.
const HousePlanTemplate& HousePlanTemplate::byId(const std::string& id) {
  for (const auto& t : all())
    if (t.id == id) return t;
  return all().front();
}

namespace builder_kit {

const std::vector<BuilderDrawSpec>& draws() {
  // The numbers add up to 100 (15 + 25 + 20 + 25 + 15); changing one means adjusting another to
  // keep that total.
  static const std::vector<BuilderDrawSpec> list = {{"Draw 1 — Foundation", 15},
                                                    {"Draw 2 — Framing", 25},
                                                    {"Draw 3 — Dry-in / mechanicals", 20},
                                                    {"Draw 4 — Finishes", 25},
                                                    {"Draw 5 — Final / CO", 15}};
  return list;
}

const std::vector<std::string>& inspections() {
  static const std::vector<std::string> list = {
      "Footing / foundation", "Framing",    "Plumbing rough", "Electrical rough",
      "Mechanical / HVAC",    "Insulation", "Final / CO"};
  return list;
}

const std::vector<BuilderSelectionSpec>& selections() {
  static const std::vector<BuilderSelectionSpec> list = {
      {"Flooring", "Flooring"},          {"Cabinets", "Cabinets"}, {"Counters", "Counters"},
      {"Plumbing", "Plumbing fixtures"}, {"Lighting", "Lighting"}, {"Paint", "Paint colors"},
      {"Appliances", "Appliances"},      {"Hardware", "Hardware"}};
  return list;
}

const std::vector<std::string>& permits() {
  static const std::vector<std::string> list = {"Building", "Electrical", "Plumbing", "Mechanical"};
  return list;
}

}  // namespace builder_kit

// Both ends count as work days, hence the minus one: 3 days from March 1 end on March 3. Zero or
// negative days are treated as one day, so an end never falls before its start.
HouseDay ZivoZoreEngine::endDateFor(int days, const HouseDay& start) {
  return house_day::addDays(start, days >= 1 ? days - 1 : 0);
}

// Each phase starts the day after the previous one ends. From March 1, a 3-day phase takes March 1
// to 3 and a following 2-day phase March 4 to 5. No specs give an empty schedule.
std::vector<ScheduledFlipPhase> ZivoZoreEngine::layout(const HouseDay& start,
                                                       const std::vector<FlipPhaseSpec>& specs) {
  std::vector<ScheduledFlipPhase> out;
  HouseDay running = house_day::addDays(start, 0);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const HouseDay end = endDateFor(specs[i].days, running);
    out.push_back({specs[i].title, running, end, specs[i].tasks, static_cast<int>(i)});
    running = house_day::addDays(end, 1);
  }
  return out;
}

// Skipped phases share the done column, and an unknown or empty status lands in planned.
// `slipRemaining` relies on this grouping to decide which phases stay put.
std::string ZivoZoreEngine::boardColumn(const std::string& status) {
  if (status == "in_progress") return "in_progress";
  if (status == "done" || status == "skipped") return "done";
  return "planned";
}

// Whole amounts drop the cents: 12 gives "$12", 12.5 gives "$12.50". An amount whose text does not
// parse is shown as zero.
std::string ZivoZoreEngine::money(double amount) {
  // Through the shortest text, so 1.005 is 1.005 and rounds to 1.01 rather than 1.00.
  const Money exact = Money::parse(realToText(amount)).value_or(Money());
  // Digits come from the absolute value so that the minus can stand before the dollar sign, as in
  // "-$3".
  const Money magnitude = exact.abs();
  // Tested before rounding to cents, so 2.999 counts as not whole and prints "$3.00" rather than
  // "$3".
  const bool whole = magnitude == magnitude.roundedTo(0);
  const std::string digits = whole ? magnitude.toString(0) : magnitude.roundedTo(2).toString(2);
  const bool negative = exact.isNegative();
  return std::string(negative ? "-" : "") + "$" + digits;
}

// Currency signs, commas and spaces are dropped before the checks, so "$1,250.50" becomes
// "1250.50" and then 1250.5. Input that leaves no usable number gives none, which keeps it
// distinct from a typed zero.
std::optional<double> ZivoZoreEngine::parseMoney(const std::string& text) {
  std::string kept;
  for (const char c : trimText(text))
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') kept += c;
  if (kept.empty()) return std::nullopt;
  // A minus only in front, at most one point, and at least one digit.
  const std::size_t body = kept[0] == '-' ? 1 : 0;
  // The search starts after a leading minus, so "-5" passes while "12-5" and "--5" are refused.
  if (kept.find('-', body) != std::string::npos) return std::nullopt;
  const auto point = kept.find('.');
  if (point != std::string::npos && kept.find('.', point + 1) != std::string::npos)
    return std::nullopt;
  // Catches leftovers such as "-", "." and "-." that passed the sign and point checks.
  if (kept.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(kept.c_str(), &end);
  // Text left over means strtod stopped early; the partly read number is refused instead of
  // returned.
  if (end != kept.c_str() + kept.size()) return std::nullopt;
  // Hundreds of digits overflow to infinity, which would be stored as no amount at all.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The dash appears only when both names have text; with one blank the other stands alone, and with
// both blank the result is empty.
std::string ZivoZoreEngine::jobTitle(const std::string& houseName, const std::string& phaseTitle) {
  const std::string house = trimText(houseName);
  const std::string phase = trimText(phaseTitle);
  if (house.empty()) return phase;
  if (phase.empty()) return house;
  return house + " — " + phase;
}

std::string ZivoZoreEngine::buyNotes(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    const std::string t = trimText(line);
    // Each entry brings its own leading line break, so "Buy:" can be put in front at the end, and
    // only if some line was not blank.
    if (!t.empty()) out += "\n• " + t;
  }
  return out.empty() ? "" : "Buy:" + out;
}

// Matches trimmed titles without regard to case, and the first plan that has the title wins.
// "HVAC" therefore gives the flip's tasks although the new build has its own, while "Framing" is
// found only in the new build.
std::vector<std::string> ZivoZoreEngine::tasksForPhaseTitle(const std::string& title) {
  const std::string wanted = toLowerText(trimText(title));
  if (wanted.empty()) return {};
  for (const auto& t : HousePlanTemplate::all())
    for (const auto& p : t.phases)
      if (toLowerText(p.title) == wanted) return p.tasks;
  return {};
}

// Shifts the named phase and those after it in list order, whatever their dates; negative days
// pull them earlier. Only phases that move are returned. An unknown `fromPhaseId` never starts the
// shift, so the result is empty.
std::vector<HouseSlippedPhase> ZivoZoreOps::slipRemaining(
    int days, const std::string& fromPhaseId, const std::vector<HouseSlippablePhase>& phases) {
  std::vector<HouseSlippedPhase> out;
  if (days == 0) return out;
  bool started = false;
  for (const auto& p : phases) {
    // The id matters only until the first match; afterwards each later phase is considered.
    if (!started && p.id != fromPhaseId) continue;
    started = true;
    // Checked after `started` is set, so a finished starting phase stays put but still lets the
    // later ones move.
    if (ZivoZoreEngine::boardColumn(p.status) == "done") continue;
    if (!p.startDate && !p.endDate) continue;
    // A phase with just one date gets only that one shifted; the other stays none.
    HouseSlippedPhase moved{p.id, std::nullopt, std::nullopt};
    if (p.startDate) moved.startDate = house_day::addDays(*p.startDate, days);
    if (p.endDate) moved.endDate = house_day::addDays(*p.endDate, days);
    out.push_back(std::move(moved));
  }
  return out;
}

namespace {

// A calendar day as a number that orders like the days: 20250307.
int dayKey(const base::DateTime& moment) {
  // Converted first because a moment late in the evening can belong to another day in UTC. The
  // keys are for comparing only: their difference is not a number of days.
  const auto local = moment.toLocal();
  return local.year() * 10000 + local.month() * 100 + local.day();
}

std::string monthDay(const base::DateTime& day) {
  const auto local = day.toLocal();
  return std::to_string(local.month()) + "/" + std::to_string(local.day());
}

bool blank(const std::optional<std::string>& text) {
  return !text || trimText(*text).empty();
}

}  // namespace

HouseDay ZivoZoreOps::weekStart(const base::DateTime& date) {
  const auto local = date.toLocal();
  // Goes back `weekday - 1` days: a day with weekday 1 is its own week start, one with weekday 3
  // goes back two days.
  return house_day::addDays(house_day::of(local.year(), local.month(), local.day()),
                            -(local.weekday() - 1));
}

HouseDay ZivoZoreOps::weekEnd(const base::DateTime& date) {
  // Six days on, not seven, because the end is the last day of the same week.
  return house_day::addDays(weekStart(date), 6);
}

// Writes a heading with the week's range, then each house with its phases below it. The items are
// taken as given: none is dropped for lying outside the week.
std::string ZivoZoreOps::ownerWeekText(const std::vector<HouseWeekItem>& items,
                                       const HouseDay& weekStart) {
  const auto local = weekStart.toLocal();
  const HouseDay first = house_day::of(local.year(), local.month(), local.day());
  std::string out =
      "This week " + monthDay(first) + "\u2013" + monthDay(house_day::addDays(first, 6));
  if (items.empty()) return out + "\nNo phases on the calendar.";
  std::vector<std::string> houses;
  // The map has no useful order, so `houses` remembers the order in which houses first appear. The
  // groups point into `items`, which outlives them here.
  std::unordered_map<std::string, std::vector<const HouseWeekItem*>> groups;
  for (const auto& item : items) {
    auto& group = groups[item.houseName];
    // Must run before the push: an empty group is what marks the house as new, and testing later
    // would leave `houses` empty.
    if (group.empty()) houses.push_back(item.houseName);
    group.push_back(&item);
  }
  for (const auto& house : houses) {
    out += "\n" + house;
    for (const HouseWeekItem* item : groups[house]) {
      // A phase from 3/7 to 3/9 shows both days, one that starts and ends on 3/7 shows the day
      // once. An end without a start still reads "no dates".
      std::string dates = "no dates";
      if (item->start) {
        dates = monthDay(*item->start);
        if (item->end && dayKey(*item->end) != dayKey(*item->start))
          dates += "\u2013" + monthDay(*item->end);
      }
      out += "\n\u2022 " + item->title + " " + dates;
      if (!blank(item->blockedReason)) out += " (blocked)";
    }
  }
  return out;
}

// Flags come out grouped by kind in the order of the checks below, and one house can raise several
// of the same kind.
std::vector<HouseAttentionFlag> HouseAttention::scan(const House& h) {
  std::vector<HouseAttentionFlag> out;
  const int today = dayKey(h.today);
  const auto flag = [&](const char* kind, std::string message) {
    out.push_back({h.houseId, h.houseName, kind, std::move(message)});
  };
  for (const auto& p : h.phases) {
    if (blank(p.blockedReason)) continue;
    std::string message = p.title + ": " + trimText(*p.blockedReason);
    if (p.blockedUntil) message += " until " + monthDay(*p.blockedUntil);
    flag("blocked", std::move(message));
  }
  // The two budget flags exclude each other, and a budget of zero or less raises neither. Spending
  // exactly the budget is not over it, so that case falls through to the ratio check.
  if (h.budget.budget > 0 && h.budget.spent > h.budget.budget) {
    flag("budget", "Over budget " + ZivoZoreEngine::money(h.budget.difference()));
  } else if (h.budget.budget > 0 && h.budget.usedRatio() >= 0.8) {
    // Rounded to a whole percent for the text only; the 0.8 limit is tested on the unrounded
    // ratio.
    const auto percent = static_cast<long long>(std::round(h.budget.usedRatio() * 100));
    flag("budget", "Rehab " + std::to_string(percent) + "% used");
  }
  // Strictly before today: an unpaid draw due today is not yet past due, and one without a due
  // date is never flagged.
  for (const auto& d : h.draws)
    if (d.status != "paid" && d.dueDate && dayKey(*d.dueDate) < today)
      flag("draw", d.title + " is past due");
  for (const auto& i : h.inspections)
    if (i.status == "failed") flag("inspection", i.title + " failed");
  // Either the status says expired, or an issued permit's date has passed. A permit in another
  // status is not judged by its date.
  for (const auto& p : h.permits)
    if (p.status == "expired" ||
        (p.status == "issued" && p.expiresAt && dayKey(*p.expiresAt) < today))
      flag("permit", p.title + " expired");
  // The day itself counts here, unlike the due dates above. One open punch reads "1 warranty punch
  // open", three read "3 warranty punches open".
  if (h.coDate && dayKey(*h.coDate) <= today && h.openPunches > 0)
    flag("punch", std::to_string(h.openPunches) + " warranty punch" +
                      (h.openPunches == 1 ? "" : "es") + " open");
  return out;
}

std::string BuyWeekLine::why() const {
  std::string out;
  // Tests the shared `out` rather than the position in a list, so the dot also separates the last
  // reason from the first source and never leads the text.
  const auto add = [&out](const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
      if (!out.empty()) out += " \u00b7 ";
      out += part;
    }
  };
  add(reasons);
  add(sources);
  return out;
}

namespace {

// Running totals for one key. The views stay readable only while the needs and `owned` inside
// `merge` exist, so they are copied into strings before it returns.
struct BuyAcc {
  std::string label;
  std::optional<std::string> unit;
  std::optional<std::int64_t> partId;
  double sum = 0;
  double onHand = 0;
  std::optional<double> cost;
  // Views into the needs' own texts, made distinct and sorted at the end: a set per key would
  // cost an allocation for nearly every need.
  std::vector<std::string_view> reasons, sources;
  bool due = false;
};

bool asciiSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text trimmed, as a view into it when its ends are ASCII; otherwise trimmed in full and
// kept in `owned`.
std::string_view trimmedView(std::string_view text, std::deque<std::string>& owned) {
  std::size_t b = 0, e = text.size();
  while (b < e && asciiSpace(text[b])) ++b;
  while (e > b && asciiSpace(text[e - 1])) --e;
  if (b == e) return {};
  // A byte from 0x80 up at either end may belong to a space outside ASCII, which `asciiSpace`
  // cannot recognize, so such text goes through `trimText`.
  if (static_cast<unsigned char>(text[b]) < 0x80 && static_cast<unsigned char>(text[e - 1]) < 0x80)
    return text.substr(b, e - b);
  // Adding to the end of a deque leaves its existing elements in place, so earlier views stay
  // valid; a growing vector would move the strings.
  return owned.emplace_back(trimText(text));
}

std::vector<std::string> distinctSorted(std::vector<std::string_view>& views) {
  // `unique` drops only neighboring repeats, so the sort has to come first.
  std::sort(views.begin(), views.end());
  views.erase(std::unique(views.begin(), views.end()), views.end());
  return {views.begin(), views.end()};
}

}  // namespace

// Needs with the same normalized key become one line. "Drywall" 10 with 4 on hand and " drywall "
// 5 with 6 on hand sum to 15, less the larger stock 6, which leaves 9 to buy.
std::vector<BuyWeekLine> BuyWeekEngine::merge(const std::vector<BuyNeed>& needs) {
  // Each key's sums live in its table entry: one random access a need, not two.
  std::unordered_map<std::string, BuyAcc> index;
  // Buckets for a key per need: the table never grows while the needs go in.
  index.reserve(needs.size());
  // Keeps the order in which keys first appear. The pointers hold because an unordered_map does
  // not move its entries.
  std::vector<BuyAcc*> accs;
  std::deque<std::string> owned;
  std::string key;
  for (const auto& need : needs) {
    // Written as a negation so that NaN is skipped along with zero and negative quantities.
    if (!(need.quantity > 0)) continue;
    std::string_view trimmed = trimmedView(need.key, owned);
    // A need without a key is grouped by its label, so it can join a need whose key has that same
    // text.
    if (trimmed.empty()) trimmed = trimmedView(need.label, owned);
    if (trimmed.empty()) continue;
    const bool ascii = std::all_of(trimmed.begin(), trimmed.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      // Reuses the buffer of `key` for each need; the table makes its own copy when the key is
      // new.
      key.assign(trimmed);
      for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else {
      key = toLowerText(trimmed);
    }
    const auto [it, added] = index.try_emplace(key);
    BuyAcc& acc = it->second;
    if (added) {
      // The first need's spelling of the label is the one shown, while unit and part id can still
      // be replaced by later needs.
      acc.label = std::string(trimmedView(need.label, owned));
      acc.unit = need.unit;
      acc.partId = need.partId;
      accs.push_back(&acc);
    }
    acc.sum += need.quantity;
    // The largest value is taken, not the sum, so stock reported by several needs for the same
    // item is subtracted once.
    if (need.onHand > acc.onHand) acc.onHand = need.onHand;
    // Stays none until some need brings an estimate, which keeps an unknown cost apart from a cost
    // of zero.
    if (need.estimatedCost) acc.cost = acc.cost.value_or(0) + *need.estimatedCost;
    if (need.partId) acc.partId = need.partId;
    if (need.unit && !need.unit->empty() && acc.unit != need.unit) acc.unit = need.unit;
    // A text the key's last need gave already is not kept twice.
    const auto keep = [&owned](std::vector<std::string_view>& list,
                               const std::optional<std::string>& text) {
      if (!text) return;
      // Only the last kept text is compared, so "a", "b", "a" keeps all three until
      // `distinctSorted` removes the repeat.
      const auto t = trimmedView(*text, owned);
      if (!t.empty() && (list.empty() || list.back() != t)) list.push_back(t);
    };
    keep(acc.reasons, need.reason);
    keep(acc.sources, need.source);
    // One due need is enough to mark the whole line, and no later need clears it.
    if (need.dueThisWeek) acc.due = true;
  }
  std::vector<BuyWeekLine> lines;
  lines.reserve(accs.size());
  for (BuyAcc* entry : accs) {
    BuyAcc& acc = *entry;
    const double toBuy = acc.sum - acc.onHand;
    // The small margin keeps floating-point residue from becoming a line: 0.1 + 0.2 with 0.3 on
    // hand leaves about 5.6e-17, which is nothing to buy.
    if (!(toBuy > 1e-4)) continue;
    BuyWeekLine line;
    line.label = std::move(acc.label);
    line.onHand = acc.onHand;
    line.quantity = toBuy;
    line.unit = std::move(acc.unit);
    line.partId = acc.partId;
    line.estimatedCost = acc.cost;
    line.reasons = distinctSorted(acc.reasons);
    line.sources = distinctSorted(acc.sources);
    line.dueThisWeek = acc.due;
    lines.push_back(std::move(line));
  }
  // Sorts positions instead of lines, so each label is lowered once rather than at each
  // comparison, and `lowered` keeps matching `lines`.
  std::vector<std::size_t> order(lines.size());
  std::vector<std::string> lowered(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    order[i] = i;
    lowered[i] = toLowerText(lines[i].label);
  }
  // Lines due this week come first, then labels in lowercase order. The stable sort leaves equal
  // labels in the order their keys first appeared.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (lines[a].dueThisWeek != lines[b].dueThisWeek) return lines[a].dueThisWeek;
    return lowered[a] < lowered[b];
  });
  std::vector<BuyWeekLine> sorted;
  sorted.reserve(lines.size());
  // Each position occurs once in `order`, so no line is moved from twice.
  for (const std::size_t i : order) sorted.push_back(std::move(lines[i]));
  return sorted;
}

}  // namespace app
