/*
 * Lists an organization's job form templates and lets them be added, edited, switched off and
 * deleted. The list screen loads through the form service and, when nothing is stored, offers
 * built-in starters instead. Tapping a card pushes the editor, which works on its own copy of the
 * template and opens a dialog for one field at a time. Nothing is stored until the editor saves;
 * it then closes with true, and that result makes the list load again. The helpers at the end
 * build the summaries, field keys and number texts these screens show.
 */
#include "app/admin/settings/job_form_templates_screen.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "app/services/forms/job_form_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/confirm_dialog.h"
#include "base/debug_log.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/reorderable.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;

namespace {

const IconData kFormIcon{0xf0c5};         // fact_check
const IconData kFormOffIcon{0xe160};      // report (a form with a warning mark)
const IconData kDragHandle{0xe25d};       // drag_handle

// Only number fields pass min, so a caller that needs it must first give an empty options list.
// Hint and maximum stay unset for starter fields.
JobFormField starterField(const char* key, const char* label, JobFormFieldType type, bool required,
                          std::vector<std::string> options = {},
                          std::optional<double> min = std::nullopt) {
  return {.key = key,
          .label = label,
          .type = type,
          .required = required,
          .options = std::move(options),
          .min = min};
}

// The separator goes before every part but the first, so an empty list gives an empty string and
// nothing trails. With ", " the result can be read back by commaList as long as no part holds a
// comma itself.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// Pieces between commas, trimmed, empty ones dropped.
std::vector<std::string> commaList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The last piece has no comma after it: find returns npos, which min cuts to the text's size,
  // and start then steps past the size and ends the loop. For "a,,b" the pieces are [0,1), [2,2)
  // and [3,4), and the empty middle one is dropped. Blank text gives an empty list.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    std::string piece = trimText(std::string_view(text).substr(start, end - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = end + 1;
  }
  return out;
}

