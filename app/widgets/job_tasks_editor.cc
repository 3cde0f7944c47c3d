/*
 * Edits a job's checklist in one of two modes chosen by whether the props carry a job id. With an
 * id, each change goes to the task service and the list is then read back, except for a reorder,
 * which moves the rows on screen first. Without one, the steps are drafts in memory, and a copy of
 * the whole list goes to the parent after each change. Both modes are turned into the same row
 * views, so one set of widgets serves them, and handlers address a step by its index. Waiting can
 * shift those indexes, so live handlers keep the task id taken before the first await.
 */
#include "app/widgets/job_tasks_editor.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/services/settings/trade_config.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/channels/method_channel.h"
#include "engine/core/focus.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/reorderable.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

const IconData kChecklist{0xe6b1}, kDragIndicator{0xe945}, kAddPhoto{0xe439}, kNoteFilled{0xf1fc},
    kNoteOutlined{0xe745}, kCamera{0xe412}, kGallery{0xe413};

// The last resort of chipLabels(): shown until the trade's own chips are known, and kept if
// finding them fails.
std::vector<std::string> defaultChips() {
  return {"Inspect", "Diagnose", "Repair", "Replace", "Test", "Cleanup", "Customer walkthrough"};
}

// Blank text returns early because substr() with npos as its start would throw. Otherwise the
// length is last - first + 1: in "  a b " the ends are 2 and 4, which gives the 3 characters "a
// b".
std::string trimmedText(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The cast to unsigned char is required, since tolower() is undefined for negative values and
// bytes of non-ASCII text can be negative. It works byte by byte, so it is meant for comparing,
// not for display.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Goes by the last extension, ignoring case: "a.b.PNG" gives image/png. A name without an
// extension, or with an unknown one, counts as JPEG.
std::string mimeOf(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : lower(fileName.substr(dot + 1));
  if (ext == "png" || ext == "webp" || ext == "gif" || ext == "bmp") return "image/" + ext;
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  return "image/jpeg";
}

// The desktop has no camera capture yet: both choices open the file chooser for one image.
base::Future<std::optional<JobStepImage>> pickFromFiles(bool camera) {
  base::Json args = {
      {"title", camera ? "Take photo" : "Choose from gallery"},
      {"acceptedTypes",
       base::Json::array({{{"label", "Images"},
                           {"mimeTypes", base::Json::array({"image/png", "image/jpeg", "image/webp",
                                                            "image/gif", "image/bmp"})}}})},
  };
  base::Json paths =
      co_await MethodChannel("baltrune/file_selector").invokeMethod("openFile", args);
  // Any reply other than a list that starts with a string counts as "nothing chosen", and
  // attachPhoto() then ends without a message.
  if (!paths.is_array() || paths.empty() || !paths.front().is_string()) co_return std::nullopt;
  const std::string path = paths.front().get<std::string>();
  std::ifstream in(path, std::ios::binary);
  // An unreadable file is thrown rather than returned as empty, so attachPhoto() can tell it from
  // a cancelled choice and show the reason.
  if (!in) throw std::runtime_error("cannot read " + path);
  JobStepImage image;
  image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only the part after the last slash is kept as the name: "/tmp/a.jpg" becomes "a.jpg". mimeOf()
  // later derives the type from it.
  const auto slash = path.rfind('/');
  image.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  co_return image;
}

// A step's photo goes to the current store like any job photo, filed under the step's title.
base::Future<std::optional<std::string>> uploadThroughAttachments(JobStepPhotoUpload upload) {
  // Two names change on the way: the folder's title is passed as the job title and the client's
  // folder name as the client name. An empty result is passed back and shown as a failed upload.
  co_return co_await JobAttachmentService::instance().uploadJobPhoto(JobPhotoUploadRequest{
      .clientName = std::move(upload.clientFolderName),
      .fileBytes = std::move(upload.bytes),
      .fileName = std::move(upload.fileName),
      .jobCode = std::move(upload.jobId),
      .jobId = upload.backendJobId,
      .jobTitle = std::move(upload.folderTitle),
      .jobStartDate = upload.jobStartDate,
      .mimeType = std::move(upload.mimeType),
      .organizationId = std::move(upload.organizationId),
      .taskId = std::move(upload.taskId),
      .taskTitle = std::move(upload.taskTitle),
      .userId = std::move(upload.userId),
  });
}

// The overrides with every empty member filled by the app's own service.
JobTasksEditorServices services() {
  // Fills a copy, so the shared overrides stay as they were set. The editor calls this once in
  // initState(), and overrides changed after that do not reach an editor that is already open.
  JobTasksEditorServices s = JobTasksEditorServices::overrides();
  // The lambdas capture the service object itself, not this local reference, so they may be called
  // after the function has returned.
  auto& tasks = JobTaskService::instance();
  if (!s.hydrateTasksFromCloud)
    s.hydrateTasksFromCloud = [&tasks](std::string id) { return tasks.hydrateTasksFromCloud(id); };
  if (!s.listForJob) s.listForJob = [&tasks](std::string id) { return tasks.listForJob(id); };
  if (!s.addTask)
    s.addTask = [&tasks](std::string id, std::string title) { return tasks.addTask(id, title); };
  if (!s.setDone)
    s.setDone = [&tasks](std::string id, bool done) { return tasks.setDone(id, done); };
  if (!s.updateNotes)
    s.updateNotes = [&tasks](std::string id, std::optional<std::string> notes) {
      return tasks.updateNotes(id, notes);
    };
  if (!s.remove) s.remove = [&tasks](std::string id) { return tasks.remove(id); };
  if (!s.reorderTasks)
    s.reorderTasks = [&tasks](std::string id, std::vector<std::string> ids) {
      return tasks.reorderTasks(id, ids);
    };
  if (!s.primaryTrade)
    s.primaryTrade = [] { return QuickPickService::instance().getPrimaryTrade(); };
  if (!s.stepsForPick)
    s.stepsForPick = [](std::string pick, std::string trade) {
      return QuickPickService::instance().stepsForPick(pick, trade);
    };
  if (!s.canEditJobPhotos)
    s.canEditJobPhotos = [] { return RoleAccessService::instance().canEdit(AppArea::jobPhotos); };
  if (!s.supabaseJobId)
    s.supabaseJobId = [](std::string id) {
      return JobIdResolver::instance().supabaseJobIdFromLocalJobId(id);
    };
  if (!s.photoFolderInfo)
    s.photoFolderInfo = [](std::optional<std::string> title,
                           std::string id) -> base::Future<JobPhotoFolderInfo> {
      // The storage provider is loaded before the folder is looked up, and so before the upload,
      // which comes later in attachPhoto(). An override of this member replaces both steps.
      co_await JobAttachmentService::instance().loadPreferredProvider();
      co_return co_await JobIdResolver::instance().photoFolderInfo(title, id);
    };
  if (!s.currentUserId) s.currentUserId = [] { return JobIdResolver::instance().currentUserId(); };
  if (!s.pickImage) s.pickImage = pickFromFiles;
  if (!s.uploadJobPhoto) s.uploadJobPhoto = uploadThroughAttachments;
  return s;
}

// Gives the receiver a list of its own, so edits on either side do not show up on the other.
std::vector<JobTaskDraft> copies(const std::vector<JobTaskDraft>& drafts) {
  return std::vector<JobTaskDraft>(drafts.begin(), drafts.end());
}

// Tells whether the parent really passed other steps or just rebuilt with equal ones. Order
// counts, a missing note equals an empty one, and a missing list differs from an empty list.
bool sameDrafts(const std::optional<std::vector<JobTaskDraft>>& a,
                const std::optional<std::vector<JobTaskDraft>>& b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    const auto &x = (*a)[i], &y = (*b)[i];
    if (x.title != y.title || x.isDone != y.isDone || x.notes.value_or("") != y.notes.value_or(""))
      return false;
  }
  return true;
}

