/*
 * Builds a three-tab page for skills, technicians and resources, with the dialogs that edit them
 * and the parser for the hours field. One loader fills the shared lists that the tabs draw from,
 * and build shows a spinner, an error text or the tabs according to the loader's progress. An edit
 * runs as a coroutine: it opens a dialog, awaits the popped value, stops if there is nothing to
 * do, writes through the capacity service and then loads everything again. The lists are never
 * patched locally, so what is on screen comes from the last successful load.
 */
#include "app/dispatch/capacity_setup_screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "app/services/resources/capacity_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/async.h"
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
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

const IconData kTechnicianIcon{0xea3d};  // engineering

// Used in three places: the initial hours of a NewResource, the hours shown for a stored row
// without a numeric value, and the result for hours text that is not a plain number.
constexpr double kDefaultHours = 8;

// Yields an id only when the row is an object whose "id" is a JSON integer. A missing id, null,
// 3.5 or the string "12" all give nullopt, and callers then skip the action that needs the id.
std::optional<std::int64_t> integerId(const base::Json& row) {
  const base::Json& id = row.is_object() ? row.value("id", base::Json()) : base::Json();
  if (!id.is_number_integer()) return std::nullopt;
  return id.get<std::int64_t>();
}

// The fallback covers a missing key, null and any value that is not a string. An empty string is
// still a string, so it is returned as it is.
std::string textOr(const base::Json& row, const char* key, const std::string& fallback) {
  const base::Json& value = row.is_object() ? row.value(key, base::Json()) : base::Json();
  return value.is_string() ? value.get<std::string>() : fallback;
}

// The caller passes both word forms because whole phrases change with the number: counted(1, "job
// stops requiring it", "jobs stop requiring it") gives "1 job stops requiring it", and 3 gives "3
// jobs stop requiring it".
std::string counted(int n, const char* one, const char* many) {
  return n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
}

// Puts the separator before each part once out holds text, so there is none at either end:
// {"Brazing", "HVAC"} with ", " gives "Brazing, HVAC". No parts give an empty string.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// ---- dialogs

struct NameDialogProps {
  std::string title;
  std::string initial;
  std::string hint;
  std::string confirmLabel;
};

