/*
 * Shows and edits the two notes of a job, access and dispatcher, and saves them to the local
 * database before pushing them to the cloud. The two text controllers are the card's working copy:
 * the parent's props, a cloud lookup and the user's typing all write to them, and the sections,
 * the editor and save() read from them. The flags editing_, autoOpened_ and dirty_ decide which
 * writer may win, so that late data does not replace what someone has typed. A save goes through
 * writeAndPush(), which counts as failed only if the local row is wrong, and then reports to the
 * parent through onSaved.
 */
#include "app/widgets/job_notes_card.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/l10n/app_localizations.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "engine/core/clipboard.h"
#include "engine/core/focus.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kNotesIcon{0xe26c}, kHeadset{0xe311};
constexpr Color kAccessColour{0xffd97706};
constexpr Color kOfficeColour{0xff4b986c};

// Turns an emptied note into "no value". It does not trim, so callers trim first; otherwise a note
// of spaces would be kept as text.
std::optional<std::string> noneIfEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Takes a copy of the overrides and fills each unset function with the real one. One function can
// thus be replaced on its own, and the shared overrides object is not altered by the defaults.
JobNotesCardServices services() {
  JobNotesCardServices s = JobNotesCardServices::overrides();
  if (!s.updateJobNotes)
    s.updateJobNotes = [](std::optional<std::string> access, std::optional<std::string> dispatcher,
                          std::string jobId) {
      return SQLiteManager::instance().updateJobNotes(access, dispatcher, jobId);
    };
  if (!s.readBack)
    s.readBack = [](std::string jobId) -> base::Future<std::optional<sqlite::Row>> {
      auto rows = co_await SQLiteManager::database()->rawQuery(
          "SELECT access_notes, dispatcher_notes, synced FROM local_jobs "
          "WHERE job_id = ? OR job_Id = ? LIMIT 1",
          {jobId, jobId});
      if (rows.empty()) co_return std::nullopt;
      co_return rows.front();
    };
  if (!s.pushJob)
    s.pushJob = [](std::string jobId) -> base::Future<void> {
      co_await JobCloudSync::pushLocalJobByBusinessId(co_await SyncContext::current(), jobId);
    };
  if (!s.requestSync)
    s.requestSync = [](bool force, bool pushOnly) {
      JobAutoSyncService::instance().requestSync(force, pushOnly);
    };
  if (!s.hydrateNotes)
    s.hydrateNotes = [](std::string jobId) -> base::Future<HydratedNotes> {
      co_return co_await JobCloudSync::hydrateJobNotesFromCloud(co_await SyncContext::current(),
                                                                jobId);
    };
  return s;
}

// The write, its proof and the push. Not owned by the card: once started it completes even when
// the card closes meanwhile. Fails only when the local row was not written as asked.
base::Future<void> writeAndPush(JobNotesCardServices s, std::optional<std::string> access,
                                std::optional<std::string> dispatcher, std::string jobId) {
  const int changed = co_await s.updateJobNotes(access, dispatcher, jobId);
  // An update that matches no row is not an error to the database, so the count has to be checked,
  // or notes for an unknown job would seem saved.
  if (changed < 1) throw std::runtime_error("Job notes update matched 0 rows");
  // Reads the row back and compares both columns with what was asked for. This happens before the
  // push, so a bad local write is reported to the user and is not sent on.
  const auto row = co_await s.readBack(jobId);
  if (!row) throw std::runtime_error("Job notes verify: row missing after update");
  if (!((*row)["access_notes"] == sqlite::Value(access)) ||
      !((*row)["dispatcher_notes"] == sqlite::Value(dispatcher)))
    throw std::runtime_error("Job notes verify mismatch after update");
  // From here on the notes are stored locally, so a failed push must not fail the save. It is only
  // remembered, and a forced, push-only sync is requested instead.
  bool pushed = true;
  try {
    co_await s.pushJob(jobId);
  } catch (const std::exception&) {
    pushed = false;
  }
  // Offline or refused: the row stays unsynced and the next pass takes it.
  if (!pushed) s.requestSync(true, true);
}