// Lets a quiet reload skip the rebuild when nothing visible has changed. Order counts here too, so
// a reorder made elsewhere is noticed.
bool samePersisted(const std::vector<JobTask>& a, const std::vector<JobTask>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].taskId != b[i].taskId || a[i].isDone != b[i].isDone || a[i].title != b[i].title ||
        a[i].notes.value_or("") != b[i].notes.value_or(""))
      return false;
  return true;
}

// The note sheet's body: the field's controller lives as long as the sheet.
class NoteSheet : public StatefulWidget {
 public:
  NoteSheet(std::string title, std::string notes)
      : title(std::move(title)), notes(std::move(notes)) {}
  std::string title, notes;
  std::shared_ptr<StateBase> createState() const override;
};

class NoteSheetState : public State<NoteSheet> {
 public:
  // The controller starts with the existing note, so the sheet edits that text instead of
  // beginning blank.
  void initState() override {
    controller_ = TextEditingController::create(widget().notes);
    focus_ = FocusNode::create();
  }
  void dispose() override {
    controller_.reset();
    focus_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The closures below run after build() has returned, so they hold a pointer to the element's
    // context and not to a local.
    BuildContext* ctx = &context;
    // The two ways of popping carry different meanings. Popping with a text, even an empty one, is
    // a save, and an empty text clears the note; popping without a value is a cancel, which the
    // caller sees as nullopt and leaves the note alone.
    auto close = [this, ctx](std::optional<std::string> text) {
      focus_->unfocus();
      if (text)
        Navigator::pop(*ctx, *text);
      else
        Navigator::pop(*ctx);
    };
    return Padding(
        {.padding = EdgeInsets{.left = 20, .top = 8, .right = 20, .bottom = 20},
         .child =
             Column(
                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {
                      Text(widget().title,
                           {.style = theme.titleMedium().merge({.fontWeight = 700})}),
                      SizedBox({.height = 6}),
                      Text("Add a note for this step (shown on the invoice if included).",
                           {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                      SizedBox({.height = 12}),
                      TextField({.key = ValueKey("task-note-field"),
                                 .controller = controller_,
                                 .focusNode = focus_,
                                 .decoration = {.hintText = JobTaskService::noteHintForTitle(
                                                    widget().title),
                                                .filled = true,
                                                .fillColor = theme.secondaryBackground()},
                                 .autofocus = true,
                                 .maxLines = 4,
                                 .minLines = 1,
                                 .textInputAction = TextInputAction::done,
                                 .onSubmitted = [close](const std::string& t) { close(t); }}),
                      SizedBox({.height = 16}),
                      Row({.mainAxisAlignment = MainAxisAlignment::end,
                           .children =
                               {
                                   TextButton({.key = ValueKey("task-note-cancel"),
                                               .onPressed = [close] { close(std::nullopt); },
                                               .child = Text("Cancel")}),
                                   SizedBox({.width = 8}),
                                   FilledButton(
                                       {.key = ValueKey("task-note-save"),
                                        .onPressed = [this, close] { close(controller_->text()); },
                                        .child =
                                            Text("Save note")}),
                               }}),
                  }})});
  }

 private:
  std::shared_ptr<TextEditingController> controller_;
  std::shared_ptr<FocusNode> focus_;
};

std::shared_ptr<StateBase> NoteSheet::createState() const {
  return std::make_shared<NoteSheetState>();
}

// What a row shows, the same for a saved step and a draft.
struct StepView {
  std::string title;
  bool isDone = false;
  std::optional<std::string> notes;
  // Set by views() for building rows; viewAt() leaves it empty because its callers need only the
  // content.
  Key key;
};

// Keeps tasks_ for the live mode and drafts_ for the other, with isLive() deciding at each use
// which one counts. The lists are not synchronized with each other, so code that handles an index
// must first pick the list that it belongs to.
class JobTasksEditorState : public State<JobTasksEditor> {
 public:
  void initState() override {
    // Must come first, because the reload and the chip lookup below already call through
    // services_.
    services_ = services();
    custom_ = TextEditingController::create();
    if (props().drafts) drafts_ = copies(*props().drafts);
    if (isLive()) reload(false);
    // Chips given by the parent are final, so the lookup of the trade is spared when they are
    // present.
    if (!props().chips) resolveTradeChips();
  }