// One "Skill name" field; pops with its text on the confirming button or Enter.
class NameDialog : public StatefulWidget {
 public:
  // Both adding and renaming use this dialog; the props carry the differences. The popped text is
  // raw, so trimming and the check for an empty name belong to the caller. Cancel pops without a
  // value, which the callers turn into an empty name.
  explicit NameDialog(NameDialogProps props) : props(std::move(props)) {}
  NameDialogProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class NameDialogState : public State<NameDialog> {
 public:
  // The controller is created once here and not in build, so a rebuild does not throw away what
  // the user has typed.
  void initState() override { name_ = TextEditingController::create(widget().props.initial); }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const auto& p = widget().props;
    return AlertDialog({
        .key = ValueKey("skill-name-dialog"),
        .title = Text(p.title),
        .content = TextField(
            {.key = ValueKey("skill-name"),
             .controller = name_,
             .decoration = {.labelText = "Skill name", .hintText = p.hint},
             .autofocus = true,
             .onSubmitted = [ctx](const std::string& text) { Navigator::pop(*ctx, text); }}),
        .actions = {TextButton({.key = ValueKey("skill-name-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("skill-name-confirm"),
                                  .onPressed = [this, ctx] { Navigator::pop(*ctx, name_->text()); },
                                  .child = Text(p.confirmLabel)})},
    });
  }

 private:
  std::shared_ptr<TextEditingController> name_;
};

std::shared_ptr<StateBase> NameDialog::createState() const {
  return std::make_shared<NameDialogState>();
}

// What AddResourceDialog pops with. The type holds the stored value, such as "specialty_tool", not
// the label shown in the dropdown.
struct NewResource {
  std::string name;
  std::string type;
  double hours = kDefaultHours;
};

// Pops with a NewResource once the name is filled in and the hours are acceptable. Cancel, or Add
// with a blank name, pops without a value, and _addResource then writes nothing.
class AddResourceDialog : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class AddResourceDialogState : public State<AddResourceDialog> {
 public:
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    // Each pair is the value sent to the service and the label the user reads. The list is built
    // anew on each build because it is moved into the dropdown below.
    std::vector<DropdownItem> kinds;
    for (const auto& [value, label] :
         {std::pair{"workstation", "Workstation"}, std::pair{"tool", "Tool"},
          std::pair{"specialty_tool", "Specialty tool"}})
      kinds.push_back({.value = value, .child = Text(label)});
    return AlertDialog({
        .key = ValueKey("add-resource-dialog"),
        .title = Text("Add resource"),
        .content = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 12,
            .children =
                {DropdownButton({.key = ValueKey("resource-type"),
                                 .value = type_,
                                 .items = std::move(kinds),
                                 .onChanged =
                                     [this](std::optional<std::string> v) {
                                       // An empty selection is ignored, so type_ always holds one
                                       // of the item values.
                                       if (v) setState([&] { type_ = *v; });
                                     },
                                 .decoration = {.labelText = "Type"},
                                 .isExpanded = true}),
                 TextField({.key = ValueKey("resource-name"),
                            .controller = name_,
                            .decoration = {.labelText = "Name",
                                           .hintText = "e.g. Bay 2 \u00b7 Manifold gauge set"}}),
                 TextField({.key = ValueKey("resource-hours"),
                            .controller = hours_,
                            .decoration = {.labelText = "Hours per day", .errorText = hoursError_},
                            .onChanged =
                                [this](const std::string&) {
                                  // The error goes away at the first edit after a refused Add. The
                                  // test avoids a rebuild for every keystroke when no error is
                                  // showing.
                                  if (hoursError_) setState([&] { hoursError_.reset(); });
                                }})},
        }),
        .actions = {TextButton({.key = ValueKey("resource-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("resource-add"),
                                  .onPressed = [this, ctx] { _confirm(*ctx); },
                                  .child = Text("Add")})},
    });
  }

 private:
  // The name is checked first, so a blank name closes the dialog whatever the hours field holds.
  void _confirm(BuildContext& context) {
    const std::string name = trimText(name_->text());
    if (name.empty()) {
      Navigator::pop(context);
      return;
    }
    // Capacity rows mean nothing with hours no day has; the dialog stays open to mend them.
    const auto hours = resourceHoursFromText(hours_->text());
    // Only a number out of range gives nullopt here. Typing "30" shows the error and keeps the
    // dialog open, while "abc" counts as the default and the resource is added with 8 hours.
    if (!hours) {
      setState([&] { hoursError_ = kResourceHoursRange; });
      return;
    }
    Navigator::pop(context, NewResource{name, type_, *hours});
  }

  std::shared_ptr<TextEditingController> name_ = TextEditingController::create();
  // This text repeats kDefaultHours by hand; a change to one needs the same change to the other.
  std::shared_ptr<TextEditingController> hours_ = TextEditingController::create("8");
  // Has to equal one of the item values listed in build, since it is the dropdown's selected value
  // from the first frame.
  std::string type_ = "workstation";
  std::optional<std::string> hoursError_;
};

std::shared_ptr<StateBase> AddResourceDialog::createState() const {
  return std::make_shared<AddResourceDialogState>();
}

// A skill cut down to what a check box needs. The id is not optional, so skill rows without an
// integer id are left out before the dialog opens.
struct SkillChoice {
  std::int64_t id;
  std::string name;
};

// The technician's skills as check boxes; pops with the ticked ids, in the order ticked.
class TechnicianSkillsDialog : public StatefulWidget {
 public:
  TechnicianSkillsDialog(std::string title, std::vector<SkillChoice> skills,
                         std::vector<std::int64_t> held)
      : title(std::move(title)), skills(std::move(skills)), held(std::move(held)) {}
  std::string title;
  std::vector<SkillChoice> skills;
  std::vector<std::int64_t> held;
  std::shared_ptr<StateBase> createState() const override;
};

