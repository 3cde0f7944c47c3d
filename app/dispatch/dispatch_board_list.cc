/*
 * Builds the dispatch list as a widget tree and works out the arrival text for an on-my-way
 * notice. In the roomy layout build puts banners and filter chips first; in both layouts it then
 * groups the filtered entries into sections, and each section becomes a header, its job cards and
 * the drive hints between them. Grouping has to come before rendering, because the hints compare
 * neighbouring entries and rely on their order by start. The helpers share no mutable state: they
 * read the theme and Props, and user actions leave through the callbacks in Props. The notice text
 * takes a separate path, from an entry to its technician's pin and then to a drive estimate.
 */
#include "app/dispatch/dispatch_board_list.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/dispatch/dispatch_day_timeline_widget.h"
#include "app/services/scheduling/dispatch_travel_helper.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kBeachIcon{0xeb3e};     // beach_access
const IconData kWarningIcon{0xe002};   // warning
const IconData kBusyIcon{0xe615};      // event_busy
const IconData kPersonOffIcon{0xe510};  // person_off
const IconData kCarIcon{0xe531};       // directions_car

// Normalizes a name for comparison: " Ann Lee " has its first kept character at 1 and its last at
// 7, so 7 characters remain and become "ann lee". A blank string returns early, since substr would
// throw on npos.
std::string lowerTrimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  std::string out = s.substr(first, last - first + 1);
  // tolower is undefined for negative values other than EOF, and a plain char can be negative for
  // non-ASCII bytes, hence the cast to unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only appends an "s", so the word must have a regular plural. 1 gives "1 job", while 0 and 3 give
// "0 jobs" and "3 jobs".
std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Rounds half away from zero before formatting, because printf on its own may round an exact tie
// to even: 0.25 becomes 2.5, then 3, and prints "0.3" rather than "0.2". A whole number keeps its
// decimal, so 2 prints "2.0".
std::string oneDecimal(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::round(v * 10) / 10);
  return text;
}

// Identity used in the widget keys of a job's card and menu. An entry without a job id falls back
// to its start in microseconds, with "#" in front to mark the fallback.
std::string entryKey(const DispatchBoardEntry& e) {
  return e.jobId.empty() ? "#" + std::to_string(e.scheduledAt.microsecondsSinceEpoch()) : e.jobId;
}

// A status outside the three known ones yields an empty box of the icon's size, so the chevron
// after it stays in the same column on each card. The status strings must match those in
// statusLabel, which is a separate chain of comparisons.
Widget statusIcon(const WexloomTheme& wx, const std::string& status) {
  if (status == "ready") return Icon(Icons::check_circle, {.size = 20, .color = wx.success()});
  if (status == "at_risk") return Icon(kWarningIcon, {.size = 20, .color = wx.error()});
  if (status == "waiting_parts") return Icon(Icons::inventory_2, {.size = 20, .color = wx.warning()});
  return SizedBox({.width = 20, .height = 20});
}

// No value means the card leaves out its status line altogether instead of showing an empty one.
std::optional<std::string> statusLabel(const std::string& status) {
  if (status == "ready") return "Ready";
  if (status == "at_risk") return "At risk";
  if (status == "waiting_parts") return "Waiting on parts";
  return std::nullopt;
}

Widget warningBox(const WexloomTheme& wx, const std::string& key, bool compact,
                  std::vector<Widget> children) {
  return Container({.key = ValueKey(key),
                    .padding = EdgeInsets::all(compact ? 8 : 12),
                    .decoration = BoxDecoration{.color = wx.warning().withOpacity(0.15),
                                                .border = Border::all({.color = wx.warning()}),
                                                .borderRadius = BorderRadius::circular(10)},
                    .margin = EdgeInsets::fromLTRB(0, 0, 0, compact ? 4 : 8),
                    .child = Row({.spacing = 8, .children = std::move(children)})});
}

