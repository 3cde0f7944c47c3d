/*
 * Loads the visit-prep record behind a local job id and draws it as a tinted card, or as nothing
 * when there is no record to show. A load turns the page's id into a backend id, reads the record
 * through VisitPrepService and stores it for build. The buttons write a new status through the
 * same service and then load again, so the card shows what the service reports, not what was
 * tapped. Loads can overlap, and a generation counter lets only the latest one store its result.
 */
#include "app/widgets/visit_prep_card.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/services/jobs/job_id_resolver.h"
#include "app/services/recurring/visit_prep_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Converts to local time once, before formatting, so the day and the hour agree: 15:30 local on
// March 5 gives "Mar 5 3:30 PM".
std::string moment(const base::DateTime& when) {
  const base::DateTime local = when.toLocal();
  return intl::formatDate("MMMd", local) + " " + intl::formatDate("h:mm a", local);
}

// A confirmed record shows when it was confirmed and leaves its deadline out, even if it has one.
// A missing time adds nothing, so a blocked record without a deadline reads just as describe()
// words it.
std::string subline(const VisitPrep& prep) {
  std::string out = prep.describe().value_or("");
  if (prep.status == VisitPrepStatus::confirmed) {
    if (prep.confirmedAt) out += " · " + moment(*prep.confirmedAt);
  } else if (prep.deadline) {
    out += " Cutoff " + moment(*prep.deadline) + ".";
  }
  return out;
}

class VisitPrepCardState : public State<VisitPrepCardWidget> {
 public:
  void initState() override { refresh(); }

  void didUpdateWidget(const VisitPrepCardWidget& old) override {
    // Only the job id decides what is read; a change of readOnly alone shows at the next build
    // without a new read.
    if (old.props.localJobId != widget().props.localJobId) refresh();
  }

  // Starts a new load; a load still running for an older id is dropped when it ends.
  void refresh() { future_ = std::make_shared<base::Future<void>>(load()); }