class TechnicianSkillsDialogState : public State<TechnicianSkillsDialog> {
 public:
  // Edits go to a copy, so Cancel drops them. A held id that has no entry in skills gets no check
  // box but stays in working_, and Save returns it along with the rest.
  void initState() override { working_ = widget().held; }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    Widget content;
    // With no skills there is nothing to tick, but Save still works and returns the held ids
    // unchanged.
    if (widget().skills.empty()) {
      content = Text("Add org skills first.");
    } else {
      std::vector<Widget> lines;
      for (const auto& skill : widget().skills) {
        const bool ticked = _holds(skill.id);
        lines.push_back(CheckboxListTile(
            {.key = ValueKey("tech-skill-" + std::to_string(skill.id)),
             .value = ticked,
             .onChanged = [this,
                           id = skill.id](std::optional<bool> v) { _set(id, v.value_or(false)); },
             .title = Text(skill.name),
             .controlAffinity = ListTileControlAffinity::leading,
             .dense = true}));
      }
      content = SingleChildScrollView(
          {.child = Column({.mainAxisSize = MainAxisSize::min, .children = std::move(lines)})});
    }
    return AlertDialog({
        .key = ValueKey("tech-skills-dialog"),
        .title = Text(widget().title),
        .content = std::move(content),
        .actions = {TextButton({.key = ValueKey("tech-skills-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("tech-skills-save"),
                                  .onPressed = [this, ctx] { Navigator::pop(*ctx, working_); },
                                  .child = Text("Save")})},
        .width = 360,
    });
  }

 private:
  bool _holds(std::int64_t id) const {
    return std::find(working_.begin(), working_.end(), id) != working_.end();
  }
  // Adding checks for the id first, so it cannot appear twice. Ticking again moves a skill to the
  // end: from {4, 7}, unticking 4 leaves {7} and ticking it gives {7, 4}.
  void _set(std::int64_t id, bool on) {
    setState([&] {
      if (on && !_holds(id)) working_.push_back(id);
      if (!on) std::erase(working_, id);
    });
  }

  std::vector<std::int64_t> working_;
};

std::shared_ptr<StateBase> TechnicianSkillsDialog::createState() const {
  return std::make_shared<TechnicianSkillsDialogState>();
}

// ---- the screen

class CapacitySetupScreenState : public State<CapacitySetupScreen> {
 public:
  // The controller must exist before the first build, which reads its index. The load is started
  // without being awaited, and its setState calls bring the page up to date.
  void initState() override {
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    tabListener_ = tabs_->addListener([this] {
      // The floating button depends on the selected tab, so a tab change has to rebuild the whole
      // page and not just the tab view. The empty setState does that, and mounted() skips
      // notifications that come after the page has gone.
      if (mounted()) setState([] {});
    });
    _load();
  }