// Gives a number only when the whole trimmed text parses: "2.5" gives 2.5, while "12 kg" stops at
// the space and gives nothing. Blank text also means no value, which is how a bound is left unset.
std::optional<double> decimalOf(const std::string& text) {
  const std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

// Decides both whether the dialog shows the choices box and whether its save keeps the choices, so
// the two cannot disagree.
bool hasChoices(JobFormFieldType type) {
  return type == JobFormFieldType::select || type == JobFormFieldType::multiselect;
}

Widget secondaryLine(BuildContext& context, const std::string& text) {
  const auto& theme = WexloomTheme::of(context);
  return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
}

// One field, added (none given) or edited; closes with the new field.
class FieldDialog : public StatefulWidget {
 public:
  // keyFor comes from the editor because only the editor knows which keys the form's other fields
  // already use.
  FieldDialog(std::optional<JobFormField> field, std::function<std::string(std::string)> keyFor)
      : field(std::move(field)), keyFor(std::move(keyFor)) {}
  std::optional<JobFormField> field;
  std::function<std::string(std::string)> keyFor;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the dialog's working values. The text controllers exist for every answer type, whether or
// not their boxes are shown, so switching type and back does not lose what was typed; save()
// decides which of them count.
class FieldDialogState : public State<FieldDialog> {
 public:
  void initState() override {
    const auto& f = widget().field;
    label_ = TextEditingController::create(f ? f->label : "");
    // Choices are edited as one comma separated line and split again on save.
    options_ = TextEditingController::create(f ? joined(f->options, ", ") : "");
    help_ = TextEditingController::create(f && f->help ? *f->help : "");
    min_ = TextEditingController::create(f && f->min ? jobFormDecimalText(*f->min) : "");
    max_ = TextEditingController::create(f && f->max ? jobFormDecimalText(*f->max) : "");
    type_ = f ? f->type : JobFormFieldType::text;
    required_ = f && f->required;
  }

  Widget build(BuildContext& context) override {
    std::vector<DropdownMenuItem<JobFormFieldType>> items;
    for (JobFormFieldType t : allJobFormFieldTypes())
      items.push_back({.value = t, .child = Text(jobFormFieldTypeLabel(t))});
    std::vector<Widget> rows{
        TextField({.key = ValueKey("field-question"),
                   .controller = label_,
                   .decoration = InputDecoration{.labelText = "Question"}}),
        SizedBox({.height = 12}),
        DropdownButton<JobFormFieldType>(
            {.key = ValueKey("field-type"),
             .value = type_,
             .items = std::move(items),
             .onChanged =
                 [this](std::optional<JobFormFieldType> t) {
                   // The rebuild matters here, since the type decides whether the choices or the
                   // minimum and maximum boxes appear below.
                   if (t) setState([&] { type_ = *t; });
                 },
             .decoration = InputDecoration{.labelText = "Answer type"},
             .isExpanded = true}),
    };
    if (hasChoices(type_)) {
      rows.push_back(SizedBox({.height = 12}));
      rows.push_back(TextField({.key = ValueKey("field-choices"),
                                .controller = options_,
                                .decoration = InputDecoration{.labelText =
                                                                  "Choices (comma separated)"}}));
    }
    if (type_ == JobFormFieldType::number) {
      rows.push_back(SizedBox({.height = 12}));
      rows.push_back(Row({.children = {
                              Expanded({.child = TextField(
                                            {.key = ValueKey("field-min"),
                                             .controller = min_,
                                             .decoration = InputDecoration{.labelText = "Minimum"}})}),
                              SizedBox({.width = 12}),
                              Expanded({.child = TextField(
                                            {.key = ValueKey("field-max"),
                                             .controller = max_,
                                             .decoration = InputDecoration{.labelText = "Maximum"}})}),
                          }}));
    }
    rows.push_back(SizedBox({.height = 12}));
    rows.push_back(TextField({.key = ValueKey("field-hint"),
                              .controller = help_,
                              .decoration = InputDecoration{.labelText =
                                                                "Hint for the crew (optional)"}}));
    rows.push_back(CheckboxListTile({.key = ValueKey("field-required"),
                                     .value = required_,
                                     .onChanged = [this](std::optional<bool> v) {
                                       setState([&] { required_ = v.value_or(false); });
                                     },
                                     .title = Text("Required")}));
    BuildContext* c = &context;
    return AlertDialog({
        .title = Text(widget().field ? "Edit field" : "Add field"),
        .content = ScrollableDialogContent({.child = Column({.crossAxisAlignment =
                                                                 CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min,
                                                             .children = std::move(rows)})}),
        .actions = {TextButton({.key = ValueKey("field-cancel"),
                                .onPressed = [c] { Navigator::pop(*c); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("field-save"),
                                  .onPressed = [this] { save(); },
                                  .child = Text("Save")})},
    });
  }

 private:
  // Closes the dialog with a complete field, or does nothing while the question is blank, leaving
  // the dialog open. Cancel closes without a value, which editField takes as no change.
  void save() {
    const std::string label = trimText(label_->text());
    if (label.empty()) return;
    // An existing field keeps its key even when its question is reworded; a key is worked out from
    // the label only for a new field. Choices left over from an earlier type are dropped when the
    // chosen type has none.
    JobFormField out{
        .key = widget().field ? widget().field->key : widget().keyFor(label),
        .label = label,
        .type = type_,
        .required = required_,
        .options = hasChoices(type_) ? commaList(options_->text()) : std::vector<std::string>{},
    };
    const std::string hint = trimText(help_->text());
    if (!hint.empty()) out.help = hint;
    // Bounds are read only for number fields, so text typed before a change of type is not stored.
    // A box that does not parse as a number leaves its bound unset.
    if (type_ == JobFormFieldType::number) {
      out.min = decimalOf(min_->text());
      out.max = decimalOf(max_->text());
    }
    Navigator::pop(context(), out);
  }

  std::shared_ptr<TextEditingController> label_, options_, help_, min_, max_;
  JobFormFieldType type_ = JobFormFieldType::text;
  bool required_ = false;
};

std::shared_ptr<StateBase> FieldDialog::createState() const {
  return std::make_shared<FieldDialogState>();
}

// Takes three kinds of start: no template for a blank form, a template without an id for one
// prefilled from a starter, and a template with an id for a stored one. The service pointer is not
// owned, and null means the shared instance.
class JobFormEditorScreen : public StatefulWidget {
 public:
  JobFormEditorScreen(std::optional<JobFormTemplate> tmpl, JobFormService* service)
      : tmpl(std::move(tmpl)), service(service) {}
  std::optional<JobFormTemplate> tmpl;
  JobFormService* service;
  std::shared_ptr<StateBase> createState() const override;
};

// Works on copies of the template's values, so backing out discards the edits and the list's own
// data is untouched until a save is followed by a reload.
class JobFormEditorScreenState : public State<JobFormEditorScreen> {
 public:
  void initState() override {
    const auto& t = widget().tmpl;
    name_ = TextEditingController::create(t ? t->name : "");
    description_ = TextEditingController::create(t && t->description ? *t->description : "");
    jobTypes_ = TextEditingController::create(t ? joined(t->jobTypes, ", ") : "");
    if (t) fields_ = t->fields;
    visibleToCustomer_ = t && t->visibleToCustomer;
    requireSignature_ = t && t->requireSignature;
    // A blank form starts out offered on jobs; an existing one keeps its own setting.
    active_ = !t || t->active;
  }

  // The empty id is what makes a prefilled starter count as new: it gets the "New form" title, no
  // delete button, and a create instead of an update.
  bool isNew() const { return !widget().tmpl || widget().tmpl->id.empty(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> actions;
    // Only a stored template has an id to delete, and remove() relies on that when it reads
    // widget().tmpl without a check.
    if (!isNew())
      actions.push_back(IconButton({.key = ValueKey("form-delete"),
                                    .onPressed = [this] { (void)remove(); },
                                    .tooltip = "Delete",
                                    .child = Icon(Icons::delete_outline)}));
    std::vector<Widget> rows{
        TextField({.key = ValueKey("form-name"),
                   .controller = name_,
                   .decoration = InputDecoration{.labelText = "Form name"}}),
        SizedBox({.height = 12}),
        TextField({.key = ValueKey("form-description"),
                   .controller = description_,
                   .decoration = InputDecoration{.labelText = "What is it for?"},
                   .maxLines = 2}),
        SizedBox({.height = 12}),
        TextField({.key = ValueKey("form-job-types"),
                   .controller = jobTypes_,
                   .decoration = InputDecoration{
                       .labelText = "Job types (comma separated)",
                       .helperText = "Leave blank to offer this form on every job."}}),
        SwitchListTile({.key = ValueKey("form-visible"),
                        .value = visibleToCustomer_,
                        .onChanged = [this](bool v) { setState([&] { visibleToCustomer_ = v; }); },
                        .title = Text("Show to the customer"),
                        .subtitle = secondaryLine(
                            context, "Appears in their portal once submitted. Drafts never do.")}),
        SwitchListTile({.key = ValueKey("form-signature"),
                        .value = requireSignature_,
                        .onChanged = [this](bool v) { setState([&] { requireSignature_ = v; }); },
                        .title = Text("Require a signature")}),
        SwitchListTile({.key = ValueKey("form-active"),
                        .value = active_,
                        .onChanged = [this](bool v) { setState([&] { active_ = v; }); },
                        .title = Text("Offer this form on jobs")}),
        Divider(),
        Row({.children = {Expanded({.child = Text("Fields", {.style = theme.titleMedium()})}),
                          TextButton({.key = ValueKey("form-add-field"),
                                      .onPressed = [this] { (void)editField(std::nullopt); },
                                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                                    .children = {Icon(Icons::add),
                                                                 SizedBox({.width = 4}),
                                                                 Text("Add field")}})})}}),
    };
    if (fields_.empty()) {
      rows.push_back(Padding({.padding = EdgeInsets::symmetric(0, 12),
                              .child = secondaryLine(context, "No fields yet.")}));
    } else {
      // The default handles are off because fieldCard places its own drag listener on the leading
      // icon, leaving the rest of the card for tapping.
      rows.push_back(ReorderableListView(
          {.key = ValueKey("form-fields"),
           .buildDefaultDragHandles = false,
           .itemCount = static_cast<int>(fields_.size()),
           .itemBuilder = [this](BuildContext& c, int i) { return fieldCard(c, i); },
           .onReorder = [this](int from, int to) { reorder(from, to); }}));
    }
    rows.push_back(SizedBox({.height = 16}));
    // While a save runs the button gets an empty callback, so a second tap cannot start another
    // save and create the template twice.
    rows.push_back(SizedBox(
        {.width = 1e9,
         .child = FilledButton({.key = ValueKey("form-save"),
                                .onPressed = saving_ ? std::function<void()>()
                                                     : [this] { (void)save(); },
                                .child = Text(saving_ ? "Saving\u2026" : "Save form")})}));
    return Scaffold({
        .appBar = BaltruneAppBar({.title = isNew() ? "New form" : "Edit form",
                                  .actions = std::move(actions),
                                  .leading = baltruneAppBarLeading(context)}),
        .body = ListView({.key = ValueKey("form-editor"),
                          .padding = EdgeInsets::fromLTRB(16, 16, 16, 32),
                          .children = std::move(rows)}),
    });
  }

  // Exposed to the field dialog: a key none of the current fields has.
  std::string keyFor(const std::string& label) const { return jobFormFieldKeyFor(label, fields_); }

 private:
  // Cards are keyed by the field's key and not by position, so a card keeps its identity when the
  // order changes. This needs keys to be unique within the form, which keyFor sees to for added
  // fields.
  Widget fieldCard(BuildContext& context, int index) {
    const JobFormField& f = fields_[static_cast<std::size_t>(index)];
    const auto& theme = WexloomTheme::of(context);
    return Card({.key = ValueKey("form-field/" + f.key),
                 .child = ListTile(
                     {.leading = ReorderableDragStartListener(
                          {.key = ValueKey("form-field-handle/" + f.key),
                           .index = index,
                           .child = Icon(kDragHandle, {.color = theme.secondaryText()})}),
                      .title = Text(f.label),
                      .subtitle = secondaryLine(context, jobFormFieldSummary(f)),
                      .trailing = IconButton({.key = ValueKey("form-field-delete/" + f.key),
                                              .onPressed =
                                                  [this, key = f.key] {
                                                    // Removal looks the field up by its copied key, so
                                                    // it does not depend on the position the card was
                                                    // built with.
                                                    setState([&] {
                                                      std::erase_if(fields_, [&](const auto& x) {
                                                        return x.key == key;
                                                      });
                                                    });
                                                  },
                                              .tooltip = "Remove",
                                              .child = Icon(Icons::delete_outline)}),
                      .onTap = [this, index] { (void)editField(index); }})});
  }

  // The target position counts the list as it was before the dragged item was taken out, so a move
  // downwards has to lose one. Dragging A to the end of [A, B, C] arrives as from 0, to 3; to
  // becomes 2, the erase leaves [B, C], and the insert gives [B, C, A]. Moving C to the top, from
  // 2 to 0, needs no change.
  void reorder(int from, int to) {
    if (from < 0 || from >= static_cast<int>(fields_.size())) return;
    if (from < to) --to;
    // The check on from has already shown the list is not empty, so the upper limit is at least 0
    // and clamp gets a valid range.
    to = std::clamp(to, 0, static_cast<int>(fields_.size()) - 1);
    setState([&] {
      JobFormField moved = std::move(fields_[static_cast<std::size_t>(from)]);
      fields_.erase(fields_.begin() + from);
      fields_.insert(fields_.begin() + to, std::move(moved));
    });
  }

  // Adds a field when there is no index, otherwise replaces the one at that index. The current
  // field is copied before the dialog opens, so the dialog never refers into fields_.
  Task<> editField(std::optional<int> index) {
    std::optional<JobFormField> current;
    if (index) current = fields_[static_cast<std::size_t>(*index)];
    // The callback given to the dialog holds the editor weakly, so it neither keeps a closed
    // editor alive nor touches one that is gone. In that case the key is made with no other fields
    // to compare against.
    std::weak_ptr<JobFormEditorScreenState> self = selfAs<JobFormEditorScreenState>();
    auto keyFor = [self](std::string label) {
      auto s = self.lock();
      return s ? s->keyFor(label) : jobFormFieldKeyFor(label, {});
    };
    const auto made = co_await showDialog<JobFormField>(
        context(), {.builder = [current, keyFor](BuildContext&) {
          return make<FieldDialog>(current, keyFor);
        }});
    // Covers a cancelled dialog and an editor that was closed in the meantime; calling setState is
    // only right while mounted.
    if (!made || !mounted()) co_return;
    setState([&] {
      // The index is checked again because the wait for the dialog lies between reading it and
      // using it. If the list has become shorter than that, the field is appended.
      if (index && *index < static_cast<int>(fields_.size()))
        fields_[static_cast<std::size_t>(*index)] = *made;
      else
        fields_.push_back(*made);
    });
  }

  // The latest refusal replaces the one before, rather than queuing behind it.
  void message(const std::string& text) {
    auto& messenger = ScaffoldMessenger::of(context());
    messenger.removeCurrentSnackBar();
    (void)messenger.showSnackBar(SnackBar({.content = Text(text)}));
  }

  JobFormService& service() {
    return widget().service ? *widget().service : JobFormService::instance();
  }

  // Checks the name and the field list first, so both refusals leave the editor as it was and
  // never reach the service. After that it writes, and either closes the editor or shows why the
  // write failed.
  Task<> save() {
    const std::string name = trimText(name_->text());
    if (name.empty()) {
      message("Give the form a name.");
      co_return;
    }
    if (fields_.empty()) {
      message("Add at least one field.");
      co_return;
    }
    setState([&] { saving_ = true; });
    const auto& t = widget().tmpl;
    // The id and sort order are carried over from the opened template, since the editor has no
    // inputs for them. An id left empty here goes with the create branch below.
    JobFormTemplate out{.id = t ? t->id : "",
                        .name = name,
                        .description = trimText(description_->text()),
                        .jobTypes = commaList(jobTypes_->text()),
                        .fields = fields_,
                        .visibleToCustomer = visibleToCustomer_,
                        .requireSignature = requireSignature_,
                        .active = active_,
                        .sortOrder = t ? t->sortOrder : 0};
    // A missing id and a thrown error both end up here, so the mounted check and the button's
    // reset are written once for the two.
    std::optional<std::string> failure;
    try {
      if (isNew()) {
        // No id back means there was no organization to store it in.
        if (!co_await service().createTemplate(out)) failure = "No organization found.";
      } else {
        co_await service().updateTemplate(out);
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // The editor may have been left during the write, and neither the snack bar nor the navigator
    // can be reached through it then.
    if (!mounted()) co_return;
    if (failure) {
      message(*failure);
      // Turns the button back on with everything typed still in place, so the user can try again.
      // On success the flag stays set, because the editor closes.
      setState([&] { saving_ = false; });
      co_return;
    }
    // The true is what open() looks for before it reloads the list.
    Navigator::pop(context(), true);
  }

  // Asks first, then deletes, then closes the editor with true so the list reloads. The mounted
  // checks follow each wait, because the editor can be closed during either one. On failure it
  // stays open and offers a retry.
  Task<> remove() {
    // The key prefix matches the delete button's own key; the dialog's buttons are found as
    // "form-delete-cancel" and "form-delete-confirm".
    if (!co_await confirmDialog(
            context(),
            {.title = "Delete this form?",
             .message = "Records already filled in against it stay on their jobs. This cannot "
                        "be undone.",
             .confirmLabel = "Delete",
             .keyPrefix = "form-delete",
             .cancelLabel = "Keep"}))
      co_return;
    if (!mounted()) co_return;
    try {
      co_await service().deleteTemplate(widget().tmpl->id);
    } catch (const std::exception& e) {
      if (!mounted()) co_return;
      // The snack bar's action can be tapped after the editor has closed, so it holds the state
      // weakly and checks mounted as well. Retry runs the whole of remove(), so the user is asked
      // to confirm again.
      std::weak_ptr<JobFormEditorScreenState> self = selfAs<JobFormEditorScreenState>();
      (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar(
          {.content = Text(e.what()),
           .action = SnackBarAction{.label = "Retry", .onPressed = [self] {
                                      if (auto s = self.lock(); s && s->mounted())
                                        (void)s->remove();
                                    }}}));
      co_return;
    }
    if (mounted()) Navigator::pop(context(), true);
  }

  std::shared_ptr<TextEditingController> name_, description_, jobTypes_;
  std::vector<JobFormField> fields_;
  bool visibleToCustomer_ = false, requireSignature_ = false, active_ = true, saving_ = false;
};

std::shared_ptr<StateBase> JobFormEditorScreen::createState() const {
  return std::make_shared<JobFormEditorScreenState>();
}

// Shows a spinner while loading, then the stored templates, or the starters when there are none.
// Templates change only through load(), so what is shown is what the service last returned and not
// a guess at what an edit did.
class JobFormTemplatesScreenState : public State<JobFormTemplatesScreen> {
 public:
  void initState() override { (void)load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else {
      std::vector<Widget> rows{Padding(
          {.padding = EdgeInsets::fromLTRB(4, 0, 4, 12),
           .child = secondaryLine(context,
                                  "Forms are offered on a job alongside its checklist. A crew can "
                                  "save a draft as they go; submitting checks the required "
                                  "fields.")})};
      // Starters are offered only while the organization has no template, so they go away after
      // the first save and come back when the last template is deleted.
      if (templates_.empty()) {
        rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(4, 8, 4, 4),
                                .child = Text("Start from one of these",
                                              {.style = theme.titleMedium()})}));
        // Each tap handler captures its own copy of the starter, so opening the editor leaves the
        // shared list unchanged.
        for (const auto& starter : jobFormStarterTemplates()) {
          rows.push_back(Card({.key = ValueKey("starter/" + starter.name),
                               .child = ListTile(
                                   {.leading = Icon(kFormIcon, {.color = theme.primary()}),
                                    .title = Text(starter.name),
                                    .subtitle = secondaryLine(
                                        context, std::to_string(starter.fields.size()) + " fields"),
                                    .trailing = Icon(Icons::chevron_right),
                                    .onTap = [this, starter] { (void)startFrom(starter); }})}));
        }
      }
      // An inactive template stays in the list, greyed and with another icon, so it can be opened
      // and switched on again. The handler copies the template because a reload replaces
      // templates_.
      for (const auto& t : templates_) {
        rows.push_back(Card(
            {.key = ValueKey("template/" + t.id),
             .child = ListTile(
                 {.leading = t.active ? Icon(kFormIcon, {.color = theme.primary()})
                                      : Icon(kFormOffIcon, {.color = theme.secondaryText()}),
                  .title = Text(t.name),
                  .subtitle = secondaryLine(context, jobFormTemplateSummary(t)),
                  .trailing = Icon(Icons::chevron_right),
                  .onTap = [this, t] { (void)open(t); }})}));
      }
      body = RefreshIndicator({.onRefresh = [this] { return load(); },
                               .child = ListView({.key = ValueKey("job-forms-list"),
                                                  .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
                                                  .children = std::move(rows)})});
    }
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Job forms", .leading = baltruneAppBarLeading(context)}),
        .body = std::move(body),
        .floatingActionButton = FloatingActionButton::extended(
            {.key = ValueKey("job-forms-new"),
             .onPressed = [this] { (void)open(std::nullopt); },
             .icon = Icon(Icons::add),
             .label = Text("New form")}),
    });
  }

 private:
  JobFormService& service() {
    return widget().props.service ? *widget().props.service : JobFormService::instance();
  }

  // The returned future completes once the new list is in place, so pull to refresh and open() can
  // both wait on it.
  base::Future<void> load() {
    auto self = selfAs<JobFormTemplatesScreenState>();
    std::weak_ptr<JobFormTemplatesScreenState> weak = self;
    setState([&] { loading_ = true; });
    auto list = co_await service().listTemplates();
    auto s = weak.lock();
    // The screen can be closed while the list is being fetched; the result is then dropped, since
    // setState needs a mounted state.
    if (!s || !s->mounted()) co_return;
    s->setState([&] {
      s->templates_ = std::move(list);
      s->loading_ = false;
    });
  }

  // Without a template this opens a blank editor. The route's builder copies the template and the
  // service pointer, so it does not refer back to this state when it runs.
  Task<> open(std::optional<JobFormTemplate> tmpl) {
    JobFormService* svc = widget().props.service;
    const auto result = co_await Navigator::push<bool>(
        context(), PageRoute([tmpl, svc](BuildContext&) {
          return make<JobFormEditorScreen>(tmpl, svc);
        }));
    // Backing out of the editor gives no true result, so the list is fetched again only after a
    // save or a delete.
    if (result && *result && mounted()) co_await load();
  }

  // Takes the starter by value and clears its id, because the editor reads an empty id as a
  // template still to be created. Opening a starter therefore stores nothing by itself.
  Task<> startFrom(JobFormTemplate starter) {
    starter.id.clear();
    co_await open(std::move(starter));
  }

  std::vector<JobFormTemplate> templates_;
  // Starts true so the first build shows the spinner; otherwise the starters would flash up before
  // the stored templates arrive.
  bool loading_ = true;
};

}  // namespace

