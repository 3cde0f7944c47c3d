/*
 * Builds the card for one work session of a job, and the single line of elapsed and break time for
 * a running one. The card reads the row's start and end texts, decides from the end whether the
 * session is still open, and passes this with the stored and live figures to sessionFigures;
 * whichever of work, span and break seconds come back decide what the header and breakdown show.
 * Both widgets are wrapped in a Builder because language and theme are looked up from the build
 * context. Nothing here ticks or keeps state, so new live figures appear only when the caller
 * builds the widget again.
 */
#include "app/widgets/job_session_card.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/l10n/inline_texts.h"
#include "app/utils/job_session_durations.h"
#include "app/utils/local_datetime.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Where the lookup throws std::logic_error the texts fall back to English, so the widgets can
// still be built. Other exceptions pass through.
bool spanishIn(BuildContext& context) {
  try {
    return AppLocalizations::of(context).isSpanish();
  } catch (const std::logic_error&) {
    return false;
  }
}

// Null and whitespace-only text both come out empty, so the caller needs a single test.
std::string blankIfNull(const std::optional<std::string>& s) { return s ? trimText(*s) : ""; }

Widget timeChip(const std::string& label, const std::string& value, Color color) {
  return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Text(label, {.style = TextStyle{.color = color, .fontSize = 11,
                                                              .fontWeight = 700}}),
                              Text(value, {.style = TextStyle{.fontSize = 15}})}});
}

// The expanded label takes up the spare width and pushes the value to the right edge, which lines
// up the figures of successive rows.
Widget breakdownLine(const std::string& label, const std::string& value) {
  return Row({.children = {Expanded({.child = Text(label)}), Text(value)}});
}

}  // namespace

Widget LiveSessionStats(std::int64_t elapsedMs, std::int64_t breakMs) {
  return Builder({.builder = [=](BuildContext& context) -> Widget {
    const bool es = spanishIn(context);
    const WexloomTheme& wx = WexloomTheme::of(context);
    // Negative times are raised to 0 before the division, and part seconds are cut off: 61,999 ms
    // counts as 61 seconds, and -500 ms as 0.
    const std::string line =
        tr(es, "Elapsed ", "Transcurrido ") + fmtSessionSecs(std::max<std::int64_t>(0, elapsedMs) / 1000) +
        "  ·  " + tr(es, "Break ", "Descanso ") +
        fmtSessionSecs(std::max<std::int64_t>(0, breakMs) / 1000);
    return Center(Text(line, {.key = ValueKey("live-session-stats"),
                              .style = TextStyle{.color = wx.secondaryText(), .fontSize = 13}}));
  }});
}