  void dispose() override {
    // The listener captures this, so it is taken off the controller before the state goes away.
    // The base dispose runs last, after this class has let go of its own members.
    if (tabListener_) tabs_->removeListener(*tabListener_);
    tabs_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    Widget body;
    // Loading is tested before the error, so a refresh shows the spinner. The tab bar stays
    // outside this switch and the controller lives in the state, so the selected tab survives a
    // reload.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("setup-loading")}));
    } else if (error_) {
      body = Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text(*error_, {.key = ValueKey("setup-error"),
                                                     .textAlign = TextAlign::center})}));
    } else {
      body = TabBarView(
          {.controller = tabs_,
           .children = {_skillsTab(context), _techniciansTab(context), _resourcesTab(context)}});
    }
    // Technicians are not created on this page, so tab 1 leaves fab empty. The two buttons share
    // one key because at most one of them exists at a time.
    Widget fab;
    if (tabs_->index() == 0)
      fab = FloatingActionButton({.key = ValueKey("setup-add"),
                                  .onPressed = [this] { _addSkill(); },
                                  .tooltip = "Add skill",
                                  .child = Icon(Icons::add)});
    else if (tabs_->index() == 2)
      fab = FloatingActionButton({.key = ValueKey("setup-add"),
                                  .onPressed = [this] { _addResource(); },
                                  .tooltip = "Add resource",
                                  .child = Icon(Icons::add)});
    // While loading_ is set, the refresh button gets an empty callback, so it cannot start a
    // second load on top of the running one.
    return Scaffold({
        .appBar =
            BaltruneAppBar({.title = "Skills & resources",
                            .actions = {IconButton(
                                {.key = ValueKey("setup-refresh"),
                                 .onPressed = loading_ ? std::function<void()>()
                                                       : std::function<void()>([this] { _load(); }),
                                 .tooltip = "Refresh",
                                 .child = Icon(Icons::refresh)})},
                            .leading = _leading(context)}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {TabBar({.key = ValueKey("setup-tabs"),
                                             .controller = tabs_,
                                             .tabs = {{.text = "Skills"},
                                                      {.text = "Technicians"},
                                                      {.text = "Resources"}},
                                             .labelColor = wx.primaryText()}),
                                     Expanded({.child = std::move(body)})}}),
        .floatingActionButton = std::move(fab),
    });
  }

 private:
  // The widget may supply its own source for the context; otherwise the current one is used. It is
  // asked for again at each load or write and never cached here.
  base::Future<SyncContext> ctx() const {
    return widget().context ? widget().context() : SyncContext::current();
  }

  // The page is pushed over the board, outside the router's own pages.
  static Widget _leading(BuildContext& context) {
    // With nothing beneath to go back to, the app's usual leading widget takes the place of the
    // back arrow.
    if (!Navigator::canPop(context)) return baltruneAppBarLeading(context);
    BuildContext* ctx = &context;
    return IconButton(
        {.key = ValueKey("setup-back"),
         .onPressed = [ctx] { Navigator::pop(*ctx); },
         .tooltip = "Back",
         .child = Icon(Icons::arrow_back, {.color = WexloomTheme::of(context).primaryText()})});
  }

  // The snack bar's future is deliberately not awaited, so the calling coroutine goes on at once.
  void _tell(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  static Widget _centred(const char* text, const char* key) {
    return Center(
        Padding({.padding = EdgeInsets::all(24),
                 .child = Text(text, {.key = ValueKey(key), .textAlign = TextAlign::center})}));
  }

  // How many of the loaded (active) technicians hold the skill.
  int _holders(std::int64_t skillId) const {
    int n = 0;
    for (const auto& technician : technicians_) {
      // A technician without an entry in the map simply counts as not holding the skill.
      const auto held = skillsByTech_.find(technician.id());
      if (held != skillsByTech_.end() &&
          std::find(held->second.begin(), held->second.end(), skillId) != held->second.end())
        ++n;
    }
    return n;
  }

  // A row without an integer id cannot be matched to anyone, so it reads the same as a skill
  // nobody holds.
  std::string _skillBench(const base::Json& skill) const {
    const auto id = integerId(skill);
    const int n = id ? _holders(*id) : 0;
    if (n == 0) return "No technicians yet";
    return counted(n, "technician", "technicians");
  }

  Widget _skillsTab(BuildContext& context) {
    if (skills_.empty())
      return _centred("No skills yet. Tap + to add HVAC, electrical, etc.", "skills-empty");
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> tiles;
    for (std::size_t i = 0; i < skills_.size(); ++i) {
      // The callbacks capture a copy of the row because a reload replaces skills_, which would
      // leave a reference or index pointing at something else.
      const base::Json skill = skills_[i];
      // Without an id the tile gets no tap action; the delete button stays, but _deleteSkill
      // returns at once for such a row.
      const auto id = integerId(skill);
      tiles.push_back(ListTile({
          .key = ValueKey("skill-" + std::to_string(i)),
          .title = Text(textOr(skill, "name", "Skill")),
          .subtitle = Text(_skillBench(skill)),
          .trailing = IconButton({.key = ValueKey("skill-delete-" + std::to_string(i)),
                                  .onPressed = [this, skill] { _deleteSkill(skill); },
                                  .tooltip = "Delete",
                                  .child = Icon(Icons::delete_outline, {.color = wx.error()})}),
          .onTap = id ? std::function<void()>([this, skill] { _renameSkill(skill); })
                      : std::function<void()>(),
      }));
    }
    return ListView({.key = ValueKey("skills-list"), .children = std::move(tiles)});
  }

  Widget _techniciansTab(BuildContext& context) {
    if (technicians_.empty()) return _centred("No active technicians.", "technicians-empty");
    const auto& wx = WexloomTheme::of(context);
    // Maps ids to names once for all tiles, so each held skill is a map lookup and not a scan of
    // skills_.
    std::map<std::int64_t, std::string> names;
    for (const auto& skill : skills_)
      if (const auto id = integerId(skill)) names[*id] = textOr(skill, "name", "Skill");
    std::vector<Widget> tiles;
    for (std::size_t i = 0; i < technicians_.size(); ++i) {
      const TechniciansRow technician = technicians_[i];
      std::vector<std::string> held;
      if (const auto found = skillsByTech_.find(technician.id()); found != skillsByTech_.end())
        for (const auto id : found->second) {
          const auto name = names.find(id);
          // A held id that is not in the loaded skills is still shown, by number, such as "Skill
          // #12", so the technician does not seem to lack it.
          held.push_back(name != names.end() ? name->second : "Skill #" + std::to_string(id));
        }
      tiles.push_back(ListTile({
          .key = ValueKey("technician-" + std::to_string(i)),
          .leading = Icon(kTechnicianIcon, {.color = wx.primary()}),
          .title = Text(technician.fullName()),
          .subtitle = Text(held.empty() ? "No skills assigned" : joined(held, " \u00b7 "),
                           {.maxLines = 2, .overflow = TextOverflow::ellipsis}),
          .trailing = Icon(Icons::chevron_right),
          .onTap = [this, technician] { _editTechSkills(technician); },
      }));
    }
    return ListView({.key = ValueKey("technicians-list"), .children = std::move(tiles)});
  }

  Widget _resourcesTab(BuildContext& context) {
    if (resources_.empty())
      return _centred("No workstations, tools, or specialty equipment yet.", "resources-empty");
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> tiles;
    for (std::size_t i = 0; i < resources_.size(); ++i) {
      const base::Json& resource = resources_[i];
      // Each missing or mistyped field has its own default: the type becomes "tool", the hours 8
      // and the active flag true.
      const std::string type = textOr(resource, "resource_type", "tool");
      const base::Json& hoursValue = resource.value("hours_per_day", base::Json());
      const double hours = hoursValue.is_number() ? hoursValue.get<double>() : kDefaultHours;
      const base::Json& activeValue = resource.value("is_active", base::Json());
      const bool active = activeValue.is_boolean() ? activeValue.get<bool>() : true;
      const auto id = integerId(resource);
      // The label rounds to whole hours, so a stored 7.5 reads "8h/day". Only the text is rounded;
      // the stored value is untouched.
      std::string subtitle = CapacityService::labelForType(type) + " \u00b7 " +
                             std::to_string(std::llround(hours)) + "h/day";
      if (!active) subtitle += " \u00b7 inactive";
      tiles.push_back(ListTile({
          .key = ValueKey("resource-" + std::to_string(i)),
          .leading = Icon(type == "workstation" ? Icons::precision_manufacturing : Icons::build,
                          {.color = active ? wx.primary() : wx.secondaryText()}),
          .title = Text(textOr(resource, "name", "Resource")),
          .subtitle = Text(subtitle),
          .trailing = Switch({.key = ValueKey("resource-active-" + std::to_string(i)),
                              .value = active,
                              .onChanged =
                                  [this, id](bool on) {
                                    // A row without an id cannot be updated, so its switch does
                                    // nothing when used.
                                    if (id) _setActive(*id, on);
                                  }}),
      }));
    }
    return ListView({.key = ValueKey("resources-list"), .children = std::move(tiles)});
  }

  // The results are gathered in locals and put in place by one setState, so build never sees new
  // technicians beside old skill assignments. If a call fails, the earlier lists stay in memory
  // while the error text is shown instead of the tabs.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      const SyncContext c = co_await ctx();
      auto skills = co_await CapacityService::listSkills(c);
      auto resources = co_await CapacityService::listResources(c, false);
      auto technicians = co_await SchedulingService::activeTechniciansOf(c);
      // The assignments are asked for by technician id, so this call has to follow the
      // technicians' one.
      std::vector<std::int64_t> ids;
      for (const auto& t : technicians) ids.push_back(t.id());
      auto held = co_await CapacityService::skillsByTechnician(c, ids);
      setState([&] {
        skills_ = std::move(skills);
        resources_ = std::move(resources);
        technicians_ = std::move(technicians);
        skillsByTech_ = std::move(held);
        loading_ = false;
      });
    } catch (...) {
      const std::string text = base::describeError(std::current_exception());
      setState([&] {
        error_ = text;
        loading_ = false;
      });
    }
  }

  // Runs a change; its failure is told in a snack bar and nothing is loaded again.
  Task<> _change(std::function<base::Future<void>(SyncContext)> write) {
    std::string failure;
    try {
      co_await write(co_await ctx());
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!failure.empty()) {
      _tell(failure);
      co_return;
    }
    co_await _load();
  }

  Task<> _addSkill() {
    const auto text = co_await showDialog<std::string>(
        context(), {.builder = [](BuildContext&) {
          return make<NameDialog>(
              NameDialogProps{.title = "Add skill", .hint = "e.g. Brazing", .confirmLabel = "Add"});
        }});
    // Cancelling and confirming a blank field both end up as an empty name, so one test covers
    // them.
    const std::string name = trimText(text.value_or(""));
    if (name.empty()) co_return;
    co_await _change([name](SyncContext c) -> base::Future<void> {
      co_await CapacityService::createSkill(std::move(c), name);
    });
  }

  Task<> _renameSkill(base::Json skill) {
    const auto id = integerId(skill);
    if (!id) co_return;
    const std::string current = textOr(skill, "name", "");
    const auto text = co_await showDialog<std::string>(
        context(), {.builder = [current](BuildContext&) {
          return make<NameDialog>(
              NameDialogProps{.title = "Rename skill", .initial = current, .confirmLabel = "Save"});
        }});
    const std::string name = trimText(text.value_or(""));
    // Trimming comes before the comparison, so "Brazing " typed over "Brazing" is no change and
    // causes neither a write nor a reload.
    if (name.empty() || name == current) co_return;
    co_await _change([id = *id, name](SyncContext c) {
      return CapacityService::renameSkill(std::move(c), id, name);
    });
  }

  Task<> _deleteSkill(base::Json skill) {
    const auto id = integerId(skill);
    if (!id) co_return;
    // Both counts are taken before the dialog opens, so the user sees what the deletion affects
    // before choosing.
    const int technicians = _holders(*id);
    int jobs = 0;
    try {
      jobs = co_await CapacityService::jobsRequiringSkill(co_await ctx(), *id);
    } catch (...) {
      // A failed count is treated as zero, so the dialog still opens but leaves out the line about
      // jobs.
      jobs = 0;
    }
    const std::string name = textOr(skill, "name", "Skill");
    const auto confirmed = co_await showDialog<bool>(
        context(), {.builder = [name, technicians, jobs](BuildContext& dialog) {
          BuildContext* ctx = &dialog;
          std::vector<Widget> lines{Text("Remove \"" + name + "\" from the org?")};
          if (technicians > 0 || jobs > 0) {
            lines.push_back(SizedBox({.height = 8}));
            if (technicians > 0)
              lines.push_back(
                  Text("\u2022 " + counted(technicians, "technician loses this qualification",
                                           "technicians lose this qualification")));
            if (jobs > 0)
              lines.push_back(Text(
                  "\u2022 " + counted(jobs, "job stops requiring it", "jobs stop requiring it")));
            lines.push_back(SizedBox({.height = 8}));
            lines.push_back(
                Text("To fix a spelling mistake, tap the skill and rename it instead \u2014 that "
                     "keeps all of this."));
          }
          return AlertDialog({
              .key = ValueKey("delete-skill-dialog"),
              .title = Text("Delete skill?"),
              .content = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                 .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(lines)}),
              .actions = {TextButton({.key = ValueKey("delete-skill-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("delete-skill-confirm"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Delete")})},
          });
        }});
    // A dialog that closes without a value counts as a refusal, just like Cancel.
    if (!confirmed.value_or(false)) co_return;
    co_await _change(
        [id = *id](SyncContext c) { return CapacityService::deleteSkill(std::move(c), id); });
  }

  Task<> _editTechSkills(TechniciansRow technician) {
    std::vector<SkillChoice> choices;
    for (const auto& skill : skills_)
      if (const auto id = integerId(skill))
        choices.push_back({*id, textOr(skill, "name", "Skill")});
    std::vector<std::int64_t> held;
    if (const auto found = skillsByTech_.find(technician.id()); found != skillsByTech_.end())
      held = found->second;
    const auto chosen = co_await showDialog<std::vector<std::int64_t>>(
        context(),
        {.builder = [title = technician.fullName() + " skills", choices, held](BuildContext&) {
          return make<TechnicianSkillsDialog>(title, choices, held);
        }});
    // No value means cancelled, while an empty list is a real answer: every skill was unticked.
    // The test is therefore on the optional and not on the list's size.
    if (!chosen) co_return;
    // The full list of ids is passed, not the differences from what was held before.
    co_await _change([id = technician.id(), ids = *chosen](SyncContext c) {
      return CapacityService::setTechnicianSkills(std::move(c), id, ids);
    });
  }

  Task<> _addResource() {
    const auto resource = co_await showDialog<NewResource>(
        context(), {.builder = [](BuildContext&) { return make<AddResourceDialog>(); }});
    if (!resource) co_return;
    co_await _change([r = *resource](SyncContext c) -> base::Future<void> {
      co_await CapacityService::createResource(std::move(c), r.name, r.type, r.hours);
    });
  }

  // A failed switch is not told; the switch goes on showing the stored value.
  Task<> _setActive(std::int64_t id, bool on) {
    try {
      co_await CapacityService::updateResource(co_await ctx(), id, on);
    } catch (...) {
      co_return;
    }
    // The switch draws its value from resources_, so it changes position on screen only once this
    // reload brings in the new row.
    co_await _load();
  }

  std::shared_ptr<TabController> tabs_;
  std::optional<base::Listenable::ListenerId> tabListener_;
  // Starts as true so that a page without data shows the spinner and not the "No skills yet" text.
  bool loading_ = true;
  std::optional<std::string> error_;
  // Rows are kept as raw JSON and read through integerId and textOr where they are used, so a
  // badly formed row still gets a tile.
  std::vector<base::Json> skills_, resources_;
  std::vector<TechniciansRow> technicians_;
  // Technician id to the ids of the skills held. It is filled for the technicians of the same
  // load, and a missing entry means no skills.
  std::map<std::int64_t, std::vector<std::int64_t>> skillsByTech_;
};

}  // namespace