void unfocusAll() {
  // There may be no focused node, in which case nothing happens.
  if (auto* node = Binding::instance().focusManager().primaryFocus()) node->unfocus();
}

// The rounded box of one note, in its colour.
Widget noteBox(Color colour, Widget child) {
  return Container({.padding = EdgeInsets::all(10),
                    .decoration = BoxDecoration{.border = Border::all({colour.withOpacity(0.35)}),
                                                .borderRadius = BorderRadius::circular(10)},
                    .child = std::move(child)});
}

Widget noteHeader(const WexloomTheme& theme, const IconData& icon, Color colour,
                  const std::string& label, Widget trailing = nullptr) {
  std::vector<Widget> row = {
      Icon(icon, {.size = 18, .color = colour}),
      SizedBox({.width = 6}),
      Expanded({.child = Text(label, {.style = theme.labelMedium().merge(
                                          {.color = colour, .fontWeight = 700})})}),
  };
  // A header without a trailing widget, as in the editor, gets no extra child; the read view
  // passes its copy button here.
  if (trailing) row.push_back(std::move(trailing));
  return Row({.children = std::move(row)});
}

// The card has three bodies: the editor, the filled sections and an empty box. An editor that
// opened by itself may be refilled or closed by arriving notes until the user types; one that the
// user opened may not.
class JobNotesCardState : public State<JobNotesCard> {
 public:
  void initState() override {
    // Taken once per card, so an override must be in place before the card is mounted. The
    // controllers follow at once because hasAny() below reads them.
    services_ = services();
    accessCtrl_ = TextEditingController::create(props().accessNotes.value_or(""));
    dispatcherCtrl_ = TextEditingController::create(props().dispatcherNotes.value_or(""));
    // A writable card without notes starts in the editor. autoOpened_ records that nobody asked
    // for it, which lets notes that arrive later close it again.
    if (!props().readOnly && !hasAny()) {
      editing_ = true;
      autoOpened_ = true;
    }
    // Notes may exist in the cloud though the parent passed none, so the card looks for them
    // itself. It waits until the first frame is done, and the weak pointer covers a card closed
    // before then.
    if (!hasAny() && !trimmed(props().jobId).empty() && !props().readOnly) {
      std::weak_ptr<JobNotesCardState> weak = selfAs<JobNotesCardState>();
      Binding::instance().addPostFrameCallback([weak] {
        if (auto self = weak.lock(); self && self->mounted()) (void)self->hydrateFromCloud();
      });
    }
  }

  void didUpdateWidget(const JobNotesCard& old) override {
    // Compares the old and new props rather than props and controllers, so a parent rebuild with
    // unchanged notes leaves the text alone.
    const bool accessChanged = old.props.accessNotes != props().accessNotes;
    const bool dispatcherChanged = old.props.dispatcherNotes != props().dispatcherNotes;
    if (!accessChanged && !dispatcherChanged) return;
    // Keeps the user's work: an editor opened by hand blocks the new values even before any
    // typing, while one that opened by itself blocks them only once dirty_ is set.
    if ((editing_ && !autoOpened_) || dirty_) return;
    // Only the note that changed is written, so the other controller keeps its text, for example
    // one filled from the cloud.
    if (accessChanged) accessCtrl_->setText(props().accessNotes.value_or(""));
    if (dispatcherChanged) dispatcherCtrl_->setText(props().dispatcherNotes.value_or(""));
    closeAutoOpenedEditorWhenFilled();
  }

