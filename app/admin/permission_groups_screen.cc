/*
 * Shows the organization's permission groups as cards and lets those with the right create groups,
 * add the industry templates and edit one group on a page of its own. The list state fills the
 * empty members of the caller's actions from PermissionGroupService, then uses that one set for
 * its own loads and hands it to the editor. The editor changes a working copy, and nothing reaches
 * the stored group until Save. After a save the editor calls back to the list, which loads again,
 * so what is shown comes from a fresh read and not from the local copy.
 */
#include "app/admin/permission_groups_screen.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/identity/permission_group_templates.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using Levels = PermissionGroupsActions::Levels;

const IconData kLibraryAdd{0xe02e};

// Has to be a key that PermissionGroupTemplates::all() contains, because it is the dropdown's
// starting value and _newGroup looks it up again with byKey.
constexpr const char* kDefaultTemplateKey = "field_technician";

// One switch of the editor. The title is also the row's ValueKey, so titles must differ from each
// other, and the tests find the switches by these exact words.
struct CapabilityRow {
  PermissionCapability capability;
  const char* title;
  const char* subtitle;  // null: none
};
// The table's order is the order on the page. A capability without a row here gets no switch but
// keeps its stored value, since the editor starts from the group's capabilities and replaces one
// at a time.
constexpr CapabilityRow kCapabilityRows[] = {
    {PermissionCapability::managePermissionGroups, "Manage permission groups",
     "Create and edit group definitions"},
    {PermissionCapability::assignPermissionGroups, "Assign users to groups",
     "HR can place people in groups without finance"},
    {PermissionCapability::inviteMembers, "Invite team members", nullptr},
    {PermissionCapability::organizeJobPhotos, "Organize job photos",
     "Rename or delete photos in the shared Drive folder. View = see photos · Edit on Job photos "
     "= add photos."},
    {PermissionCapability::approvePlanOutbound, "Approve Plan emails",
     "Confirm-queue: send RFQs, NDAs, and POs from Baltrune Plan."},
    {PermissionCapability::sendControlledDocuments, "Send controlled documents",
     "Allow drawings after an accepted supplier NDA. Plan still blocks send if no NDA is on "
     "file."},
};

// Every area present, none included, so each selector has a segment chosen.
Levels complete(Levels levels) {
  // try_emplace leaves an existing entry alone: a map holding only dispatch = edit keeps that edit
  // and gains none for every other area.
  for (AppArea area : allAppAreas()) levels.try_emplace(area, AreaAccessLevel::none);
  return levels;
}

// The areas by label, compared character by character.
std::vector<AppArea> areasByLabel() {
  std::vector<AppArea> areas(allAppAreas().begin(), allAppAreas().end());
  // Upper case sorts before lower case, so "SMS settings" comes before "Settings": the second
  // letters are 'M' (77) and 'e' (101).
  std::sort(areas.begin(), areas.end(),
            [](AppArea a, AppArea b) { return appAreaLabel(a) < appAreaLabel(b); });
  return areas;
}