std::shared_ptr<StateBase> JobFormTemplatesScreen::createState() const {
  return std::make_shared<JobFormTemplatesScreenState>();
}

// The list is built on the first call and kept for the rest of the program, so the returned
// reference stays valid. Names double as the cards' widget keys and must stay distinct, and the
// backend test picks a starter by position.
const std::vector<JobFormTemplate>& jobFormStarterTemplates() {
  using T = JobFormFieldType;
  // Settings not named here keep the template type's defaults. The empty id marks each starter as
  // not stored.
  auto starter = [](const char* name, std::vector<JobFormField> fields) {
    return JobFormTemplate{.id = "", .name = name, .fields = std::move(fields), .sortOrder = 0};
  };
  static const std::vector<JobFormTemplate> starters{
      starter("Equipment service record",
              {starterField("make_model", "Make and model", T::text, true),
               starterField("serial", "Serial number", T::text, true),
               starterField("hours", "Hours on the meter", T::number, false, {}, 0.0),
               starterField("work_done", "Work performed", T::textarea, true),
               starterField("photos", "Photos", T::photo, false)}),
      starter("Safety checklist",
              {starterField("ppe", "PPE worn", T::checkbox, true),
               starterField("isolation", "Power isolated and tagged", T::checkbox, true),
               starterField("hazards", "Hazards on site", T::multiselect, false,
                            {"Working at height", "Confined space", "Live electrical",
                             "Chemicals", "Animals on site"}),
               starterField("notes", "Anything else", T::textarea, false)}),
      starter("Customer sign-off",
              {starterField("walkthrough", "Walked the customer through the work", T::checkbox,
                            true),
               starterField("satisfaction", "Customer is satisfied", T::select, true,
                            {"Yes", "With reservations", "No"}),
               starterField("follow_up", "Follow-up needed", T::textarea, false)}),
  };
  return starters;
}