  Widget build(BuildContext& context) override {
    // prep_ still holds the previous record while a reload runs, so loading_ has to hide it. A
    // waived check takes no space, which is why the card goes away once a skip has been stored and
    // read back.
    if (loading_ || !prep_ || prep_->status == VisitPrepStatus::notRequired)
      return SizedBoxShrink();
    const VisitPrep& prep = *prep_;
    const WexloomTheme& wx = WexloomTheme::of(context);
    // The awaiting look is the default; confirmed and blocked replace all three values together.
    const char* headline = kPrepAwaitingHeadline;
    IconData icon = Icons::hourglass_empty;
    Color tone = wx.warning();
    if (prep.status == VisitPrepStatus::confirmed) {
      headline = kPrepConfirmedHeadline;
      icon = Icons::verified;
      tone = wx.success();
    } else if (prep.status == VisitPrepStatus::blocked) {
      headline = kPrepBlockedHeadline;
      icon = Icons::warning;
      tone = wx.error();
    }

    std::vector<Widget> lines{Row({.children = {
                                       Icon(icon, {.size = 20, .color = tone}),
                                       SizedBox({.width = 8}),
                                       Expanded({.child = Text(headline, {.style = TextStyle{
                                                                              .fontWeight = 700}})}),
                                   }})};
    // A note made only of spaces counts as none and adds neither a line nor a gap.
    const std::string note = trimText(prep.note.value_or(""));
    if (!note.empty()) {
      lines.push_back(SizedBox({.height = 6}));
      lines.push_back(Text(note, {.key = ValueKey("visit-prep-note")}));
    }
    lines.push_back(SizedBox({.height = 6}));
    lines.push_back(Text(subline(prep), {.key = ValueKey("visit-prep-subline"),
                                         .style = TextStyle{.color = wx.secondaryText()}}));
    // A blocked record keeps its buttons, so a late confirmation can still be recorded.
    if (!widget().props.readOnly && prep.status != VisitPrepStatus::confirmed) {
      // The handlers hold the state weakly, so they don't keep it alive, and a tap that arrives
      // after the card is gone does nothing.
      std::weak_ptr<VisitPrepCardState> weak = selfAs<VisitPrepCardState>();
      auto action = [weak](VisitPrepStatus to) {
        return [weak, to] {
          if (auto s = weak.lock(); s && s->mounted()) (void)s->set(to);
        };
      };
      lines.push_back(SizedBox({.height = 10}));
      lines.push_back(Wrap(
          {.spacing = 8,
           .runSpacing = 8,
           .children = {
               FilledButton::tonal({.key = ValueKey("visit-prep-confirm"),
                                    .onPressed = action(VisitPrepStatus::confirmed),
                                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                                  .children = {Icon(Icons::check, {.size = 18}),
                                                               SizedBox({.width = 6}),
                                                               Text(kPrepTheyConfirmed)}})}),
               TextButton({.key = ValueKey("visit-prep-skip"),
                           .onPressed = action(VisitPrepStatus::notRequired),
                           .child = Text(kPrepSkipCheck)}),
           }}));
    }
    return Card({.key = ValueKey("visit-prep-" + std::string(visitPrepStatusKey(prep.status))),
                 .color = tone.withOpacity(0.08),
                 .elevation = 0,
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .children = std::move(lines)})})});
  }

 private:
  base::Future<void> load() {
    // Keeps the state alive across the suspensions below, since the card may be removed while a
    // read is under way.
    auto self = selfAs<VisitPrepCardState>();
    // If load 1 is waiting when load 2 starts, generation_ becomes 2; load 1 then resumes, finds 1
    // != 2 and leaves without touching prep_ or loading_.
    const int generation = ++generation_;
    // Copied before the first co_await, because the widget can be replaced during the wait.
    const std::string localJobId = widget().props.localJobId;
    setState([&] { loading_ = true; });
    std::optional<VisitPrep> prep;
    try {
      // An empty id, or one with no backend job, leaves prep empty and ends as no card.
      if (!localJobId.empty()) {
        auto& resolve = VisitPrepCardServices::overrides().backendJobId;
        const auto backendId =
            resolve ? co_await resolve(localJobId)
                    : co_await JobIdResolver::instance().supabaseJobIdFromLocalJobId(localJobId);
        if (backendId) prep = co_await VisitPrepService::instance().forJob(*backendId);
      }
    } catch (...) {
      prep.reset();  // a failed read shows no card
    }
    if (!self->mounted() || generation != generation_) co_return;
    // Both fields change in one step, so build never sees the old record with loading_ already
    // false.
    setState([&] {
      prep_ = std::move(prep);
      loading_ = false;
    });
  }

  // Writes to the record on show, then reloads whether or not the write was accepted, because
  // after a refusal the stored row may differ from what the card showed.
  base::Future<void> set(VisitPrepStatus to) {
    auto self = selfAs<VisitPrepCardState>();
    if (!prep_) co_return;
    const auto error = co_await VisitPrepService::instance().set(prep_->id, to);
    if (!self->mounted()) co_return;
    refresh();
    if (!error) co_return;
    // Without a messenger above the card the error text is dropped, but the reload has already
    // begun.
    if (auto* messenger = context().findAncestorState<ScaffoldMessengerState>())
      (void)messenger->showSnackBar(SnackBar({.content = Text(*error)}));
  }

  std::shared_ptr<base::Future<void>> future_;
  bool loading_ = true;
  std::optional<VisitPrep> prep_;
  int generation_ = 0;
};

}  // namespace

VisitPrepCardServices& VisitPrepCardServices::overrides() {
  // One instance serves the whole process, so a replacement stays in force until it is reset.
  static VisitPrepCardServices services;
  return services;
}

// The base class is built before the members, so p.key is read before p is moved from.
VisitPrepCardWidget::VisitPrepCardWidget(VisitPrepCardProps p)
    : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> VisitPrepCardWidget::createState() const {
  return std::make_shared<VisitPrepCardState>();
}

Widget VisitPrepCard(std::string localJobId, bool readOnly, Key key) {
  return make<VisitPrepCardWidget>(
      VisitPrepCardProps{.key = std::move(key), .localJobId = std::move(localJobId),
                         .readOnly = readOnly});
}

}  // namespace app
