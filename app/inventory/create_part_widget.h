// The add-part form page ("/CreatePart"): a plain form of a part's details whose button does
// nothing; parts are created on the create/edit part screen.
#pragma once

#include <array>
#include <memory>

#include "app/wexloom/wexloom_model.h"
#include "engine/core/focus.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

class CreatePartWidget;

class CreatePartModel : public WexloomModel<CreatePartWidget> {
 public:
  static constexpr int kFieldCount = 21;
  static constexpr int kPhoneField = 9;  // counted from 0

  void initState(ui::BuildContext& context) override;
  void dispose() override;

  struct Field {
    std::shared_ptr<ui::FocusNode> focusNode;
    std::shared_ptr<ui::TextEditingController> controller;
  };
  std::array<Field, kFieldCount> fields;
  ui::TextInputFormatter clientPhoneTFMask;
};

class CreatePartWidget : public ui::StatefulWidget {
 public:
  explicit CreatePartWidget(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: fields "create-part-field-" + 1..21, "create-part-back", "create-part-add-location",
// "create-part-add", and the title row "create-part-title-row".

}  // namespace app