// Joins the field count, the job types and then only the settings that are switched on or out of
// the ordinary. One field, no job types, a required signature and an inactive form give "1 field ·
// every job · signature required · off".
std::string jobFormTemplateSummary(const JobFormTemplate& t) {
  const std::size_t n = t.fields.size();
  std::vector<std::string> parts{std::to_string(n) + (n == 1 ? " field" : " fields"),
                                 t.jobTypes.empty() ? "every job" : joined(t.jobTypes, ", ")};
  if (t.visibleToCustomer) parts.push_back("shown to customer");
  if (t.requireSignature) parts.push_back("signature required");
  if (!t.active) parts.push_back("off");
  return joined(parts, " · ");
}

std::string jobFormFieldTypeLabel(JobFormFieldType type) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // newly added type. The return after the switch covers a value outside the enum.
  switch (type) {
    case JobFormFieldType::text: return "Short text";
    case JobFormFieldType::textarea: return "Long text";
    case JobFormFieldType::number: return "Number";
    case JobFormFieldType::date: return "Date";
    case JobFormFieldType::time: return "Time";
    case JobFormFieldType::select: return "Pick one";
    case JobFormFieldType::multiselect: return "Pick any";
    case JobFormFieldType::checkbox: return "Checkbox";
    case JobFormFieldType::signature: return "Signature";
    case JobFormFieldType::photo: return "Photos";
  }
  return "Short text";
}