// Builds the line under a group's name from up to three parts. A group with three granted areas, a
// description and the assign switch reads "Runs the board · 3 areas · can assign users".
std::string groupSubtitle(const PermissionGroup& group) {
  int granted = 0;
  // Counts through levelFor and not by the size of the map, because the editor saves a map with
  // every area in it, the none entries too, and the size would then be the number of all areas.
  for (AppArea area : allAppAreas())
    if (group.levelFor(area) != AreaAccessLevel::none) ++granted;
  std::vector<std::string> parts;
  if (group.description && !group.description->empty()) parts.push_back(*group.description);
  parts.push_back(std::to_string(granted) + " areas · " +
                  (group.capabilities.assignPermissionGroups ? "can assign users" : "view only"));
  if (group.isSystem) parts.push_back("System template");
  std::string out;
  // The separator depends on whether anything was written yet. That works because no part is
  // empty: an empty description was left out above.
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// Drops the future of the bar, so the caller goes on at once and does not wait for the bar to
// close.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

Widget heading(const WexloomTheme& theme, const std::string& text) {
  return Padding({.padding = EdgeInsets::fromLTRB(0, 20, 0, 8),
                  .child = Text(text, {.style = theme.titleMedium()})});
}

// Closes with the chosen template's key on Create, with nothing on Cancel; the fields stay with the
// caller.
class NewGroupDialog : public StatefulWidget {
 public:
  // Both controllers come from _newGroup, which reads them again when the dialog is gone.
  NewGroupDialog(std::shared_ptr<TextEditingController> name,
                 std::shared_ptr<TextEditingController> description)
      : name(std::move(name)), description(std::move(description)) {}
  // Shared ownership lets the typed text outlive the dialog. Only the template key travels back as
  // the dialog's result.
  std::shared_ptr<TextEditingController> name, description;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds nothing but the chosen template. Each opening makes a new state, so the choice starts
// again at the default.
class NewGroupDialogState : public State<NewGroupDialog> {
 public:
  Widget build(BuildContext& context) override {
    // The buttons fire after build has returned, so they capture the address of the context and
    // not the local reference.
    BuildContext* ctx = &context;
    std::vector<DropdownItem> items;
    // The key is the item's value and the name is what people read. The same key is later the
    // dialog's result.
    for (const auto& t : PermissionGroupTemplates::all()) items.push_back({t.key, Text(t.name)});
    return AlertDialog({
        .title = Text("New permission group"),
        .content = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 12,
            .children = {TextField({.key = ValueKey("new-group-name"),
                                    .controller = widget().name,
                                    .decoration = {.labelText = "Group name"}}),
                         TextField({.key = ValueKey("new-group-description"),
                                    .controller = widget().description,
                                    .decoration = {.labelText = "Description (optional)"}}),
                         DropdownButton({.key = ValueKey("new-group-template"),
                                         .value = templateKey_,
                                         .items = std::move(items),
                                         .onChanged =
                                             [this](std::optional<std::string> key) {
                                               // A null choice is ignored, so templateKey_ stays a
                                               // key from the list and Create has one to return.
                                               if (key) setState([&] { templateKey_ = *key; });
                                             },
                                         .decoration = {.labelText = "Start from template"},
                                         .isExpanded = true})},
        }),
        .actions = {TextButton({.key = ValueKey("new-group-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("new-group-create"),
                                  .onPressed = [this, ctx] { Navigator::pop(*ctx, templateKey_); },
                                  .child = Text("Create")})},
    });
  }

 private:
  std::string templateKey_ = kDefaultTemplateKey;
};

std::shared_ptr<StateBase> NewGroupDialog::createState() const {
  return std::make_shared<NewGroupDialogState>();
}

// The page for one group. It owns copies of the group and the actions, so a reload of the list
// behind it does not change what is being edited. The update and reloadCurrentUser members must be
// set, since _save calls them without a check; _open passes the completed set. onSaved may be
// empty.
class PermissionGroupEditor : public StatefulWidget {
 public:
  PermissionGroupEditor(PermissionGroup group, PermissionGroupsActions actions,
                        std::function<void()> onSaved)
      : group(std::move(group)), actions(std::move(actions)), onSaved(std::move(onSaved)) {}
  PermissionGroup group;
  PermissionGroupsActions actions;
  std::function<void()> onSaved;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the working copy: two text controllers, the levels and the capabilities. The widget's
// group remains the stored version, and _save lays the copy over it.
class PermissionGroupEditorState : public State<PermissionGroupEditor> {
 public:
  // Takes the working copy from the group once, when the page opens. A group without a description
  // starts with an empty field.
  void initState() override {
    const auto& g = widget().group;
    name_ = TextEditingController::create(g.name);
    description_ = TextEditingController::create(g.description.value_or(""));
    // Fills in the missing areas here, so that levelSelector finds an entry for each area it
    // draws.
    levels_ = complete(g.levels);
    capabilities_ = g.capabilities;
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Decides only whether Save is offered. The fields and switches still move the working copy,
    // but without Save nothing writes it.
    const bool canChange = PermissionGroupService::canChangeGroups();
    std::vector<Widget> actions;
    // While a save runs the spinner takes the place of the button, so a second tap cannot start a
    // second update.
    if (saving_)
      actions.push_back(Padding(
          {.padding = EdgeInsets::symmetric(16, 0),
           .child = Center(SizedBox(
               {.width = 20,
                .height = 20,
                .child = CircularProgressIndicator({.key = ValueKey("editor-saving")})}))}));
    else if (canChange)
      actions.push_back(TextButton({.key = ValueKey("editor-save"),
                                    .onPressed = [this] { _save(); },
                                    .child = Text("Save")}));

    // The name field calls setState with no change of its own because the app bar shows the
    // controller's text and needs a rebuild at each keystroke. The description appears nowhere
    // else on the page and needs no such handler.
    std::vector<Widget> rows = {
        TextField({.key = ValueKey("editor-name"),
                   .controller = name_,
                   .decoration = {.labelText = "Group name"},
                   .onChanged = [this](const std::string&) { setState(); }}),
        SizedBox({.height = 12}),
        TextField({.key = ValueKey("editor-description"),
                   .controller = description_,
                   .decoration = {.labelText = "Description"}}),
        heading(theme, "Capabilities"),
    };
    for (const auto& row : kCapabilityRows) {
      const PermissionCapability capability = row.capability;
      const bool on = capabilities_.value(capability);
      // Shared by the switch and the row around it. It captures the capability by value, since the
      // closure runs long after this loop has ended.
      auto set = [this, capability](bool value) {
        setState([&] { capabilities_ = capabilities_.copyWith(capability, value); });
      };
      // A tap anywhere on the row flips the value seen by this build. The setState inside set then
      // builds a new row, so the next tap starts from the new value.
      rows.push_back(ListTile({
          .key = ValueKey(row.title),
          .title = Text(row.title),
          .subtitle = row.subtitle ? Text(row.subtitle) : Widget(),
          .trailing = Switch({.value = on, .onChanged = set}),
          .onTap = [set, on] { set(!on); },
      }));
    }

    rows.push_back(heading(theme, "Industry templates"));
    std::vector<Widget> industry;
    // Each chip applies its template to the working copy at once. The key is copied into the
    // closure.
    for (const auto& t : PermissionGroupTemplates::industry())
      industry.push_back(Chip({.key = ValueKey("template-" + t.key),
                               .label = Text(t.name),
                               .onPressed = [this, key = t.key] { applyTemplate(key); }}));
    rows.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(industry)}));

    rows.push_back(heading(theme, "General templates"));
    // The first two chips take a role's default levels and touch nothing else. The HR chip applies
    // a full template, so it also replaces the capabilities and the description.
    rows.push_back(Wrap({
        .spacing = 8,
        .runSpacing = 8,
        .children = {Chip({.key = ValueKey("general-office"),
                           .label = Text("Office"),
                           .onPressed = [this] { applyRole("member"); }}),
                     Chip({.key = ValueKey("general-field-technician"),
                           .label = Text("Field technician"),
                           .onPressed = [this] { applyRole("technician"); }}),
                     Chip({.key = ValueKey("general-hr"),
                           .label = Text("HR (no finance)"),
                           .onPressed = [this] { applyTemplate("hr"); }})},
    }));

    rows.push_back(heading(theme, "Area access matrix"));
    TextStyle help = theme.bodySmall();
    help.color = theme.secondaryText();
    rows.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
         .child = Text("None = hidden · View = read-only · Edit = full access. View on Clients, "
                       "Jobs, or Parts lets people open records but not change them.",
                       {.style = help})}));
    // One row for each area, in label order. The label is for reading only; the selector's key is
    // built from appAreaName.
    for (AppArea area : areasByLabel()) {
      rows.push_back(Padding({
          .padding = EdgeInsets::symmetric(0, 4),
          .child = Row({
              .spacing = 12,
              .children = {Expanded({.child = Text(std::string(appAreaLabel(area)))}),
                           levelSelector(theme, area)},
          }),
      }));
    }

    // The title is the name field's text as typed, spaces included. Trimming happens only in
    // _save.
    return Scaffold({
        .appBar = BaltruneAppBar({.title = name_->text(), .actions = std::move(actions)}),
        .body = SingleChildScrollView({
            .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 32)),
            .child = Column(
                {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}),
        }),
    });
  }

 private:
  // Three segments, exactly one chosen: the area's working level.
  Widget levelSelector(const WexloomTheme& theme, AppArea area) {
    static constexpr std::pair<AreaAccessLevel, const char*> kSegments[] = {
        {AreaAccessLevel::none, "—"},
        {AreaAccessLevel::view, "View"},
        {AreaAccessLevel::edit, "Edit"}};
    std::vector<Widget> segments;
    for (const auto& [level, label] : kSegments) {
      // The lookup with [] would insert an entry if the area were missing. It does not come to
      // that, because initState, applyTemplate and applyRole all put their levels through
      // complete.
      const bool chosen = levels_[area] == level;
      // The callback ignores the bool it is given and always stores this segment's level. Tapping
      // the chosen segment therefore sets the same level again and cannot leave the area with no
      // choice.
      segments.push_back(Chip({
          .key = ValueKey(std::string(areaAccessLevelValue(level))),
          .label = Text(label, {.style = TextStyle{.color = chosen ? std::optional(theme.primary())
                                                                   : std::nullopt,
                                                   .fontWeight = chosen ? 600 : 400}}),
          .selected = chosen,
          .onSelected = [this, area, level](bool) { setState([&] { levels_[area] = level; }); },
          .selectedColor = theme.primary().withOpacity(0.16),
          .borderColor = chosen ? std::optional(theme.primary()) : std::nullopt,
      }));
    }
    // The segments carry the same three keys in every area, so this key on the row is what tells
    // "edit" of one area from "edit" of another.
    return Row({.key = ValueKey("level-" + std::string(appAreaName(area))),
                .mainAxisSize = MainAxisSize::min,
                .spacing = 4,
                .children = std::move(segments)});
  }

  // Replaces levels, capabilities and description together, dropping what was set by hand before,
  // but leaves the name. An unknown key changes nothing.
  void applyTemplate(const std::string& key) {
    const PermissionGroupTemplate* t = PermissionGroupTemplates::byKey(key);
    if (!t) return;
    setState([&] {
      levels_ = complete(t->buildLevels());
      capabilities_ = t->capabilities;
      description_->setText(t->description);
    });
  }

  // Replaces the levels only. Areas the role's defaults do not mention become none and do not keep
  // their earlier level.
  void applyRole(const std::string& role) {
    setState([&] { levels_ = complete(RoleAccessService::defaultLevelsForRole(role)); });
  }

  // Checks the name, writes the group, reloads the user's rights, tells the list and closes, in
  // that order. A failure shows a bar and keeps the page open with everything typed, so the user
  // can try again.
  Task<> _save() {
    const std::string name = trimmedText(name_->text());
    // An unnamed group could not be told apart from the others anywhere it is listed.
    if (name.empty()) {
      snack(context(), PermissionGroupService::kNameRequired);
      co_return;
    }
    const std::string description = trimmedText(description_->text());
    setState([&] { saving_ = true; });
    // Starting from the widget's group carries over what the editor does not show, such as the id,
    // organizationId and baseRole. A blank description is passed as nullopt, and the stored text
    // then stays.
    PermissionGroup group = widget().group.copyWith({
        .name = name,
        .description = description.empty() ? std::nullopt : std::optional(description),
        .levels = levels_,
        .capabilities = capabilities_,
    });
    // The copy lives in the coroutine's frame, so the functions stay alive across the awaits even
    // if the widget is replaced meanwhile.
    auto actions = widget().actions;
    try {
      // The write has to come before the reload, which would otherwise read the rights as they
      // were. If the write throws, the reload is skipped.
      co_await actions.update(std::move(group));
      co_await actions.reloadCurrentUser();
    } catch (const std::exception& e) {
      setState([&] { saving_ = false; });
      snack(context(), std::string("Could not save the group: ") + e.what());
      co_return;
    }
    setState([&] { saving_ = false; });
    // Runs before the pop, so the list behind is already loading again when this page goes.
    if (auto onSaved = widget().onSaved) onSaved();
    Navigator::pop(context());
  }

  // Kept for the life of the state, so a rebuild does not lose the typed text.
  std::shared_ptr<TextEditingController> name_, description_;
  // Has an entry for every area from initState on; code that assigns it must keep using complete.
  Levels levels_;
  PermissionCapabilities capabilities_;
  bool saving_ = false;
};

