#include "engine/widgets/text_field.h"

#include "engine/core/binding.h"
#include "engine/core/clipboard.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/localizations.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_editing.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {

class TextFieldWidget : public StatefulWidget {
 public:
  explicit TextFieldWidget(TextFieldProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  TextFieldProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class TextFieldState : public State<TextFieldWidget>, public TextInputClient {
 public:
  void initState() override {
    controller_ =
        widget().props.controller ? widget().props.controller : TextEditingController::create();
    focus_ = widget().props.focusNode ? widget().props.focusNode : FocusNode::create();
    focus_->unfocusOnTapOutside = true;
    focus_->editsText = true;
    controllerId_ = controller_->addListener([this] { setState(); });
    // Focus can move without a tap (Tab, requestFocus): the entry must follow it.
    focusId_ = focus_->addListener([this] { setState(); });
  }
  void didUpdateWidget(const TextFieldWidget& old) override {
    if (widget().props.controller && widget().props.controller != controller_) {
      controller_->removeListener(controllerId_);
      controller_ = widget().props.controller;
      controllerId_ = controller_->addListener([this] { setState(); });
    }
    if (widget().props.focusNode && widget().props.focusNode != focus_) {
      focus_->removeListener(focusId_);
      focus_ = widget().props.focusNode;
      focusId_ = focus_->addListener([this] { setState(); });
    }
    (void)old;
  }
  void dispose() override {
    controller_->removeListener(controllerId_);
    focus_->removeListener(focusId_);
  }

  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    const ThemeData& theme = Theme::of(c);
    EditableTextProps e;
    e.text = controller_->text();
    e.selection = controller_->selection();
    if (focus_->hasPrimaryFocus()) {
      e.composing = composing_;
      e.composingCursor = composingCursor_;
    }
    e.style = theme.textTheme.bodyLarge.merge(p.style.value_or(TextStyle{}));
    e.decoration = p.decoration;
    // Outline and caret of a focused field in the theme's primary colour, as its label is.
    if (!e.decoration.focusedBorderColor) e.decoration.focusedBorderColor = theme.colorScheme.primary;
    e.obscureText = p.obscureText;
    e.readOnly = p.readOnly;
    e.enabled = p.enabled;
    e.focused = focus_->hasPrimaryFocus();
    e.maxLines = p.maxLines;
    e.minLines = p.minLines;
    e.action = action();
    e.keyboardType = p.keyboardType;
    e.textCapitalization = p.textCapitalization;
    e.client = this;
    if (p.onTap && p.enabled) {
      e.gestures.onTap = p.onTap;
    } else if (p.enabled && Binding::of(context()).textFieldsEditFromKeys()) {
      // No native editor takes the pointer: the field places its caret, selects and pastes.
      e.gestures.onPointer = [this](const PointerEvent& ev) { onPointer(ev); };
      e.gestures.onTap = [this] { focus_->requestFocus(); };
      e.gestures.onSecondaryTap = [this] { (void)openContextMenu(); };
      // A drag in the field selects: it does not also swipe a page or a row around it.
      e.gestures.onPanUpdate = [](DragUpdateDetails) {};
    }
    // Icons and labels are children so that they can be found and tapped.
    SlotChildren kids;
    auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
    add(prefix(theme), "prefixIcon");
    add(suffix(theme), "suffixIcon");
    // The label reads as a label, not as typed text: dimmed as the hint is, the theme's primary
    // colour while the field has the focus.
    if (!p.decoration.labelText.empty())
      add(Text(p.decoration.labelText,
               {.style = TextStyle{.color = e.focused ? theme.colorScheme.primary
                                                      : restingLabel(theme)}}),
          "label");
    if (p.decoration.errorText) {
      add(Text(*p.decoration.errorText, {.style = TextStyle{.color = theme.colorScheme.error}}),
          "error");
    } else if (!p.decoration.helperText.empty()) {
      add(Text(p.decoration.helperText), "helper");
    }
    Widget field =
        makePrimitive(std::move(e), std::move(kids.widgets), Key{}, std::move(kids.names));
    return Focus({.focusNode = focus_,
                  .autofocus = p.autofocus,
                  .onKeyEvent = [this](FocusNode&, const KeyEvent& k) { return onKey(k); },
                  // Read-only fields take focus too, so their text can be selected and copied.
                  .canRequestFocus = p.enabled,
                  .onFocusChange =
                      [this](bool) {
                        if (mounted()) setState();
                      },
                  .child = std::move(field)});
  }

  // TextInputClient
  void requestFocus() override { focus_->requestFocus(); }
  void userEdited(const std::string& text) override {
    userEditedValue({text, TextSelection::collapsed(codePointCount(text))});
  }
  void userEditedValue(const TextEditingValue& v) override {
    const auto& p = widget().props;
    if (p.readOnly || !p.enabled) return;
    auto fs = p.inputFormatters;
    if (p.maxLength) fs.push_back(formatters::lengthLimit(*p.maxLength));
    TextEditingValue accepted = applyFormatters(fs, controller_->value(), v);
    bool changed = accepted.text != controller_->text();
    controller_->setValue(accepted);
    if (changed && p.onChanged) p.onChanged(accepted.text);
  }
  void performAction(TextInputAction a) override {
    const auto& p = widget().props;
    auto self = shared_from_this();
    if (p.onSubmitted) p.onSubmitted(controller_->text());
    if (!mounted()) return;
    if (p.onEditingComplete) {
      p.onEditingComplete();
      return;
    }
    if (a == TextInputAction::next) {
      Binding::of(context()).focusManager().nextFocus();
    } else if (a == TextInputAction::previous) {
      Binding::of(context()).focusManager().previousFocus();
    } else if (a != TextInputAction::newline && a != TextInputAction::none && !p.onSubmitted) {
      focus_->unfocus();
    }
  }
  const TextEditingValue& currentValue() const override { return controller_->value(); }
  void commitText(const std::string& text) override {
    if (!composing_.empty()) setState([&] { composing_.clear(); });
    TextInputClient::commitText(text);
  }
  void setComposing(const std::string& text, int cursor) override {
    if (text == composing_ && cursor == composingCursor_) return;
    setState([&] {
      composing_ = text;
      composingCursor_ = cursor;
    });
  }

 private:
  Widget suffix(const ThemeData& theme) {
    const auto& p = widget().props;
    if (p.busy)
      return SizedBox({.width = 20,
                       .height = 20,
                       .child = CircularProgressIndicator(
                           {.color = theme.colorScheme.primary, .strokeWidth = 2})});
    if (p.clearButton && p.enabled && !p.readOnly && !isBlank(controller_->text()))
      return IconButton({.onPressed = [this] { clear(); },
                         .child = Icon(Icons::close, {.size = 20})});
    if (p.decoration.suffixIcon || p.decoration.suffixText.empty()) return p.decoration.suffixIcon;
    return affix(theme, p.decoration.suffixText);
  }
  // A prefix or suffix text (a unit, a currency sign) takes the place of a missing icon.
  Widget prefix(const ThemeData& theme) {
    const auto& d = widget().props.decoration;
    if (d.prefixIcon || d.prefixText.empty()) return d.prefixIcon;
    return affix(theme, d.prefixText);
  }
  // Read as the resting label is: a theme's outline is a border colour and may sit close to the
  // field's own fill.
  static Widget affix(const ThemeData& theme, const std::string& text) {
    return Padding({.padding = EdgeInsets::symmetric(6, 0),
                    .child = Text(text, {.style = TextStyle{.color = restingLabel(theme)}})});
  }
  static Color restingLabel(const ThemeData& theme) {
    return theme.colorScheme.onSurface.withOpacity(0.6);
  }
  static bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
  }
  void clear() {
    controller_->clear();
    if (widget().props.onChanged) widget().props.onChanged("");
  }
  TextInputAction action() const {
    const auto& p = widget().props;
    if (p.textInputAction) return *p.textInputAction;
    return p.maxLines == 1 ? TextInputAction::done : TextInputAction::newline;
  }
  KeyEventResult onKey(const KeyEvent& k) {
    if (!k.isDownOrRepeat()) return KeyEventResult::ignored;
    const bool multiLine = widget().props.maxLines != 1;
    if (k.isEnter()) {
      if (multiLine && !k.control) {
        if (!Binding::of(context()).textFieldsEditFromKeys()) return KeyEventResult::ignored;
        userEditedValue(replaceSelection(controller_->value(), "\n"));
        return KeyEventResult::handled;
      }
      performAction(action());
      return KeyEventResult::handled;
    }
    if (!Binding::of(context()).textFieldsEditFromKeys()) return KeyEventResult::ignored;
    return editFromKey(k, multiLine);
  }
  // Without a native editor the field edits its own text; copy and paste use the clipboard.
  KeyEventResult editFromKey(const KeyEvent& k, bool multiLine) {
    const auto& p = widget().props;
    const bool editable = p.enabled && !p.readOnly;
    if (k.control && !k.alt && !k.meta &&
        (k.key == LogicalKey::keyC || k.key == LogicalKey::keyX || k.key == LogicalKey::keyV)) {
      if (k.key == LogicalKey::keyV) {
        if (editable) paste();
        return KeyEventResult::handled;
      }
      std::string chosen = selectedText(controller_->value());
      if (!chosen.empty() && !p.obscureText) {
        base::unawaited(Clipboard::setText(chosen));
        if (k.key == LogicalKey::keyX && editable)
          userEditedValue(replaceSelection(controller_->value(), ""));
      }
      return KeyEventResult::handled;
    }
    auto edited = editWithKey(controller_->value(), k, multiLine);
    if (!edited) return KeyEventResult::ignored;
    if (edited->text == controller_->text()) {
      // Caret moves and selections, also in read-only fields.
      controller_->setSelection(edited->selection);
      offerPrimary();
    } else if (editable) {
      userEditedValue(*edited);
    }
    return KeyEventResult::handled;
  }
  std::optional<int> offsetAt(Offset position) {
    auto* layout = Binding::of(context()).frameLayout();
    return layout ? layout->textOffsetAt(context().element(), position) : std::nullopt;
  }
  // What a press of clickCount selects at offset: a caret, the word, or the line (a one-line
  // field's whole text).
  TextSelection unitAt(int offset) const {
    const std::string& text = controller_->text();
    if (dragClicks_ == 2) return wordAt(text, offset);
    if (dragClicks_ >= 3)
      return widget().props.maxLines == 1 ? TextSelection{0, codePointCount(text)}
                                          : lineAt(text, offset);
    return TextSelection::collapsed(offset);
  }
  // Pointer editing as a desktop entry does it: a press places the caret (a double click selects
  // the word, a triple the line; with Shift it extends the selection), a drag selects, a middle
  // click pastes the primary selection there, and what ends up selected becomes it.
  void onPointer(const PointerEvent& ev) {
    if (ev.type == PointerEventType::down) {
      focus_->requestFocus();
      if (ev.buttons & kSecondaryButton) menuAt_ = ev.position;
      auto at = offsetAt(ev.position);
      if (!at) return;
      if (ev.buttons & kMiddleButton) {
        (void)pastePrimary(*at);
      } else if (ev.buttons & kPrimaryButton) {
        const TextSelection now = controller_->selection();
        dragging_ = true;
        if (ev.shift && now.isValid()) {
          dragClicks_ = 1;
          dragAnchor_ = TextSelection::collapsed(now.baseOffset);
          dragTo(*at);
        } else {
          dragClicks_ = ev.clickCount;
          dragAnchor_ = unitAt(*at);
          controller_->setSelection(dragAnchor_);
        }
      }
    } else if (ev.type == PointerEventType::move && dragging_) {
      if (auto at = offsetAt(ev.position)) dragTo(*at);
    } else if (ev.type == PointerEventType::up || ev.type == PointerEventType::cancel) {
      if (!dragging_) return;
      dragging_ = false;
      offerPrimary();
    }
  }
  // The selection from the press's unit to the unit under the pointer, whichever comes first.
  void dragTo(int offset) {
    const TextSelection unit = unitAt(offset);
    controller_->setSelection(
        unit.start() < dragAnchor_.start()
            ? TextSelection{dragAnchor_.end(), unit.start()}
            : TextSelection{dragAnchor_.start(), std::max(unit.end(), dragAnchor_.end())});
  }
  // A selection becomes the primary selection, except in a password field.
  void offerPrimary() {
    std::string chosen = selectedText(controller_->value());
    if (chosen.empty() || widget().props.obscureText) return;
    base::unawaited(PrimarySelection::setText(std::move(chosen)));
  }
  Task<> pastePrimary(int offset) {
    const auto& p = widget().props;
    if (p.readOnly || !p.enabled) co_return;
    auto text = co_await PrimarySelection::getText();
    if (!text || text->empty()) co_return;
    TextEditingValue at{controller_->text(), TextSelection::collapsed(offset)};
    userEditedValue(replaceSelection(at, *text));
  }
  Task<> openContextMenu() {
    if (!Navigator::maybeOf(context())) co_return;
    const auto& p = widget().props;
    const EngineLocalizations& texts = EngineLocalizations::of(context());
    const bool editable = p.enabled && !p.readOnly;
    const bool copies = !selectedText(controller_->value()).empty() && !p.obscureText;
    auto item = [](std::string value, const std::string& label, bool enabled) {
      return PopupMenuItem{std::move(value), Text(label), enabled};
    };
    auto chosen = co_await showMenu(
        context(),
        {.items = {item("cut", texts.cutButtonLabel, copies && editable),
                   item("copy", texts.copyButtonLabel, copies),
                   item("paste", texts.pasteButtonLabel, editable),
                   item("selectAll", texts.selectAllButtonLabel, !controller_->text().empty())},
         .position = menuAt_});
    if (!chosen) co_return;
    focus_->requestFocus();
    if (*chosen == "cut" || *chosen == "copy") {
      base::unawaited(Clipboard::setText(selectedText(controller_->value())));
      if (*chosen == "cut") userEditedValue(replaceSelection(controller_->value(), ""));
    } else if (*chosen == "paste") {
      co_await paste();
    } else if (*chosen == "selectAll") {
      controller_->setSelection({0, codePointCount(controller_->text())});
      offerPrimary();
    }
  }
  Task<> paste() {
    auto text = co_await Clipboard::getText();
    if (text && !text->empty()) userEditedValue(replaceSelection(controller_->value(), *text));
  }

  std::string composing_;
  int composingCursor_ = 0;
  // A press of the primary button selecting as the pointer moves: what the press selected, and
  // its click count (words after a double click, lines after a triple).
  bool dragging_ = false;
  TextSelection dragAnchor_;
  int dragClicks_ = 1;
  Offset menuAt_;  // where the context menu's press went down
  std::shared_ptr<TextEditingController> controller_;
  std::shared_ptr<FocusNode> focus_;
  base::Listenable::ListenerId controllerId_ = 0;
  base::Listenable::ListenerId focusId_ = 0;
};

std::shared_ptr<StateBase> TextFieldWidget::createState() const {
  return std::make_shared<TextFieldState>();
}

}  // namespace

Widget TextField(TextFieldProps p) {
  return make<TextFieldWidget>(std::move(p));
}

}  // namespace ui
