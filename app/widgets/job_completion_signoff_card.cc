/*
 * Shows whether a customer has signed off a job, reading the job's backend row once per job id and
 * again on retry. load() turns the local id into the backend id, fetches the row and stores a row,
 * an error or neither; build() then picks the progress bar, the error with its retry button, a
 * card or an empty box. A counter lets only the latest load store its result, so overlapping reads
 * cannot mix jobs.
 */
#include "app/widgets/job_completion_signoff_card.h"

#include <optional>
#include <utility>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/signature_pad.h"
#include "base/future.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Ignores letter case, so "Completed" matches. A missing status becomes empty text and does not
// match.
bool isCompleteStatus(const std::optional<std::string>& status) {
  const std::string s = toLowerText(status.value_or(""));
  return s == "complete" || s == "completed";
}

class SignoffCardState : public State<JobCompletionSignoffCard> {
 public:
  // The future is dropped because load() reports its outcome, failures included, through setState.
  void initState() override { (void)load(); }

  // A parent rebuild with the same id keeps the result; only a different job is read again.
  void didUpdateWidget(const JobCompletionSignoffCard& old) override {
    if (old.props.jobId != widget().props.jobId) (void)load();
  }

  Widget build(BuildContext& context) override {
    // Checked first because row_ may still hold the previous job while a new one loads.
    if (loading_)
      return LinearProgressIndicator({.key = ValueKey("signoff-loading"), .minHeight = 2});
    // failure() dereferences error_, so it may only be called behind this check.
    if (error_) return failure(context);
    // The id has no backend counterpart or the query found no row: the card takes no space.
    if (!row_) return SizedBoxShrink();
    const auto signedAt = row_->completionSignedAt();
    // A signature outweighs the status: a signed job that is still "in_progress" shows as
    // received, while an unsigned one needs a complete status to show anything.
    const bool awaiting = !signedAt && isCompleteStatus(row_->status());
    if (!signedAt && !awaiting) return SizedBoxShrink();

    const WexloomTheme& wx = WexloomTheme::of(context);
    const Color tone = signedAt ? wx.success() : wx.warning();
    std::vector<Widget> lines{Row(
        {.children = {
             Icon(signedAt ? Icons::verified : Icons::pending_actions, {.size = 20, .color = tone}),
             SizedBox({.width = 8}),
             Expanded({.child = Text(signedAt ? kSignoffReceived : kSignoffAwaiting,
                                     {.style = TextStyle{.fontWeight = 700}})}),
         }})};
    lines.push_back(SizedBox({.height = 8}));
    if (signedAt) {
      // A signature can be stored without a name; the line then reads "Signed by client on ...".
      const auto name = row_->completionSignatureName();
      // Converted first, so that both date and time are given in the device's zone.
      const base::DateTime local = signedAt->toLocal();
      lines.push_back(Text("Signed by " + (name ? *name : std::string("client")) + " on " +
                           intl::formatDate("yMMMd", local) + " " + intl::formatDate("jm", local)));
      // A missing image and an empty one are treated alike: no preview and no gap for it.
      const std::string image = row_->completionSignatureData().value_or("");
      if (!image.empty()) {
        lines.push_back(SizedBox({.height = 8}));
        lines.push_back(SignatureImagePreview({.dataUrl = image, .height = 72}));
      }
    } else {
      lines.push_back(
          Text(kSignoffAwaitingBody, {.style = TextStyle{.color = wx.secondaryText()}}));
    }
    return Card({.key = ValueKey(signedAt ? "signoff-received" : "signoff-awaiting"),
                 .color = tone.withOpacity(0.08),
                 .elevation = 0,
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .children = std::move(lines)})})});
  }

 private:
  // A first read that failed says so and offers another try instead of loading for ever.
  Widget failure(BuildContext& context) {
    // The button's callback lives in the widget tree. A weak pointer keeps it from prolonging the
    // state's life.
    std::weak_ptr<SignoffCardState> weak = selfAs<SignoffCardState>();
    return Padding({
        .padding = EdgeInsets::symmetric(0, 8),
        .child =
            Row({.children =
                     {
                         Expanded({.child = Text(
                                       "Could not load the client sign-off: " + *error_,
                                       {.style = TextStyle{.color = Theme::of(context)
                                                                        .colorScheme.error}})}),
                         TextButton({.key = ValueKey("signoff-retry"),
                                     .onPressed =
                                         [weak] {
                                           // A tap may arrive after the state is gone or
                                           // unmounted, and is then ignored.
                                           if (auto s = weak.lock(); s && s->mounted())
                                             (void)s->load();
                                         },
                                     .child = Text("Retry")}),
                     }}),
    });
  }

  base::Future<void> load() {
    // Holds the state alive across the awaits, since members are read and written after them.
    auto self = selfAs<SignoffCardState>();
    // Marks this call as the newest. If job A loads as 1 and a switch to job B starts 2, A's late
    // answer finds 1 != 2 and returns without touching loading_, so B's progress bar stays.
    const int generation = ++generation_;
    // Copied before the first await, as the widget can be replaced in the meantime.
    const std::string jobId = widget().props.jobId;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    // Results gather in locals, so members stay untouched until the load is known to be current.
    std::optional<JobsRow> row;
    std::optional<std::string> error;
    try {
      const auto backendId = co_await JobIdResolver::instance().supabaseJobIdFromLocalJobId(jobId);
      // No backend id is not an error: row stays empty and the card disappears.
      if (backendId) {
        const std::int64_t id = *backendId;
        auto rows = co_await JobsTable().queryRows(
            [id](supabase::PostgrestQuery q) { return std::move(q.eq("id", id)); }, 1);
        if (!rows.empty()) row = std::move(rows.front());
      }
    } catch (...) {
      // Any exception from the lookup or the query ends up as text for the retry view.
      error = base::describeError(std::current_exception());
    }
    // A later load (another job, a retry) owns the card now.
    if (!self->mounted() || generation != generation_) co_return;
    // All three change in one setState. After a failure row is empty, so the previous job's row is
    // dropped too.
    setState([&] {
      row_ = std::move(row);
      error_ = std::move(error);
      loading_ = false;
    });
  }

  // True from the start, so a build before any result shows the progress bar.
  bool loading_ = true;
  std::optional<JobsRow> row_;
  std::optional<std::string> error_;
  int generation_ = 0;
};

}  // namespace

// The base is initialised before props, so p.key is read before p is moved from.
JobCompletionSignoffCard::JobCompletionSignoffCard(JobCompletionSignoffCardProps p)
    : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> JobCompletionSignoffCard::createState() const {
  return std::make_shared<SignoffCardState>();
}

Widget jobCompletionSignoffCard(JobCompletionSignoffCardProps props) {
  return make<JobCompletionSignoffCard>(std::move(props));
}

}  // namespace app