  void dispose() override {
    accessCtrl_.reset();
    dispatcherCtrl_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    std::vector<Widget> header = {
        Icon(kNotesIcon, {.size = 22, .color = theme.primary()}),
        SizedBox({.width = 8}),
        Expanded({.child = Text(l10n.notes(), {.style = theme.titleMedium()})}),
    };
    if (!editing_ && !props().readOnly) {
      header.push_back(TextButton(
          {.key = ValueKey("job-notes-open"),
           .onPressed = [this] { openEditor(); },
           .child = Row({.mainAxisSize = MainAxisSize::min,
                         .children = {Icon(Icons::edit, {.size = 16}), SizedBox({.width = 4}),
                                      Text(hasAny() ? l10n.edit() : l10n.add())}})}));
    }
    std::vector<Widget> children = {Row({.children = std::move(header)}), SizedBox({.height = 10})};
    // The editor comes first, because hasAny() also becomes true while a note is being typed and
    // would otherwise switch to the sections on the next build.
    if (editing_) {
      addEditor(children, theme, l10n);
    } else if (hasAny()) {
      addSections(children, theme, l10n);
    } else {
      children.push_back(emptyBox(theme, l10n));
    }
    return Card(
        {.child = Padding({.padding = EdgeInsets::all(16),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(children)})})});
  }

 private:
  const JobNotesCardProps& props() const { return widget().props; }

  // Asks the controllers, not the props, so unsaved and cloud-filled text counts as well. Spaces
  // alone do not count.
  bool hasAny() const {
    return !trimmed(accessCtrl_->text()).empty() || !trimmed(dispatcherCtrl_->text()).empty();
  }

  // Leaves an editor that the user opened as it is. It only changes fields; hydrateFromCloud()
  // calls it inside its setState.
  void closeAutoOpenedEditorWhenFilled() {
    if (autoOpened_ && hasAny()) {
      editing_ = false;
      autoOpened_ = false;
    }
  }

  void openEditor() {
    setState([this] {
      editing_ = true;
      // Clearing autoOpened_ makes this the user's editor, so didUpdateWidget() stops replacing
      // the text from now on.
      autoOpened_ = false;
      dirty_ = false;
    });
  }

  void cancelEdit() {
    unfocusAll();
    setState([this] {
      // Goes back to what the parent last passed, dropping typed text. Clearing dirty_ then lets
      // later prop changes through again.
      accessCtrl_->setText(props().accessNotes.value_or(""));
      dispatcherCtrl_->setText(props().dispatcherNotes.value_or(""));
      editing_ = false;
      autoOpened_ = false;
      dirty_ = false;
    });
  }

  void showSnack(const std::string& text, base::Duration duration = std::chrono::seconds(4)) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = duration})));
  }

  // Fills the card from the cloud when it was mounted without notes. A failed lookup is only
  // logged, since the card works without it.
  ui::Task<> hydrateFromCloud() {
    const std::string id = trimmed(props().jobId);
    if (id.empty() || dirty_) co_return;
    base::debugConsole("JobNotesCard: self-hydrate for " + id);
    HydratedNotes found;
    try {
      found = co_await services_.hydrateNotes(id);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobNotesCard: self-hydrate failed: ") + e.what());
      co_return;
    }
    // Checked a second time because the user may have started typing during the lookup; the typed
    // text then wins and the cloud result is dropped.
    if (dirty_) co_return;
    if (!found.access && !found.dispatcher) {
      base::debugConsole("JobNotesCard: self-hydrate found nothing");
      co_return;
    }
    base::debugConsole(std::string("JobNotesCard: self-hydrate filled access=") +
                       (found.access ? "true" : "false") +
                       " dispatcher=" + (found.dispatcher ? "true" : "false"));
    setState([&] {
      // A note that was not found leaves its field untouched. If only the access note is found,
      // the dispatcher field stays as it was and the editor closes if it had opened by itself.
      if (found.access) accessCtrl_->setText(*found.access);
      if (found.dispatcher) dispatcherCtrl_->setText(*found.dispatcher);
      closeAutoOpenedEditorWhenFilled();
    });
    // Hands the found notes to the parent as well; one that was not found is passed as nullopt.
    if (props().onSaved) props().onSaved(found.access, found.dispatcher);
  }

  ui::Task<> save() {
    // Stored notes have no outer spaces: "  side gate  " is saved as "side gate", and a field with
    // only spaces is saved as no value, which is how a note is deleted.
    const auto access = noneIfEmpty(trimmed(accessCtrl_->text()));
    const auto dispatcher = noneIfEmpty(trimmed(dispatcherCtrl_->text()));
    const std::string id = trimmed(props().jobId);
    const auto& l10n = AppLocalizations::of(context());
    // Without a job id no row could match, so the user is told at once and the editor stays open.
    if (id.empty()) {
      showSnack(l10n.couldNotSaveNotes());
      co_return;
    }
    // While this is set, Save and Cancel have no callback, so a second save or a cancel cannot
    // start during the write.
    setState([this] { saving_ = true; });
    bool ok = true;
    try {
      // Returns after the push attempt, not just after the local write, so the spinner lasts for
      // both.
      co_await writeAndPush(services_, access, dispatcher, id);
      unfocusAll();
      // Gives the event loop a turn between dropping the focus and the rebuild that takes the text
      // fields away.
      co_await base::delay(base::Duration::zero());
      setState([this] {
        editing_ = false;
        saving_ = false;
        autoOpened_ = false;
        dirty_ = false;
      });
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) {
      // Only saving_ is reset. The editor stays open, and the text and dirty_ are kept, so the
      // user can try again and arriving props do not replace the text.
      setState([this] { saving_ = false; });
      showSnack(AppLocalizations::of(context()).couldNotSaveNotes());
      co_return;
    }
    std::weak_ptr<JobNotesCardState> weak = selfAs<JobNotesCardState>();
    // The parent is told after the frame that shows the closed editor. When it passes the saved
    // notes back, editing_ and dirty_ are already false and didUpdateWidget() accepts them. The
    // notes are captured by value because save() has ended by then.
    Binding::instance().addPostFrameCallback([weak, access, dispatcher] {
      auto self = weak.lock();
      if (self && self->mounted() && self->props().onSaved)
        self->props().onSaved(access, dispatcher);
    });
  }

  // One labelled field of the editor. Typing sets dirty_ without a setState, as build() does not
  // read that flag.
  Widget editField(const WexloomTheme& theme, const char* key, const IconData& icon, Color colour,
                   const std::string& label, const std::string& hint,
                   const std::shared_ptr<TextEditingController>& controller) {
    return noteBox(
        colour, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .children = {
                            noteHeader(theme, icon, colour, label),
                            TextField({.key = ValueKey(key),
                                       .controller = controller,
                                       .decoration = {.hintText = hint, .isDense = true},
                                       .maxLines = 3,
                                       .minLines = 2,
                                       .onChanged = [this](const std::string&) { dirty_ = true; }}),
                        }}));
  }

  void addEditor(std::vector<Widget>& children, const WexloomTheme& theme,
                 const AppLocalizations& l10n) {
    children.push_back(editField(theme, "job-notes-access-field", Icons::lock, kAccessColour,
                                 l10n.accessAndEntry(), l10n.accessAndEntryHint(), accessCtrl_));
    children.push_back(SizedBox({.height = 10}));
    children.push_back(editField(theme, "job-notes-dispatcher-field", kHeadset, kOfficeColour,
                                 l10n.jobNotes(), l10n.jobNotesHint(), dispatcherCtrl_));
    children.push_back(SizedBox({.height = 12}));
    std::vector<Widget> row;
    // Cancel is offered only if there is something to go back to or to discard. A new job with no
    // notes, in the props or in the fields, gets Save alone.
    const bool canReturn = hasAny() || !props().accessNotes.value_or("").empty() ||
                           !props().dispatcherNotes.value_or("").empty();
    if (canReturn) {
      row.push_back(
          TextButton({.key = ValueKey("job-notes-cancel"),
                      .onPressed = saving_ ? std::function<void()>()
                                           : std::function<void()>([this] { cancelEdit(); }),
                      .child = Text(l10n.cancel())}));
    }
    row.push_back(Spacer());
    row.push_back(FilledButton(
        {.key = ValueKey("job-notes-save"),
         .onPressed =
             saving_ ? std::function<void()>() : std::function<void()>([this] { (void)save(); }),
         .style = {.backgroundColor =
                       [](const WidgetStates& s) {
                         return std::optional<Color>(s.disabled ? kOfficeColour.withOpacity(0.6)
                                                                : kOfficeColour);
                       },
                   .foregroundColor =
                       [](const WidgetStates&) { return std::optional<Color>(Colors::white); }},
         .child = saving_ ? SizedBox({.width = 16,
                                      .height = 16,
                                      .child = CircularProgressIndicator(
                                          {.color = Colors::white, .strokeWidth = 2})})
                          : Text(l10n.saveNotes())}));
    children.push_back(Row({.children = std::move(row)}));
  }

  // One note in the read view. The given key is a prefix: "job-notes-access" yields
  // "job-notes-access-copy" for the button and "job-notes-access-text" for the text.
  Widget section(const WexloomTheme& theme, const char* key, const IconData& icon, Color colour,
                 const std::string& label, const std::string& text) {
    // Label and text are captured by value, so the tap copies exactly what this build displayed.
    // The confirmation stays for one second instead of the default four.
    auto copy = [this, label, text] {
      base::unawaited(Clipboard::setText(text));
      showSnack(label + copiedSuffix(), std::chrono::seconds(1));
    };
    return noteBox(
        colour,
        Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {
                    noteHeader(theme, icon, colour, label,
                               IconButton({.key = ValueKey(std::string(key) + "-copy"),
                                           .onPressed = copy,
                                           .tooltip = label,
                                           .child = Icon(Icons::content_copy, {.size = 16})})),
                    SizedBox({.height = 4}),
                    Text(text, {.key = ValueKey(std::string(key) + "-text"),
                                .style = theme.bodyMedium()}),
                }}));
  }

  std::string copiedSuffix() const {
    // The leading space separates the word from the note's label in front of it.
    return AppLocalizations::of(context()).isSpanish() ? " copiado" : " copied";
  }

  void addSections(std::vector<Widget>& children, const WexloomTheme& theme,
                   const AppLocalizations& l10n) {
    const std::string access = trimmed(accessCtrl_->text());
    const std::string dispatcher = trimmed(dispatcherCtrl_->text());
    if (!access.empty())
      children.push_back(section(theme, "job-notes-access", Icons::lock, kAccessColour,
                                 l10n.accessAndEntry(), access));
    // The gap belongs between two boxes, so it is added only when both notes are present.
    if (!access.empty() && !dispatcher.empty()) children.push_back(SizedBox({.height = 10}));
    if (!dispatcher.empty())
      children.push_back(section(theme, "job-notes-dispatcher", kHeadset, kOfficeColour,
                                 l10n.jobNotes(), dispatcher));
  }

  Widget emptyBox(const WexloomTheme& theme, const AppLocalizations& l10n) {
    return InkWell(
        {.key = ValueKey("job-notes-empty"),
         .onTap = props().readOnly ? std::function<void()>()
                                   : std::function<void()>([this] { openEditor(); }),
         .borderRadius = BorderRadius::circular(10),
         .child = Container(
             {.padding = EdgeInsets::all(14),
              .decoration = BoxDecoration{.border = Border::all({theme.alternate()}),
                                          .borderRadius = BorderRadius::circular(10)},
              .child = Text(l10n.addAccessCodesHint(), {.style = theme.bodyMedium().merge(
                                                            {.color = theme.secondaryText()})})})});
  }

  JobNotesCardServices services_;
  std::shared_ptr<TextEditingController> accessCtrl_;
  std::shared_ptr<TextEditingController> dispatcherCtrl_;
  bool editing_ = false;
  bool saving_ = false;
  // True while the editor is open only because the card had no notes. Opening by hand, cancelling,
  // saving or arriving notes clear it.
  bool autoOpened_ = false;
  // True once the user has typed since the editor was last opened, cancelled or saved. It holds
  // back both prop updates and the cloud lookup.
  bool dirty_ = false;
};

}  // namespace

JobNotesCard::JobNotesCard(JobNotesCardProps p) : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> JobNotesCard::createState() const {
  return std::make_shared<JobNotesCardState>();
}

Widget jobNotesCard(JobNotesCardProps props) {
  return std::make_shared<JobNotesCard>(std::move(props));
}

// One shared object, created on first use. Functions left unset mean the real service, and a
// change affects only cards mounted afterwards.
JobNotesCardServices& JobNotesCardServices::overrides() {
  static JobNotesCardServices s;
  return s;
}

}  // namespace app