// One job's card: start time, text lines, notice menu, status icon and chevron in a row. The whole
// card reacts to a tap, and the menu offers the two notices. The text lines are collected first
// because the status line is optional.
Widget jobCard(const WexloomTheme& wx, const DispatchBoardEntry& e, const DispatchListView::Props& p) {
  const bool compact = p.compact;
  // At risk is tested first, so a job that is both at risk and unassigned gets the error tint and
  // not the warning tint.
  const Color fill = e.planningStatus == "at_risk" ? wx.error().withOpacity(0.08)
                     : !e.technicianId           ? wx.warning().withOpacity(0.06)
                                                 : wx.secondaryBackground();
  std::string second = e.clientName;
  if (e.estimatedHours) second += " \u00b7 " + oneDecimal(*e.estimatedHours) + "h";
  std::vector<Widget> lines{
      Text(e.title, {.style = wx.bodyMedium().merge({.fontWeight = 600}),
                     .maxLines = 1,
                     .overflow = TextOverflow::ellipsis}),
      Text(second, {.style = wx.bodySmall().merge({.color = wx.secondaryText()}),
                    .maxLines = 1,
                    .overflow = TextOverflow::ellipsis})};
  if (auto label = statusLabel(e.planningStatus))
    lines.push_back(Text(*label, {.style = wx.bodySmall().merge(
                                      {.color = e.planningStatus == "at_risk" ? wx.error()
                                                                              : wx.secondaryText()})}));
  const std::string key = "dispatch-job-" + entryKey(e);
  return Padding(
      {.padding = EdgeInsets::fromLTRB(0, 0, 0, compact ? 4 : 8),
       .child = Container(
           {.key = ValueKey(key),
            .decoration = BoxDecoration{.color = fill, .borderRadius = BorderRadius::circular(10)},
            .child = InkWell(
                {.onTap = [tap = p.onTap, e] { if (tap) tap(e); },
                 .borderRadius = BorderRadius::circular(10),
                 .child = Padding(
                     {.padding = compact ? EdgeInsets::symmetric(8, 6) : EdgeInsets::all(12),
                      .child = Row(
                          {.spacing = 8,
                           .children = {
                               SizedBox({.width = 56,
                                         .child = Text(intl::formatDate("jm", e.scheduledAt),
                                                       {.style = wx.bodySmall().merge(
                                                            {.fontWeight = 700}),
                                                        .maxLines = 1})}),
                               Expanded({.child = Column(
                                             {.crossAxisAlignment = CrossAxisAlignment::start,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 2,
                                              .children = std::move(lines)})}),
                               PopupMenuButton(PopupMenuButtonProps{
                                   .key = ValueKey(key + "-menu"),
                                   .itemBuilder =
                                       [](BuildContext&) {
                                         // These values are what onSelected compares against, so a
                                         // value renamed here has to be renamed there too, or the
                                         // choice does nothing.
                                         return std::vector<PopupMenuItem>{
                                             {.value = "on_my_way",
                                              .child = Text("On my way (text + notify office)")},
                                             {.value = "arrived",
                                              .child = Text("Arrived (text + notify office)")}};
                                       },
                                   .onSelected =
                                       [onMyWay = p.onOnMyWay, arrived = p.onArrived,
                                        e](const std::string& v) {
                                         // A callback that was not supplied is skipped, since
                                         // calling an empty std::function throws.
                                         if (v == "on_my_way" && onMyWay) onMyWay(e);
                                         if (v == "arrived" && arrived) arrived(e);
                                       },
                                   .icon = Icon(Icons::more_vert, {.color = wx.secondaryText()})}),
                               statusIcon(wx, e.planningStatus),
                               Icon(Icons::chevron_right, {.color = wx.secondaryText()}),
                           }})})})})});
}

// In the roomy layout the left inset of 76 is the card's padding of 12, the time column of 56 and
// the row spacing of 8, which puts the hint in line with the job title.
Widget driveHintLine(const WexloomTheme& wx, const std::string& key, int minutes) {
  return Padding(
      {.padding = EdgeInsets::fromLTRB(76, 0, 0, 6),
       .child = Row({.key = ValueKey(key),
                     .spacing = 4,
                     .children = {Icon(kCarIcon, {.size = 14, .color = wx.secondaryText()}),
                                  Text(DispatchTravelHelper::formatDriveLabel(minutes),
                                       {.style = wx.bodySmall().merge(
                                            {.color = wx.secondaryText()})})}})});
}

