/*
 * Loads a job's requirement rows together with the catalogues of skills and resources, shows the
 * rows as deletable chips and offers for adding what is not required yet. Adding and removing go
 * through one change step, which asks for the context anew, writes and, on success, loads the
 * lists again, so what is on screen comes from the service and is not patched locally. Rows stay
 * raw JSON, and small helpers turn missing or mistyped fields into empty ids or fallback texts.
 */
#include "app/dispatch/job_requirements_editor.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/resources/capacity_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Only an integer counts as an id: a missing key, a null or the text "42" gives nothing, and
// callers then skip the row or let its delete button do nothing. The key is looked up only when
// the row is an object.
std::optional<std::int64_t> idOf(const base::Json& row, const char* key) {
  const base::Json& value = row.is_object() ? row.value(key, base::Json()) : base::Json();
  if (!value.is_number_integer()) return std::nullopt;
  return value.get<std::int64_t>();
}

std::string textOr(const base::Json& map, const char* key, std::string fallback) {
  const base::Json& value = map.is_object() ? map.value(key, base::Json()) : base::Json();
  return value.is_string() ? value.get<std::string>() : fallback;
}

struct EditorInputs {
  std::int64_t jobId = 0;
  RequirementsContext context;
};

class Editor : public StatefulWidget {
 public:
  explicit Editor(std::shared_ptr<const EditorInputs> inputs, Key key)
      : StatefulWidget(std::move(key)), inputs(std::move(inputs)) {}
  std::shared_ptr<const EditorInputs> inputs;
  std::shared_ptr<StateBase> createState() const override;
};