// A required pick-one field with three options reads "Pick one · required · 3 choices"; parts that
// do not apply are left out, so an optional text field is just "Short text".
std::string jobFormFieldSummary(const JobFormField& f) {
  std::vector<std::string> parts{jobFormFieldTypeLabel(f.type)};
  if (f.required) parts.push_back("required");
  if (!f.options.empty()) parts.push_back(std::to_string(f.options.size()) + " choices");
  return joined(parts, " · ");
}

// Turns a label into a key of a-z, 0-9 and single underscores that no field in the list has.
// "Serial No. #2" becomes "serial_no_2". Bytes of accented or other non-ASCII letters fall outside
// both ranges and count as gaps.
std::string jobFormFieldKeyFor(const std::string& label, const std::vector<JobFormField>& fields) {
  const std::string lowered = toLowerText(label);
  std::string base;
  bool gap = false;
  for (char c : lowered) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The underscore is written only when another usable character follows, so a run of spaces
      // or punctuation gives one underscore and none is left at the start or end.
      if (gap && !base.empty()) base.push_back('_');
      gap = false;
      base.push_back(c);
    } else {
      gap = true;
    }
  }
  if (base.empty()) base = "field";
  auto taken = [&](const std::string& key) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const JobFormField& f) { return f.key == key; });
  };
  if (!taken(base)) return base;
  // Numbering starts at 2 because the plain key counts as the first. With "notes" and "notes_2"
  // taken the result is "notes_3". The list is finite, so a free number is always found.
  for (int n = 2;; ++n)
    if (std::string key = base + "_" + std::to_string(n); !taken(key)) return key;
}

// Writes the shortest text that reads back as the same value, which lets the dialog show a stored
// bound and parse it again without drift.
std::string jobFormDecimalText(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // Whole numbers get a decimal part, so 5 is shown as "5.0" and 0.25 stays as it is. The letters
  // looked for keep it off an exponent such as "1e+20" and off "inf" and "nan".
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

}  // namespace app