// Renders one group: a header with icon, name, optional leave pill, job count and optional cover
// button, followed by the cards. The section key is also the prefix for the keys of the pill,
// count, button and drive hints, so changing it changes those as well.
Widget section(const WexloomTheme& wx, const DispatchListSection& s, const DispatchListView::Props& p) {
  const std::string key = s.unassigned ? std::string("dispatch-section-unassigned")
                          : s.technicianId
                              ? "dispatch-section-tech-" + std::to_string(*s.technicianId)
                              : "dispatch-section-" + s.name;
  // Leave outranks the other two cases, so a technician who is off gets the busy icon even with
  // jobs in the section.
  const Widget icon = s.leave        ? Icon(kBusyIcon, {.size = 20, .color = wx.warning()})
                      : s.unassigned ? Icon(kPersonOffIcon, {.size = 20, .color = wx.warning()})
                                     : Icon(Icons::person, {.size = 20, .color = wx.primary()});
  std::vector<Widget> header{icon, Text(s.name, {.style = wx.titleSmall().merge({.fontWeight = 700})})};
  if (s.leave)
    header.push_back(Container(
        {.key = ValueKey(key + "-pill"),
         .padding = EdgeInsets::symmetric(8, 2),
         .decoration = BoxDecoration{.color = wx.warning().withOpacity(0.18),
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Text(s.leave->badge(),
                       {.style = TextStyle{.color = wx.warning(), .fontSize = 11, .fontWeight = 700}})}));
  // The count is shown for empty sections too. A technician on leave without jobs keeps a section
  // and reads 0.
  header.push_back(Text(std::to_string(s.entries.size()),
                        {.key = ValueKey(key + "-count"),
                         .style = wx.bodySmall().merge({.color = wx.secondaryText()})}));
  header.push_back(Spacer());
  // Only sick leave offers cover from the header, and only if a handler was supplied. The leave
  // and the name are captured by value because the section does not outlive build.
  if (s.leave && s.leave->isSick() && p.onCover)
    header.push_back(TextButton({.key = ValueKey(key + "-cover"),
                                 .onPressed = [cover = p.onCover, leave = *s.leave, name = s.name] {
                                   cover(leave, name);
                                 },
                                 .child = Text("Cover jobs")}));
  std::vector<Widget> children{Padding(
      {.padding = EdgeInsets::symmetric(0, p.compact ? 2 : 6), .child = Row({.spacing = 8, .children = std::move(header)})})};
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    if (i > 0) {
      // Compares each job with the one before it, which is the previous stop because entries are
      // sorted by start. The first job has no predecessor. An unknown or zero drive time adds no
      // line, and the index in the key is that of the later job, so "-drive-1" sits between the
      // first and second cards.
      const auto minutes = DispatchTravelHelper::driveMinutesBetween(s.entries[i - 1], s.entries[i]);
      if (minutes && *minutes > 0)
        children.push_back(driveHintLine(wx, key + "-drive-" + std::to_string(i), *minutes));
    }
    children.push_back(jobCard(wx, s.entries[i], p));
  }
  return Padding({.key = ValueKey(key),
                  .padding = EdgeInsets::fromLTRB(0, 0, 0, p.compact ? 6 : 12),
                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min,
                                   .children = std::move(children)})});
}

}  // namespace

