// The organization's job form templates: the list with its starters, and the template editor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/models/job_form.h"
#include "engine/core/widget.h"

namespace app {

class JobFormService;

struct JobFormTemplatesScreenProps {
  ui::Key key;
  JobFormService* service = nullptr;  // none: the app's own
};

class JobFormTemplatesScreen : public ui::StatefulWidget {
 public:
  explicit JobFormTemplatesScreen(JobFormTemplatesScreenProps props = {})
      : StatefulWidget(props.key), props(std::move(props)) {}
  JobFormTemplatesScreenProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The three templates offered to an organization that has none yet.
const std::vector<JobFormTemplate>& jobFormStarterTemplates();
// "3 fields · Install, Repair · shown to customer · signature required · off".
std::string jobFormTemplateSummary(const JobFormTemplate& tmpl);
// "Short text", "Pick one", ... as the editor offers the types.
std::string jobFormFieldTypeLabel(JobFormFieldType type);
// "Pick one · required · 3 choices".
std::string jobFormFieldSummary(const JobFormField& field);
// A key made from the label that none of `fields` has: "serial", then "serial_2", ...
std::string jobFormFieldKeyFor(const std::string& label, const std::vector<JobFormField>& fields);
// A decimal as the field dialog shows it: 0 as "0.0", 2.5 as "2.5".
std::string jobFormDecimalText(double value);

}  // namespace app