std::shared_ptr<StateBase> PermissionGroupEditor::createState() const {
  return std::make_shared<PermissionGroupEditorState>();
}

// State of the list page. What body shows follows from error_ and groups_ alone, and _load is what
// changes them.
class PermissionGroupsScreenState : public State<PermissionGroupsScreen> {
 public:
  void initState() override {
    auto& service = PermissionGroupService::instance();
    // Works on a copy, because the empty members are filled in below and the widget's own actions
    // stay as the caller gave them.
    actions_ = widget().actions;
    // Each member is checked by itself, so a caller can replace one and leave the others to the
    // service. The lambdas hold a reference to the service, which must outlive this state.
    if (!actions_.list) actions_.list = [&service] { return service.listGroups(); };
    if (!actions_.create)
      actions_.create = [&service](std::optional<Levels> levels,
                                   std::optional<PermissionCapabilities> capabilities,
                                   std::optional<std::string> description, std::string name) {
        return service.createGroup(std::move(levels), std::move(capabilities),
                                   std::move(description), std::move(name));
      };
    if (!actions_.update)
      actions_.update = [&service](PermissionGroup g) { return service.updateGroup(std::move(g)); };
    if (!actions_.addIndustryTemplates)
      actions_.addIndustryTemplates = [&service](std::string org) {
        return service.ensureIndustryTemplates(std::move(org));
      };
    if (!actions_.reloadCurrentUser)
      actions_.reloadCurrentUser = [&service] { return service.loadForCurrentUser(); };
    // Comes last, because it calls actions_.list, which is set only by then.
    _load();
  }

