// The modal dialog in which a customer signs: a drawing, the typed full name and a ticked
// confirmation, for accepting a quote or signing off finished work.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/models/signature_result.h"
#include "app/widgets/signature_pad.h"
#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

enum class EstimateSignatureMode { acceptQuote, completeWork };

struct EstimateSignatureTexts {
  const char* title;
  const char* body;
  const char* confirmation;
  const char* submit;
};
const EstimateSignatureTexts& estimateSignatureTexts(EstimateSignatureMode mode);

// Makes the pad's image; none when nothing was drawn.
using SignatureRenderer =
    std::function<base::Future<std::optional<std::string>>(SignaturePadState& pad)>;

struct EstimateSignatureDialogProps {
  ui::Key key;
  EstimateSignatureMode mode = EstimateSignatureMode::acceptQuote;
  // The pad's own rendering when empty.
  SignatureRenderer render;
};

class EstimateSignatureDialog : public ui::StatefulWidget {
 public:
  explicit EstimateSignatureDialog(EstimateSignatureDialogProps props);
  EstimateSignatureDialogProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class EstimateSignatureDialogState : public ui::State<EstimateSignatureDialog> {
 public:
  void initState() override;
  ui::Widget build(ui::BuildContext& context) override;

  bool canSubmit() const;
  bool saving() const { return saving_; }

 private:
  static base::Future<void> submit(std::weak_ptr<EstimateSignatureDialogState> weak);

  ui::GlobalKey<SignaturePadState> padKey_;
  std::shared_ptr<ui::TextEditingController> name_;
  bool confirmed_ = false;
  bool saving_ = false;
  bool renderFailed_ = false;
};

// The signature, or none when the dialog was cancelled or dismissed by a tap outside it.
base::Future<std::optional<SignatureResult>> showEstimateSignatureDialog(
    ui::BuildContext& context, EstimateSignatureMode mode, SignatureRenderer render = {});

}  // namespace app