// Lays out the sections in display order first, then deals the sorted entries into them, and drops
// the empty ones last. Empty sections cannot be dropped earlier, because a later entry might still
// belong to one.
std::vector<DispatchListSection> groupDispatchSections(
    const std::vector<DispatchBoardEntry>& entries, const std::vector<TechniciansRow>& technicians,
    const TechnicianLeaveIndex& leave, const base::DateTime& day) {
  std::vector<DispatchListSection> sections;
  // Runs parallel to sections and marks those that come from the technicians argument. Each push
  // to sections needs a matching push here, or the final filter reads the wrong flag.
  std::vector<bool> given;
  for (const auto& t : technicians) {
    const auto id = t.getField<std::int64_t>("id");
    // A row without an id cannot be matched to any entry, so it gets no section.
    if (!id) continue;
    const auto name = t.getField<std::string>("full_name");
    // A missing or blank name falls back to the id, as in "Technician 7". A usable name is kept
    // untrimmed.
    const bool named = name && name->find_first_not_of(" \t\n") != std::string::npos;
    sections.push_back({.name = named ? *name : "Technician " + std::to_string(*id),
                        .technicianId = id,
                        .leave = leave.forTechOn(id, day)});
    given.push_back(true);
  }
  sections.push_back({.name = kUnassignedSectionName, .unassigned = true});
  given.push_back(false);
  // Kept as an index because sections may still grow below, and a reallocation would leave a
  // reference or iterator dangling.
  const std::size_t unassigned = sections.size() - 1;
  std::vector<DispatchBoardEntry> sorted = entries;
  // Stable, so jobs with the same start keep the order they had in the input.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.scheduledAt < b.scheduledAt; });
  for (const auto& e : sorted) {
    if (!e.technicianId) {
      sections[unassigned].entries.push_back(e);
      continue;
    }
    // Both sides are optionals, and the entry's id is known to be set here. The unassigned section
    // has none and therefore never matches.
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const auto& s) { return s.technicianId == e.technicianId; });
    // The entry's technician is not among the given ones, so a section is opened at the end,
    // labelled from the entry and without leave. push_back may have invalidated the iterator, so
    // it is taken again before use.
    if (it == sections.end()) {
      sections.push_back({.name = dispatchTechnicianLabel(e), .technicianId = e.technicianId});
      given.push_back(false);
      it = sections.end() - 1;
    }
    it->entries.push_back(e);
  }
  std::vector<DispatchListSection> kept;
  // Keeps a section that has jobs, or that belongs to a given technician who is off. An empty
  // "Unassigned" section goes, as does a given technician on duty with no jobs.
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (!sections[i].entries.empty() || (given[i] && sections[i].leave))
      kept.push_back(std::move(sections[i]));
  return kept;
}

std::optional<TechLocationPin> pinOfEntryTechnician(const DispatchBoardEntry& entry,
                                                    const std::vector<TechLocationPin>& pins) {
  // A job without a technician name, or with a blank one, stops before the search. Otherwise a
  // blank name would equal that of a pin whose name is blank too.
  if (!entry.technicianName) return std::nullopt;
  const std::string name = lowerTrimmed(*entry.technicianName);
  if (name.empty()) return std::nullopt;
  for (const auto& pin : pins)
    if (lowerTrimmed(pin.name) == name) return pin;
  return std::nullopt;
}

// Takes its arguments by value because it is a coroutine: the copies live in its frame across the
// co_await, where references could outlast the caller's objects.
base::Future<std::string> onMyWayEta(DispatchBoardEntry entry, std::vector<TechLocationPin> pins) {
  const std::string scheduled = " (scheduled " + intl::formatDate("jm", entry.scheduledAt) + ")";
  if (!entry.latitude || !entry.longitude) co_return scheduled;
  // Another technician's distance would quote a wrong arrival; the schedule is honest.
  const auto pin = pinOfEntryTechnician(entry, pins);
  if (!pin) co_return scheduled;
  // A result of 0 is still quoted as "about 0 min away"; it does not fall back to the scheduled
  // time.
  const int minutes = co_await DispatchTravelHelper::driveMinutesBetweenAsync(
      pin->latitude, pin->longitude, *entry.latitude, *entry.longitude);
  co_return " \u2014 about " + std::to_string(minutes) + " min away (est.)";
}