  Widget build(BuildContext& context) override {
    const bool canChange = PermissionGroupService::canChangeGroups();
    std::vector<Widget> actions;
    if (canChange)
      actions.push_back(IconButton({.key = ValueKey("add-industry-templates"),
                                    .onPressed = [this] { _addIndustryTemplates(); },
                                    .tooltip = "Add industry templates",
                                    .child = Icon(kLibraryAdd)}));
    // Stays an empty Widget for those who may not change groups, and the scaffold then gets no
    // button.
    Widget fab;
    if (canChange)
      fab = FilledButton({
          .key = ValueKey("new-group"),
          .onPressed = [this] { _newGroup(); },
          .style = {.padding = EdgeInsets::symmetric(20, 16),
                    .borderRadius = BorderRadius::circular(16)},
          .child = Row({.mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children = {Icon(Icons::add), Text("New group")}}),
      });
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Permission groups", .actions = std::move(actions)}),
        .body = body(context),
        .floatingActionButton = std::move(fab),
    });
  }

 private:
  // Four outcomes, tested in this order: error, still loading, no groups, cards. The error has to
  // come first, because after a failed load groups_ is unset too and the page would otherwise show
  // the spinner for good.
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (error_) {
      TextStyle secondary = theme.bodyMedium();
      secondary.color = theme.secondaryText();
      return Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Column({
              .mainAxisAlignment = MainAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(Icons::error_outline, {.size = 40, .color = theme.error()}),
                           Text("Could not load permission groups", {.style = theme.titleMedium()}),
                           Text(*error_, {.style = secondary, .textAlign = TextAlign::center}),
                           FilledButton({.key = ValueKey("retry"),
                                         .onPressed = [this] { _load(); },
                                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                                       .spacing = 6,
                                                       .children = {Icon(Icons::refresh),
                                                                    Text("Retry")}})})},
          }),
      }));
    }
    if (!groups_) return Center(CircularProgressIndicator());
    if (groups_->empty()) return Center(Text("No groups yet."));
    std::vector<Widget> cards;
    // The tap handler captures the group by value. _load resets groups_, so a reference into the
    // vector would not survive a reload.
    for (const auto& g : *groups_)
      cards.push_back(Card({
          .key = ValueKey("group-" + g.id),
          .child = ListTile({
              .title = Text(g.name),
              .subtitle = Text(groupSubtitle(g)),
              .trailing = Icon(Icons::chevron_right, {.color = theme.secondaryText()}),
              .onTap = [this, g] { _open(g); },
          }),
      }));
    return ListView({.key = ValueKey("permission-groups-list"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 88)),
                     .children = std::move(cards)});
  }

  // A load started later wins over one still running.
  Task<> _load() {
    // If load 1 is still running when load 2 starts, generation_ becomes 2. Load 1 then wakes with
    // its own 1, sees the difference and leaves the page alone.
    const int generation = ++generation_;
    // Clearing both brings back the spinner, and it removes an old error that body would show
    // ahead of the new groups.
    setState([&] {
      groups_.reset();
      error_.reset();
    });
    try {
      auto groups = co_await actions_.list();
      if (generation != generation_) co_return;
      setState([&] { groups_ = std::move(groups); });
    } catch (const std::exception& e) {
      // The same check for failures: an outdated load that fails must not put its error over the
      // newer load's result.
      if (generation != generation_) co_return;
      setState([&] { error_ = e.what(); });
    }
  }

  void _open(const PermissionGroup& group) {
    // The editor may finish after this state is gone. A weak pointer does not keep the state
    // alive, and the callback does nothing unless it is still there and mounted.
    std::weak_ptr<PermissionGroupsScreenState> self = selfAs<PermissionGroupsScreenState>();
    auto onSaved = [self] {
      if (auto s = self.lock(); s && s->mounted()) s->_load();
    };
    // The route keeps its own copies of the group and the completed actions, so the page can be
    // built again without looking back at the list.
    base::unawaited(
        Navigator::push(context(), PageRoute([group, actions = actions_, onSaved](BuildContext&) {
                          return make<PermissionGroupEditor>(group, actions, onSaved);
                        })));
  }

  // Adds the templates the organization lacks, reports the number and reloads. It reloads even
  // when the number is 0; after an error it leaves the list as it is.
  Task<> _addIndustryTemplates() {
    // Without an organization there is nowhere to add to, so the tap ends here with no message.
    const auto& org = AuthService::instance().organizationContext();
    if (!org) co_return;
    int added = 0;
    try {
      added = co_await actions_.addIndustryTemplates(org->organizationId);
    } catch (const std::exception& e) {
      snack(context(), std::string("Could not add industry templates: ") + e.what());
      co_return;
    }
    snack(context(), added < 1 ? std::string("All industry templates are already present.")
                               : "Added " + std::to_string(added) + " industry template(s).");
    co_await _load();
  }

  // Waits for the dialog, then works out the arguments from its result and the two controllers,
  // creates the group and reloads the list.
  Task<> _newGroup() {
    auto name = TextEditingController::create("");
    auto description = TextEditingController::create("");
    auto key =
        co_await showDialog<std::string>(context(), {.builder = [name, description](BuildContext&) {
                                           return make<NewGroupDialog>(name, description);
                                         }});
    const std::string trimmedName = trimmedText(name->text());
    const std::string typed = trimmedText(description->text());
    // A missing key means the dialog was cancelled or dismissed. A name of spaces only is treated
    // the same way: no group and no message.
    if (!key || trimmedName.empty()) co_return;
    const PermissionGroupTemplate* t = PermissionGroupTemplates::byKey(*key);
    // Typed text wins, then the template's description, then none. With "Field technician" chosen,
    // " Days only " gives "Days only", while two spaces give the template's own text.
    std::optional<std::string> text = !typed.empty() ? std::optional(typed)
                                      : t            ? std::optional(t->description)
                                                     : std::nullopt;
    // Passed on without complete: an area missing from a group reads as none, and the editor fills
    // the gaps when it opens the group.
    std::optional<Levels> levels = t ? std::optional(t->buildLevels()) : std::nullopt;
    std::optional<PermissionCapabilities> capabilities =
        t ? std::optional(t->capabilities) : std::nullopt;
    try {
      co_await actions_.create(std::move(levels), std::move(capabilities), std::move(text),
                               trimmedName);
    } catch (const std::exception& e) {
      snack(context(), std::string("Could not create the group: ") + e.what());
      co_return;
    }
    co_await _load();
  }

  PermissionGroupsActions actions_;
  // Unset means a load is running or has failed; an empty vector means the load succeeded and
  // there are no groups.
  std::optional<std::vector<PermissionGroup>> groups_;
  std::optional<std::string> error_;
  // Number of the latest load. It only grows, so no two loads of this state share a number.
  int generation_ = 0;
};

}  // namespace

PermissionGroupsScreen::PermissionGroupsScreen(PermissionGroupsActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> PermissionGroupsScreen::createState() const {
  return std::make_shared<PermissionGroupsScreenState>();
}

}  // namespace app