Widget JobSessionCard(JobSessionCardProps p) {
  // The props are moved into the closure because the builder runs after this function has
  // returned. It may run again on a rebuild, so the body only reads or copies from p and must not
  // move out of it.
  return Builder({.builder = [p = std::move(p)](BuildContext& context) -> Widget {
    const bool es = spanishIn(context);
    const WexloomTheme& wx = WexloomTheme::of(context);
    const GetJobSessionsRow& row = p.row;
    const auto start = parseJobSessionTimestamp(row.startTime());
    const auto endText = row.endTime();
    // A missing or blank end time means the session is still running. An end text that is present
    // but yields no time leaves `end` empty with `open` false, so the card shows "—" as the end
    // instead of "Running".
    const bool open = !endText || trimText(*endText).empty();
    const auto end = open ? std::nullopt : parseJobSessionTimestamp(endText);
    const SessionFigures f = sessionFigures({.start = start,
                                             .end = end,
                                             .open = open,
                                             .storedDuration = row.duration(),
                                             .liveWorkMs = p.liveWorkMs,
                                             .liveElapsedMs = p.liveElapsedMs,
                                             .liveBreakMs = p.liveBreakMs});
    const std::string locale = es ? "es" : "en";
    // The date and time are converted to local time only here, for display. The header uses the
    // start alone, so a session that runs past midnight is listed under the day it began.
    auto dateOf = [&](const std::optional<base::DateTime>& d) {
      return d ? intl::formatDate("EEE, MMM d", d->toLocal(), locale) : std::string("—");
    };
    auto timeOf = [&](const std::optional<base::DateTime>& d) {
      return d ? intl::formatDate("h:mm a", d->toLocal(), locale) : std::string("—");
    };

    std::vector<Widget> header{Icon(Icons::calendar_today, {.size = 16}), SizedBox({.width = 6}),
                               Expanded({.child = Text(dateOf(start))})};
    // Only one of these is shown, in this order: the badge of an open session, the work time, the
    // elapsed span. An open session keeps the badge even when work seconds are known; those then
    // appear in the breakdown. With no figure at all, the header is just the date.
    if (open) {
      header.push_back(Container(
          {.padding = EdgeInsets::symmetric(8, 2),
           .decoration = BoxDecoration{.color = wx.success().withOpacity(0.15),
                                       .borderRadius = BorderRadius::circular(10)},
           .child = Text(tr(es, "In Progress", "En curso"),
                         {.style = TextStyle{.color = wx.success(), .fontSize = 12}})}));
    } else if (f.workSecs) {
      header.push_back(Text(tr(es, "Work ", "Trabajo ") + fmtSessionSecs(*f.workSecs),
                            {.style = TextStyle{.fontWeight = 700}}));
    } else if (f.spanSecs) {
      header.push_back(Text(tr(es, "Elapsed ", "Transcurrido ") + fmtSessionSecs(*f.spanSecs),
                            {.style = TextStyle{.fontWeight = 700}}));
    }

    std::vector<Widget> lines{Row({.children = std::move(header)})};
    // The column is read as text only after isText has confirmed it, so a null or other value
    // counts as no note and the line is left out.
    const std::string label = blankIfNull(row.data["notes"].isText()
                                              ? std::optional(row.data["notes"].asText())
                                              : std::nullopt);
    if (!label.empty())
      lines.push_back(Padding({.padding = EdgeInsets{.top = 6},
                               .child = Text(label, {.style = TextStyle{.fontSize = 16,
                                                                        .fontWeight = 700}})}));
    lines.push_back(Divider());
    std::vector<Widget> chips{
        Expanded({.child = timeChip(tr(es, "Start", "Iniciar"), timeOf(start), wx.success())})};
    // An open session has no end to show, so the second chip holds a placeholder and keeps the row
    // at two equal halves.
    if (open)
      chips.push_back(Expanded(
          {.child = timeChip(tr(es, "Running", "En marcha"), "…", wx.warning())}));
    else
      chips.push_back(
          Expanded({.child = timeChip(tr(es, "End", "Fin"), timeOf(end), wx.error())}));
    lines.push_back(Row({.children = std::move(chips)}));
    lines.push_back(SizedBox({.height = 8}));

    std::vector<Widget> breakdown;
    if (f.workSecs) breakdown.push_back(breakdownLine(tr(es, "Work", "Trabajo"), fmtSessionSecs(*f.workSecs)));
    if (f.spanSecs)
      breakdown.push_back(
          breakdownLine(tr(es, "Elapsed", "Transcurrido"), fmtSessionSecs(*f.spanSecs)));
    // Unlike work and elapsed, the break line is added without a condition, as 0 when unknown, so
    // the box is never empty.
    breakdown.push_back(
        breakdownLine(tr(es, "Break", "Descanso"), fmtSessionSecs(f.breakSecs.value_or(0))));
    lines.push_back(Container({.padding = EdgeInsets::all(10),
                               .decoration = BoxDecoration{.color = wx.primaryBackground(),
                                                           .borderRadius = BorderRadius::circular(8)},
                               .child = Column({.children = std::move(breakdown)})}));
    // The outer column stretches its children to the full width; Align lets the action keep its
    // own width at the left.
    if (p.action)
      lines.push_back(Align({.alignment = Alignments::centerLeft, .child = *p.action}));
    return Card({.key = p.key,
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .children = std::move(lines)})})});
  }});
}

}  // namespace app