std::shared_ptr<ui::StateBase> CapacitySetupScreen::createState() const {
  return std::make_shared<CapacitySetupScreenState>();
}

// Tells two kinds of bad input apart: text that is not a number gives the default of 8, while a
// number no day can hold gives nullopt so the caller can complain. So "" and "7,5" give 8, "7.5"
// gives 7.5 and "25" gives nullopt.
std::optional<double> resourceHoursFromText(const std::string& text) {
  const std::string t = trimText(text);
  // Only plain decimal numbers count; anything else ("abc", "0x10", "nan") gives the default.
  const bool plain = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
    // The cast is needed because isdigit is undefined for negative values, which the bytes of
    // non-ASCII text can be where char is signed.
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
           c == 'e' || c == 'E';
  });
  if (!plain) return kDefaultHours;
  char* end = nullptr;
  const double hours = std::strtod(t.c_str(), &end);
  // The character test lets through text such as "1-2", where strtod stops after the 1. Requiring
  // it to reach the end sends such text to the default and not to 1.
  if (end != t.c_str() + t.size()) return kDefaultHours;
  // Both 0 and 24 are accepted. The finite test catches overflow: "1e999" passes the character
  // test, but strtod turns it into infinity.
  if (!std::isfinite(hours) || hours < 0 || hours > 24) return std::nullopt;
  return hours;
}

}  // namespace app