Widget DispatchListView::build(BuildContext& context) const {
  const auto& wx = WexloomTheme::of(context);
  const auto& p = props;
  std::vector<Widget> items;
  // The compact layout skips the banners and chips, so none of their counts are worked out for it.
  if (!p.compact) {
    const auto atRisk = static_cast<std::size_t>(std::count_if(
        p.dayEntries.begin(), p.dayEntries.end(),
        [](const auto& e) { return e.planningStatus == "at_risk"; }));
    const auto unassigned = static_cast<std::size_t>(std::count_if(
        p.dayEntries.begin(), p.dayEntries.end(), [](const auto& e) { return !e.technicianId; }));
    const auto onDay = p.leave.onDay(p.day);
    if (!onDay.empty()) {
      const auto sick = p.leave.sickOn(p.day);
      // Counts only jobs of technicians who are sick, not those on other leave. Two sick
      // technicians with 2 and 1 listed jobs give 3, and the banner says "3 jobs still assigned".
      std::size_t stillAssigned = 0;
      for (const auto& l : sick)
        stillAssigned += static_cast<std::size_t>(
            std::count_if(p.entries.begin(), p.entries.end(),
                          [&](const auto& e) { return e.technicianId == l.technicianId; }));
      std::string text;
      for (const auto& l : onDay)
        text += (text.empty() ? "" : ", ") + l.technicianName + " (" + l.shortBadge() + ")";
      text += stillAssigned == 0
                  ? ". They show as off and should not take new work."
                  : ". " + plural(stillAssigned, "job") + " still assigned \u2014 cover them or text a delay.";
      std::vector<Widget> row{Icon(kBeachIcon, {.size = 20, .color = wx.warning()}),
                              Expanded({.child = Text(text, {.key = ValueKey("dispatch-off-banner-text"),
                                                             .style = wx.bodyMedium()})})};
      // A count above zero means at least one sick leave was found, which is what makes
      // sick.front() valid here.
      if (stillAssigned > 0 && p.onCover)
        row.push_back(TextButton({.key = ValueKey("dispatch-off-banner-cover"),
                                  .onPressed = [cover = p.onCover, first = sick.front()] {
                                    cover(first, first.technicianName);
                                  },
                                  .child = Text("Cover")}));
      items.push_back(warningBox(wx, "dispatch-off-banner", false, std::move(row)));
    }
    if (atRisk > 0)
      items.push_back(warningBox(
          wx, "dispatch-at-risk-banner", false,
          {Icon(kWarningIcon, {.size = 20, .color = wx.warning()}),
           Expanded({.child = Text(plural(atRisk, "job") + " at risk \u2014 parts may not arrive in time",
                                   {.key = ValueKey("dispatch-at-risk-text"), .style = wx.bodyMedium()})})}));
    std::vector<Widget> chips{Chip({.key = ValueKey("dispatch-chip-unassigned"),
                                    .label = Text("Unassigned (" + std::to_string(unassigned) + ")"),
                                    .selected = p.unassignedOnly,
                                    .onSelected = p.onUnassignedOnly})};
    // With no job at risk the chip is left out, while the unassigned chip is shown even at 0.
    if (atRisk > 0)
      chips.push_back(Chip({.key = ValueKey("dispatch-chip-at-risk"),
                            .label = Text("At risk (" + std::to_string(atRisk) + ")"),
                            .selected = p.atRiskOnly,
                            .onSelected = p.onAtRiskOnly}));
    items.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
                             .child = Wrap({.spacing = 8, .runSpacing = 6, .children = std::move(chips)})}));
  }
  // The temporary vector lives until the loop ends, so the reference to each section stays valid
  // while it is rendered.
  for (const auto& s : groupDispatchSections(p.entries, p.technicians, p.leave, p.day))
    items.push_back(section(wx, s, p));
  return ListView({.key = ValueKey("dispatch-list"),
                   .padding = p.compact ? EdgeInsets::all(8) : EdgeInsets::fromLTRB(12, 8, 12, 24),
                   .children = std::move(items)});
}

}  // namespace app