  // Compares old and new props so that an ordinary rebuild of the parent does not trigger loading
  // or wipe edits.
  void didUpdateWidget(const JobTasksEditor& old) override {
    const auto& was = old.props;
    const auto& now = props();
    // Another job needs a full reload with spinner and cloud fetch. A new refreshTick for the same
    // job only rereads the local list, quietly.
    if (now.jobId != was.jobId && now.jobId && !now.jobId->empty()) {
      reload(false);
    } else if (isLive() && now.refreshTick != was.refreshTick) {
      reload(true);
    }
    // The title influences the trade and the steps, so a new title means new chips. The lookup is
    // also needed when the parent stops supplying its own.
    if (!now.chips && (now.jobTitle != was.jobTitle || was.chips)) resolveTradeChips();
    // The comparison is between the old and new props, not with drafts_. Local edits therefore
    // survive a rebuild that passes the same list again.
    if (!isLive() && !sameDrafts(now.drafts, was.drafts)) {
      drafts_ = now.drafts ? copies(*now.drafts) : std::vector<JobTaskDraft>{};
      // The numbers belong to the rows of the replaced list; the next build gives the new rows
      // fresh ones.
      draftKeys_.clear();
    }
  }

  void dispose() override { custom_.reset(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // One snapshot serves the counter, the empty text and the rows, so they agree within a build.
    const auto steps = views();
    std::vector<Widget> titleRow = {
        Icon(kChecklist, {.size = 22, .color = theme.primary()}),
        SizedBox({.width = 8}),
        Text("Task list", {.style = theme.titleMedium()}),
    };
    if (!steps.empty()) {
      titleRow.push_back(SizedBox({.width = 8}));
      titleRow.push_back(Container(
          {.alignment = Alignments::center,
           .padding = EdgeInsets::symmetric(8, 0),
           .decoration = BoxDecoration{.color = theme.alternate(),
                                       .borderRadius = BorderRadius::circular(10)},
           .height = 22,
           .child = Text(std::to_string(steps.size()),
                         {.style = theme.labelMedium().merge({.color = theme.primaryText()})})}));
    }
    std::vector<Widget> children = {
        Row({.children = std::move(titleRow)}),
        SizedBox({.height = 4}),
        Text(helpLine(), {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        SizedBox({.height = 10}),
    };
    // Hides the chips and the entry field together for anyone who may not change the list itself;
    // ticking and notes are decided separately in stepCard().
    if (canEditStructure()) {
      std::vector<Widget> chips;
      for (const auto& label : chipLabels()) {
        chips.push_back(
            Padding({.padding = EdgeInsets{.right = 8},
                     .child = Chip({.key = ValueKey("chip:" + label),
                                    .label = Text(label, {.style = theme.bodySmall()}),
                                    .onPressed = [this, label] { addTitle(label); }})}));
      }
      children.push_back(SingleChildScrollView(
          {.key = ValueKey("task-chips"),
           .scrollDirection = Axis::horizontal,
           .child = Row({.mainAxisSize = MainAxisSize::min, .children = std::move(chips)})}));
      children.push_back(SizedBox({.height = 10}));
      children.push_back(
          Row({.children = {
                   Expanded({.child = TextField(
                                 {.key = ValueKey("custom-task-field"),
                                  .controller = custom_,
                                  .decoration = {.hintText = "Custom task…",
                                                 .borderRadius = BorderRadius::circular(8),
                                                 .isDense = true},
                                  .textInputAction = TextInputAction::done,
                                  .onSubmitted = [this](const std::string& t) { addTitle(t); }})}),
                   SizedBox({.width = 8}),
                   IconButton({.key = ValueKey("add-task"),
                               .onPressed = [this] { addTitle(custom_->text()); },
                               .style = {.backgroundColor =
                                             [c = theme.primary()](const WidgetStates&) {
                                               return std::optional<Color>(c);
                                             },
                                         .foregroundColor =
                                             [](const WidgetStates&) {
                                               return std::optional<Color>(Colors::white);
                                             }},
                               .tooltip = "Add task",
                               .child = Icon(Icons::add)}),
               }}));
      children.push_back(SizedBox({.height = 10}));
    }
    // The spinner replaces the rows during a full reload, so a step cannot be tapped while the
    // list behind its index is about to change.
    if (loading_) {
      children.push_back(Padding(
          {.padding = EdgeInsets::all(12),
           .child = Center(SizedBox({.width = 22,
                                     .height = 22,
                                     .child = CircularProgressIndicator({.strokeWidth = 2})}))}));
    } else if (steps.empty()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::symmetric(0, 8),
           .child = Text(canEditStructure() ? "No tasks yet — tap a chip or add a custom step."
                                            : "No tasks on this job yet.",
                         {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}));
    } else {
      // The builder captures steps by value because it can be called after build() has returned.
      // Default drag handles are off since stepCard() adds its own, and only for those who may
      // reorder.
      children.push_back(ReorderableListView(
          {.key = ValueKey("task-list"),
           .buildDefaultDragHandles = false,
           .itemCount = static_cast<int>(steps.size()),
           .itemBuilder = [this, steps](BuildContext& c, int i) { return stepCard(c, steps, i); },
           .onReorder = [this](int from, int to) { onReorder(from, to); }}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = std::move(children)});
  }

 private:
  const JobTasksEditorProps& props() const { return widget().props; }
  // Read from the props each time and not stored, so an editor that receives a job id later
  // switches to the live mode. An empty id counts as none.
  bool isLive() const { return props().jobId && !props().jobId->empty(); }
  bool canCompleteSteps() const { return !props().readOnly; }
  // Stricter than canCompleteSteps(): with readOnly false and canEdit false, steps can be ticked
  // and annotated but not added, removed or moved.
  bool canEditStructure() const { return !props().readOnly && props().canEdit; }
  std::string jobId() const { return props().jobId.value_or(""); }

  // The parent's chips come first, then those found for the trade, then the defaults. A list that
  // is present but empty still wins and shows no chips.
  std::vector<std::string> chipLabels() const {
    if (props().chips) return *props().chips;
    if (tradeChips_) return *tradeChips_;
    return defaultChips();
  }

  std::string helpLine() const {
    if (props().helpText) return *props().helpText;
    if (canEditStructure())
      return "Break the job into steps — tap a chip or add a custom step. Drag to reorder. Add "
             "notes (like mileage) on each step.";
    if (canCompleteSteps())
      return "Check off steps as you go. Add notes (like mileage) on each step. Reschedule, "
             "cancel, and task list changes need Jobs Edit (planner / office / admin).";
    return "Task checklist for this job.";
  }

  // Drafts keep their row identity through moves by a number each draft carries here.
  Key draftKey(std::size_t i) {
    while (draftKeys_.size() < drafts_.size()) draftKeys_.push_back(nextDraftKey_++);
    return ValueKey("draft:" + std::to_string(draftKeys_[i]));
  }

  // Not const, because building the draft rows may deal new numbers through draftKey(). The
  // prefixes "task:" and "draft:" keep the keys of the two modes apart.
  std::vector<StepView> views() {
    std::vector<StepView> out;
    if (isLive()) {
      for (const auto& t : tasks_)
        out.push_back({t.title, t.isDone, t.notes, ValueKey("task:" + t.taskId)});
    } else {
      for (std::size_t i = 0; i < drafts_.size(); ++i)
        out.push_back({drafts_[i].title, drafts_[i].isDone, drafts_[i].notes, draftKey(i)});
    }
    return out;
  }

  // The callbacks keep only the index i, which is valid for the list this build was made from; the
  // handlers check it again before they use it.
  Widget stepCard(BuildContext& context, const std::vector<StepView>& steps, int i) {
    const auto& theme = WexloomTheme::of(context);
    const StepView& s = steps[static_cast<std::size_t>(i)];
    const std::string notes = trimmedText(s.notes.value_or(""));
    // Some titles call for a value such as a mileage. For those the note icon is accented and a
    // hint is shown while the note is empty, and toggle() asks for the note before completing.
    const bool expectsNote = JobTaskService::titleSuggestsNote(s.title);
    const bool accent = !notes.empty() || expectsNote;
    std::vector<Widget> row;
    if (canEditStructure())
      row.push_back(ReorderableDragStartListener(
          {.key = ValueKey("drag-handle"),
           .index = i,
           .child = Padding({.padding = EdgeInsets::symmetric(4, 8),
                             .child = Icon(kDragIndicator, {.color = theme.secondaryText()})})}));
    // Without permission to complete steps the box gets no callback but still shows its state.
    row.push_back(Checkbox(
        {.key = ValueKey("task-check"),
         .value = s.isDone,
         .onChanged = canCompleteSteps()
                          ? std::function<void(std::optional<bool>)>(
                                [this, i](std::optional<bool> v) { toggle(i, v.value_or(false)); })
                          : nullptr,
         .activeColor = theme.primary()}));
    row.push_back(SizedBox({.width = 10}));
    std::vector<Widget> text = {Text(
        s.title,
        {.style = s.isDone ? theme.bodyLarge().merge({.color = theme.secondaryText(),
                                                      .decoration = TextDecoration::lineThrough})
                           : theme.bodyLarge()})};
    if (!notes.empty()) {
      text.push_back(Text(notes, {.style = theme.bodySmall().merge(
                                      {.color = theme.primary(), .fontWeight = 600})}));
    } else if (expectsNote && canCompleteSteps()) {
      // Only the wording depends on "due": a note-expecting title with that word anywhere, in any
      // case, asks for the due mileage, and others for mileage or details.
      text.push_back(
          Text(std::string("Tap note to enter ") + (lower(s.title).find("due") != std::string::npos
                                                        ? "due mileage"
                                                        : "mileage / details"),
               {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    }
    row.push_back(Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(text)})}));
    if (canCompleteSteps()) {
      // Photos need a saved task, since the upload carries the job and task ids; a draft has
      // neither.
      if (isLive() && services_.canEditJobPhotos())
        row.push_back(IconButton(
            {.key = ValueKey("task-photo"),
             .onPressed = uploadingPhoto_ ? std::function<void()>()
                                          : std::function<void()>([this, i] { attachPhoto(i); }),
             .tooltip = "Attach photo to this step",
             .child = Icon(kAddPhoto, {.color = theme.secondaryText()})}));
      row.push_back(
          IconButton({.key = ValueKey("task-note"),
                      .onPressed = [this, i] { editNotes(i); },
                      .tooltip = "Task note",
                      .child = Icon(notes.empty() ? kNoteOutlined : kNoteFilled,
                                    {.color = accent ? theme.primary() : theme.secondaryText()})}));
      if (canEditStructure())
        row.push_back(IconButton({.key = ValueKey("task-remove"),
                                  .onPressed = [this, i] { removeAt(i); },
                                  .tooltip = "Remove",
                                  .child = Icon(Icons::close, {.color = theme.secondaryText()})}));
    }
    return Card({.key = s.key,
                 .color = theme.secondaryBackground(),
                 .elevation = 0,
                 .borderRadius = BorderRadius::circular(10),
                 .margin = EdgeInsets::symmetric(0, 3),
                 .child = Padding({.padding = EdgeInsets::symmetric(4, 2),
                                   .child = Row({.children = std::move(row)})})});
  }

  // Called after a draft change has been applied, so the parent receives the complete new list and
  // not a difference.
  void sendDrafts() {
    if (props().onDraftsChanged) props().onDraftsChanged(copies(drafts_));
  }

  void snack(const std::string& text, base::Duration duration = std::chrono::seconds(4)) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = duration})));
  }

  // The full form shows the spinner and fetches from the cloud before it reads; the quiet form
  // does neither and rebuilds only on a real difference. Both end with loading_ off when the calls
  // succeed.
  Task<> reload(bool quiet) {
    // Taken before the first await, so fetching and reading concern the same job even if the props
    // change in between.
    const std::string id = jobId();
    if (!quiet) {
      setState([&] { loading_ = true; });
      co_await services_.hydrateTasksFromCloud(id);
    }
    auto list = co_await services_.listForJob(id);
    if (quiet && samePersisted(list, tasks_)) {
      // Even when the list is unchanged, a spinner that is still showing has to be ended here,
      // because this path skips the setState() below.
      if (loading_) setState([&] { loading_ = false; });
      co_return;
    }
    setState([&] {
      tasks_ = std::move(list);
      loading_ = false;
    });
  }

  // Finds chips in two steps, the trade first and then its steps. Each step may fail, and the
  // labels on screen then stay as they are.
  Task<> resolveTradeChips() {
    const auto inferred = TradeConfig::inferTradeFromTitle(props().jobTitle);
    std::string primary = "general";
    try {
      primary = co_await services_.primaryTrade();
    } catch (...) {
      co_return;  // the defaults stay
    }
    // A trade recognized in the title beats the company's primary one, and an empty primary counts
    // as "general". With nothing inferred and "" configured, the result is "general".
    const std::string trade = inferred.value_or(primary.empty() ? "general" : primary);
    // The parent may have supplied chips during the wait, and then the lookup is pointless. The
    // check is repeated after the second await for the same reason.
    if (props().chips) co_return;
    std::vector<std::string> chips;
    const std::string title = trimmedText(props().jobTitle.value_or(""));
    try {
      // Without a title there is no pick to look up, so the trade's general chips are used.
      chips = title.empty() ? TradeConfig::taskChipsFor(trade)
                            : co_await services_.stepsForPick(title, trade);
    } catch (...) {
      co_return;
    }
    if (props().chips) co_return;
    setState([&] { tradeChips_ = std::move(chips); });
  }

  // Shared by the chips, the field's submit and the add button. Blank text is ignored in both
  // modes.
  Task<> addTitle(std::string text) {
    const std::string title = trimmedText(text);
    if (title.empty()) co_return;
    if (isLive()) {
      // Cleared before the service call, so text typed while the task is being saved is not wiped
      // afterwards.
      custom_->setText("");
      co_await services_.addTask(jobId(), title);
      co_await reload(false);
      co_return;
    }
    // Drafts refuse a title already in the list, ignoring case and outer spaces: "test " matches
    // "Test". It returns before clearing the field, so the typed text stays.
    for (const auto& d : drafts_)
      if (lower(trimmedText(d.title)) == lower(title)) co_return;
    custom_->setText("");
    setState([&] { drafts_.push_back({.title = title}); });
    sendDrafts();
  }

  Task<> removeAt(int i) {
    const auto at = static_cast<std::size_t>(i);
    if (isLive()) {
      // The index comes from an earlier build, so it can lie past the end if the list has shrunk
      // since.
      if (at >= tasks_.size()) co_return;
      co_await services_.remove(tasks_[at].taskId);
      co_await reload(false);
      co_return;
    }
    if (at >= drafts_.size()) co_return;
    setState([&] {
      drafts_.erase(drafts_.begin() + i);
      // The number must leave together with its draft, or the rows behind it would take over their
      // neighbours' keys. The check is needed because numbers are dealt late and the list may
      // still be shorter than drafts_.
      if (at < draftKeys_.size()) draftKeys_.erase(draftKeys_.begin() + i);
    });
    sendDrafts();
  }

  // Does no range check of its own; callers compare the index with stepCount() first.
  StepView viewAt(std::size_t at) const {
    if (isLive()) return {tasks_[at].title, tasks_[at].isDone, tasks_[at].notes, {}};
    return {drafts_[at].title, drafts_[at].isDone, drafts_[at].notes, {}};
  }
  std::size_t stepCount() const { return isLive() ? tasks_.size() : drafts_.size(); }

  // Completing a step that expects a note goes through the note sheet when it has none yet.
  // Unticking does not ask, and neither does a step that already has a note.
  Task<> toggle(int i, bool done) {
    auto at = static_cast<std::size_t>(i);
    if (at >= stepCount()) co_return;
    const StepView s = viewAt(at);
    // Remembered before any wait: saveNotes() reloads tasks_, after which the same index can
    // belong to another task.
    const std::string key = isLive() ? tasks_[at].taskId : "";
    if (done && JobTaskService::titleSuggestsNote(s.title) &&
        trimmedText(s.notes.value_or("")).empty()) {
      auto note = co_await promptForNote(s.title, "");
      // A dismissed sheet cancels the tick as well, so the step stays open. Saving an empty note
      // is not a cancel and goes on to complete the step.
      if (!note) co_return;
      co_await saveNotes(i, key, *note);
      // Drafts have no id to go by, and the list may have become shorter while the sheet was open,
      // so the index is checked again.
      if (!isLive() && at >= drafts_.size()) co_return;
    }
    if (isLive()) {
      co_await services_.setDone(key, done);
      co_await reload(false);
      co_return;
    }
    setState([&] { drafts_[at].isDone = done; });
    sendDrafts();
  }

  Task<> editNotes(int i) {
    const auto at = static_cast<std::size_t>(i);
    if (at >= stepCount()) co_return;
    const StepView s = viewAt(at);
    // The id is fixed before the sheet opens, so the note reaches the chosen task even if the list
    // is reloaded while the user types.
    const std::string key = isLive() ? tasks_[at].taskId : "";
    auto note = co_await promptForNote(s.title, s.notes.value_or(""));
    if (!note) co_return;
    co_await saveNotes(i, key, *note);
  }

  // Live steps are found by taskId and drafts by i; the other argument is not used in that mode.
  // Surrounding whitespace is removed, and a note with nothing left is stored as no note at all.
  Task<> saveNotes(int i, std::string taskId, std::string text) {
    const std::string t = trimmedText(text);
    const std::optional<std::string> notes = t.empty() ? std::nullopt : std::optional(t);
    if (isLive()) {
      co_await services_.updateNotes(taskId, notes);
      co_await reload(false);
      co_return;
    }
    const auto at = static_cast<std::size_t>(i);
    if (at >= drafts_.size()) co_return;
    setState([&] { drafts_[at].notes = notes; });
    sendDrafts();
  }

  base::Future<std::optional<std::string>> promptForNote(std::string title, std::string notes) {
    // The builder captures both strings by value because the sheet is built after this function
    // has returned. The future holds the text on save and nothing on cancel.
    return showModalBottomSheet<std::string>(
        context(),
        {.builder = [title, notes](BuildContext&) { return make<NoteSheet>(title, notes); },
         .isScrollControlled = true,
         .showDragHandle = true});
  }

  void onReorder(int from, int to) {
    if (!canEditStructure()) return;
    // `to` counts positions before the row is taken out.
    int target = to > from ? to - 1 : to;
    if (target == from) return;
    // Generic so that tasks, drafts and draft numbers are moved by exactly the same steps.
    auto move = [&](auto& list) {
      auto item = std::move(list[static_cast<std::size_t>(from)]);
      list.erase(list.begin() + from);
      list.insert(list.begin() + target, std::move(item));
    };
    if (isLive()) {
      // The row moves on screen at once and the ids are then sent in their new order. There is no
      // reload afterwards, so the list does not flash a spinner after a drag.
      setState([&] { move(tasks_); });
      std::vector<std::string> ids;
      for (const auto& t : tasks_) ids.push_back(t.taskId);
      base::unawaited(services_.reorderTasks(jobId(), std::move(ids)));
      return;
    }
    setState([&] {
      // Called for its effect: it brings draftKeys_ up to the length of drafts_, since moving
      // within a shorter list could reach past its end. Moving both lists alike keeps each row's
      // key.
      draftKey(0);
      move(drafts_);
      move(draftKeys_);
    });
    sendDrafts();
  }

  // Runs in stages, each of which can end the attempt: permission, source, backend id, file,
  // upload. Closing the sheet or choosing no file ends it silently; the other failures show a
  // message.
  Task<> attachPhoto(int i) {
    if (uploadingPhoto_ || !isLive()) co_return;
    const auto at = static_cast<std::size_t>(i);
    if (at >= tasks_.size()) co_return;
    // A copy, because tasks_ may be replaced by a reload during the waits below and a reference
    // into it would dangle.
    const JobTask task = tasks_[at];
    // Checked again here although the button is hidden without the right, since the permission may
    // have changed after the row was built.
    if (!services_.canEditJobPhotos()) {
      snack("Your permission group cannot add job photos. Ask an admin.", std::chrono::seconds(4));
      co_return;
    }
    const std::string title = task.title;
    auto source = co_await showModalBottomSheet<bool>(
        context(),
        {.builder =
             [title](BuildContext& sheet) {
               BuildContext* s = &sheet;
               return Column(
                   {.mainAxisSize = MainAxisSize::min,
                    .children = {
                        ListTile({.key = ValueKey("photo-camera"),
                                  .leading = Icon(kCamera),
                                  .title = Text("Take photo"),
                                  .subtitle = Text("Saved with task name “" + title + "”"),
                                  .onTap = [s] { Navigator::pop(*s, true); }}),
                        ListTile({.key = ValueKey("photo-gallery"),
                                  .leading = Icon(kGallery),
                                  .title = Text("Choose from gallery"),
                                  .onTap = [s] { Navigator::pop(*s, false); }}),
                    }});
             },
         .showDragHandle = true});
    // Tests whether there is an answer, not what it is: false means the gallery and is a valid
    // choice.
    if (!source) co_return;
    const std::string id = jobId();
    // The upload needs the backend's id for the job, so it is looked up before the user is asked
    // to pick a file.
    const auto backendId = co_await services_.supabaseJobId(id);
    if (!backendId) {
      snack("Sync this job to the cloud before attaching task photos.", std::chrono::seconds(4));
      co_return;
    }
    std::optional<JobStepImage> image;
    std::string pickFailure;
    try {
      image = co_await services_.pickImage(*source);
    } catch (...) {
      pickFailure = base::describeError(std::current_exception());
    }
    if (!pickFailure.empty()) {
      snack("Could not pick photo: " + pickFailure);
      co_return;
    }
    if (!image) co_return;
    // Set only once there is an image, so leaving the sheet or the chooser cannot keep the photo
    // buttons disabled. From here both success and failure run on to the line that clears it.
    setState([&] { uploadingPhoto_ = true; });
    std::string failure;
    std::optional<std::string> address;
    try {
      // The folder lookup sits inside the same try block, so its failure is reported like a failed
      // upload.
      const JobPhotoFolderInfo folder = co_await services_.photoFolderInfo(props().jobTitle, id);
      const auto& org = AuthService::instance().organizationContext();
      address = co_await services_.uploadJobPhoto(
          {.clientFolderName = folder.clientFolderName,
           .bytes = image->bytes,
           .fileName = image->fileName,
           .jobId = id,
           .backendJobId = *backendId,
           .folderTitle = folder.folderTitle,
           .userId = services_.currentUserId(),
           .organizationId = org ? std::optional(org->organizationId) : std::nullopt,
           .mimeType = mimeOf(image->fileName),
           .taskId = task.taskId,
           .taskTitle = title,
           .jobStartDate = folder.folderDate});
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    // Three outcomes are told apart: an exception shows its text, a missing address points to the
    // storage settings, and an address means the photo was stored.
    if (!failure.empty())
      snack("Error: " + failure);
    else if (!address)
      snack("Upload failed. Check photo storage in Settings.");
    else
      snack("Photo saved for “" + title + "”");
    setState([&] { uploadingPhoto_ = false; });
  }

  JobTasksEditorServices services_;
  std::vector<JobTask> tasks_;
  std::vector<JobTaskDraft> drafts_;
  // Runs parallel to drafts_: entry i is the number in the key of draft i. It may be shorter until
  // the next build, but removals and moves must touch both lists.
  std::vector<std::int64_t> draftKeys_;
  // Only counts up, even when the list is replaced, so a new row cannot inherit the key of a
  // removed one.
  std::int64_t nextDraftKey_ = 0;
  bool loading_ = false;
  // Covers the whole editor: one running upload disables the photo button on the other steps too.
  bool uploadingPhoto_ = false;
  // Empty until the lookup has succeeded once; a later lookup that fails leaves the last result in
  // place.
  std::optional<std::vector<std::string>> tradeChips_;
  std::shared_ptr<TextEditingController> custom_;
};

}  // namespace

// One instance for the process, created on first use. Whoever fills it must also clear it, or
// editors opened later use the same replacements.
JobTasksEditorServices& JobTasksEditorServices::overrides() {
  static JobTasksEditorServices s;
  return s;
}

// The base class is initialized first, so p.key is read before p is moved into props.
JobTasksEditor::JobTasksEditor(JobTasksEditorProps p)
    : ui::StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<ui::StateBase> JobTasksEditor::createState() const {
  return std::make_shared<JobTasksEditorState>();
}

ui::Widget jobTasksEditor(JobTasksEditorProps props) {
  return ui::make<JobTasksEditor>(std::move(props));
}

}  // namespace app