class EditorState : public State<Editor> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    // The bar takes the place of the whole section, add buttons included, so no change can be
    // started from it while the lists load.
    if (loading_) return LinearProgressIndicator({.key = ValueKey("requirements-loading")});
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> chips;
    for (const auto& row : requirements_) {
      const auto id = idOf(row, "id");
      chips.push_back(Chip({.key = ValueKey("requirement-" + std::to_string(id.value_or(0))),
                            .label = Text(requirementLabel(row)),
                            .onDeleted = [this, id] {
                              if (id) _remove(*id);
                            }}));
    }
    Widget body =
        requirements_.empty()
            ? Text("Optional: required skills or tools for this job.",
                   {.style = wx.bodySmall().merge(TextStyle{.color = wx.secondaryText()})})
            : Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 8,
         .children = {Row({.children = {Expanded({.child = Text("Requirements",
                                                                {.style = wx.titleMedium()})}),
                                        TextButton({.key = ValueKey("requirements-add-skill"),
                                                    .onPressed = [this] { _addSkill(); },
                                                    .child = Text("+ Skill")}),
                                        TextButton({.key = ValueKey("requirements-add-resource"),
                                                    .onPressed = [this] { _addResource(); },
                                                    .child = Text("+ Resource")})}}),
                      std::move(body)}});
  }

 private:
  const EditorInputs& in() const { return *widget().inputs; }
  base::Future<SyncContext> ctx() const {
    return in().context ? in().context() : SyncContext::current();
  }

  void _tell(const char* text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  // Reads the three lists with one context before storing any, then stores them in a single
  // setState. If one read fails none is replaced, so the requirements and the catalogues they are
  // compared with come from the same load.
  Task<> _load() {
    if (mounted()) setState([&] { loading_ = true; });
    try {
      const SyncContext c = co_await ctx();
      auto requirements = co_await CapacityService::requirementsForJob(c, in().jobId);
      auto skills = co_await CapacityService::listSkills(c);
      auto resources = co_await CapacityService::listResources(c);
      if (!mounted()) co_return;
      setState([&] {
        requirements_ = std::move(requirements);
        skills_ = std::move(skills);
        resources_ = std::move(resources);
        loading_ = false;
      });
    } catch (...) {
      // The lists keep what they showed.
      if (mounted()) setState([&] { loading_ = false; });
    }
  }

  // The ids the job already requires under the column.
  std::vector<std::int64_t> _required(const char* column) const {
    std::vector<std::int64_t> ids;
    for (const auto& row : requirements_)
      if (auto id = idOf(row, column)) ids.push_back(*id);
    return ids;
  }

  // Choices not yet required, as dialog options keyed by id; empty when none are left.
  static std::vector<SimpleDialogChoice> _choices(
      const std::vector<base::Json>& catalog, const std::vector<std::int64_t>& required,
      const std::function<std::string(const base::Json&)>& label) {
    // With catalogue ids 1, 2 and 3 and id 2 already required, the options are 1 and 3. A row
    // without an id is left out, as a choice of it could not be written back.
    std::vector<SimpleDialogChoice> out;
    for (const auto& row : catalog) {
      const auto id = idOf(row, "id");
      if (!id || std::find(required.begin(), required.end(), *id) != required.end()) continue;
      out.push_back({std::to_string(*id), label(row)});
    }
    return out;
  }

  // An empty catalogue and a used-up one get different messages: the first tells the user where to
  // add skills, the second that there is nothing left to pick.
  Task<> _addSkill() {
    if (skills_.empty()) {
      _tell("Add org skills under Capacity \u2192 Skills & resources.");
      co_return;
    }
    auto choices = _choices(skills_, _required("skill_id"),
                            [](const base::Json& s) { return textOr(s, "name", "Skill"); });
    if (choices.empty()) {
      _tell("All skills already required.");
      co_return;
    }
    const auto picked = co_await showSimpleDialog(context(), "Required skill", std::move(choices));
    // The dialog returns the key made by _choices, so the text "42" parses back to id 42 below. A
    // dismissed dialog gives no value and nothing is written.
    if (!picked || !mounted()) co_return;
    co_await _change([id = std::stoll(*picked)](SyncContext c, std::int64_t job) {
      return CapacityService::addSkillRequirement(std::move(c), job, id);
    });
  }

  Task<> _addResource() {
    if (resources_.empty()) {
      _tell("Add work stations under Capacity, or company tools under Maintain \u2192 Tools.");
      co_return;
    }
    // The option text adds the type to the name, and a row that names no type is labelled as a
    // tool.
    auto choices = _choices(resources_, _required("resource_id"), [](const base::Json& r) {
      return textOr(r, "name", "Resource") + " \u00b7 " +
             CapacityService::labelForType(textOr(r, "resource_type", "tool"));
    });
    if (choices.empty()) {
      _tell("All resources already required.");
      co_return;
    }
    const auto picked =
        co_await showSimpleDialog(context(), "Required resource", std::move(choices));
    if (!picked || !mounted()) co_return;
    co_await _change([id = std::stoll(*picked)](SyncContext c, std::int64_t job) {
      return CapacityService::addResourceRequirement(std::move(c), job, id);
    });
  }

  // A requirement is removed by its own row id, so the job id that _change supplies goes unused.
  Task<> _remove(std::int64_t requirementId) {
    co_await _change([requirementId](SyncContext c, std::int64_t) {
      return CapacityService::removeRequirement(std::move(c), requirementId);
    });
  }

  // A failed change is not reported and the lists stay as they were.
  Task<> _change(std::function<base::Future<void>(SyncContext, std::int64_t)> write) {
    try {
      // The write is awaited before the reload, or the lists could be read without the change. The
      // chips stay up during the write; the progress bar appears only with the reload.
      co_await write(co_await ctx(), in().jobId);
    } catch (...) {
      co_return;
    }
    if (mounted()) co_await _load();
  }

  // Starts true so that the first build shows the bar and not the text for a job without
  // requirements.
  bool loading_ = true;
  std::vector<base::Json> requirements_, skills_, resources_;
};

std::shared_ptr<StateBase> Editor::createState() const {
  return std::make_shared<EditorState>();
}

}  // namespace

// A joined skill wins over a joined resource. The is_object tests let a null join fall through, so
// a row with a null org_skills and a nameless resource reads as the type's label followed by
// "Resource".
std::string requirementLabel(const base::Json& requirement) {
  if (const auto skill = requirement.find("org_skills");
      skill != requirement.end() && skill->is_object())
    return "Skill \u00b7 " + textOr(*skill, "name", "Required");
  if (const auto resource = requirement.find("org_resources");
      resource != requirement.end() && resource->is_object())
    return CapacityService::labelForType(textOr(*resource, "resource_type", "tool")) + " \u00b7 " +
           textOr(*resource, "name", "Resource");
  return "Requirement";
}

// The key goes to the widget that holds the loaded lists, so a different key for another job gives
// a fresh state and a fresh load.
Widget JobRequirementsEditor(std::int64_t jobId, RequirementsContext context, Key key) {
  return make<Editor>(std::make_shared<const EditorInputs>(EditorInputs{jobId, std::move(context)}),
                      std::move(key));
}

}  // namespace app
