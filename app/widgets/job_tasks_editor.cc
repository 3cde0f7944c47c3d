#include "app/widgets/job_tasks_editor.h"

#include "engine/widgets/basic.h"

namespace app {
namespace {

class JobTasksEditorState : public ui::State<JobTasksEditor> {
 public:
  ui::Widget build(ui::BuildContext&) override { return ui::SizedBox({}); }
};

}  // namespace

JobTasksEditor::JobTasksEditor(JobTasksEditorProps p)
    : ui::StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<ui::StateBase> JobTasksEditor::createState() const {
  return std::make_shared<JobTasksEditorState>();
}

ui::Widget jobTasksEditor(JobTasksEditorProps props) {
  return ui::make<JobTasksEditor>(std::move(props));
}

}  // namespace app
