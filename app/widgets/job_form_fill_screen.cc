/*
 * Holds the answers of one open form in two places: typed fields live in text controllers, and the
 * other answers go straight into a JSON object keyed by field key. The build method draws from
 * both, and saving lays the controllers' text over a copy of the JSON before handing it to the
 * forms service. A successful save pops the page with true, while a refused one keeps the page
 * open with a list of problems or a snack bar. A new signature stays in the drawing pad until a
 * submission asks for it.
 */
#include "app/widgets/job_form_fill_screen.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_forms_section.h"
#include "app/widgets/signature_pad.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {

namespace {

using namespace ui;
using base::Json;

const IconData kPen{0xe3c9}, kCamera{0xe412};

// Text of whitespace alone gives an empty string, which the save code reads as no answer. The
// early return also keeps npos out of the substr arithmetic.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Tells which types keep their answer in a controller until saving. initState and collect both
// rely on it, and buildField takes a controller for exactly these types, so a type added here
// needs a text input there, and the other way round.
bool hasController(JobFormFieldType type) {
  return type == JobFormFieldType::text || type == JobFormFieldType::textarea ||
         type == JobFormFieldType::number || type == JobFormFieldType::time;
}

// What a text input starts with for a stored answer.
std::string textOfAnswer(const Json& answer) {
  if (answer.is_null()) return "";
  if (answer.is_string()) return answer.get<std::string>();
  // Other JSON types are shown as their JSON text, so a stored 12.5 appears as "12.5", which
  // numberAnswer reads back as the same number.
  return answer.dump();
}

// A number field's text as an integer, else a real number, else the text itself.
Json numberAnswer(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // The conversion functions set errno on overflow but do not clear it on success, so it is reset
  // before each call.
  errno = 0;
  // The end pointer must reach the terminator, so a partly read text is refused: "12" becomes the
  // integer 12, "12.5" stops at the dot and is left to the real conversion, and "12 psi" fails
  // both and stays text. A whole number too large for long long, such as 99999999999999999999,
  // also falls through and becomes a real.
  const long long whole = std::strtoll(begin, &end, 10);
  if (errno == 0 && end != begin && *end == '\0') return whole;
  errno = 0;
  const double real = std::strtod(begin, &end);
  // The finite check is needed because strtod accepts "inf" and "nan", which JSON numbers cannot
  // express. These stay text, and so does "1e999", which sets errno.
  if (errno == 0 && end != begin && *end == '\0' && std::isfinite(real)) return real;
  return text;
}

// Drops the time of day and pads with zeros, so 5 March 2026 is stored as "2026-03-05". pickDate
// parses this text again when the field is reopened.
std::string dayText(const base::DateTime& d) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return out;
}

// The asterisk only marks the field. A missing required answer is reported by the result of the
// save, not by the inputs.
std::string labelOf(const JobFormField& f) {
  return f.required ? f.label + " *" : f.label;
}

InputDecoration outlined(const JobFormField& f) {
  return {.labelText = labelOf(f),
          .helperText = f.help.value_or(""),
          .borderRadius = BorderRadius::circular(8)};
}

// Works on a copy of the widget's submission: edits touch only this state until save passes them
// on, so going back leaves the submission as it was.
class JobFormFillScreenState : public State<JobFormFillScreen> {
 public:
  void initState() override {
    const auto& existing = widget().existing;
    // Stored answers that are not a JSON object are ignored, because the lookups and assignments
    // by key below need responses_ to be an object.
    if (existing && existing->responses.is_object()) responses_ = existing->responses;
    for (const auto& f : widget().tmpl.fields) {
      // The first controller is kept when two fields share a key, so both inputs then show the
      // same text.
      if (!hasController(f.type) || controllers_.count(f.key)) continue;
      const auto it = responses_.find(f.key);
      controllers_[f.key] =
          TextEditingController::create(it == responses_.end() ? "" : textOfAnswer(*it));
    }
    signedBy_ = TextEditingController::create(existing ? existing->signatureName.value_or("") : "");
    if (existing) storedSignature_ = existing->signatureData;
  }

  void dispose() override {
    controllers_.clear();
    signedBy_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const JobFormTemplate& tmpl = widget().tmpl;
    std::vector<Widget> children;
    if (tmpl.description && !tmpl.description->empty())
      children.push_back(Text(
          *tmpl.description, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    if (!problems_.empty()) children.push_back(problemsPanel(theme));
    for (const auto& f : tmpl.fields) children.push_back(buildField(context, theme, f));
    if (tmpl.requireSignature) {
      children.push_back(Divider());
      children.push_back(Text("Signature", {.style = theme.titleMedium()}));
      children.push_back(TextField(
          {.key = ValueKey("form-signed-by"),
           .controller = signedBy_,
           .decoration = {.labelText = "Signed by", .borderRadius = BorderRadius::circular(8)}}));
      // The stored signature and the pad exclude each other. "Sign again" drops the stored one
      // from this state, and the rebuild that follows puts an empty pad in its place.
      if (storedSignature_) {
        children.push_back(signaturePreview(*storedSignature_));
        children.push_back(Align(
            {.alignment = Alignments::centerLeft,
             .child =
                 TextButton({.key = ValueKey("form-sign-again"),
                             .onPressed = [this] { setState([&] { storedSignature_.reset(); }); },
                             .child = Text("Sign again")})}));
      } else {
        children.push_back(signaturePad());
      }
    }
    children.push_back(buttons());
    return Scaffold({.appBar = AppBar({.title = Text(tmpl.name)}),
                     .body = SingleChildScrollView(
                         {.padding = EdgeInsets::all(16),
                          .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 14,
                                           .children = std::move(children)})})});
  }

 private:
  // Drawn only while problems_ has entries. save empties the list at its start and refills it from
  // the result, so the panel is gone while a new attempt runs.
  Widget problemsPanel(const WexloomTheme& theme) {
    const Color error = theme.error();
    std::vector<Widget> lines = {
        Text("Before this can be submitted",
             {.style = theme.titleMedium().merge({.color = error, .fontWeight = 600})})};
    for (const auto& p : problems_)
      lines.push_back(Text("• " + p, {.style = theme.bodyMedium().merge({.color = error})}));
    return Container({.key = ValueKey("form-problems"),
                      .padding = EdgeInsets::all(12),
                      .decoration = BoxDecoration{.color = error.withOpacity(0.08),
                                                  .border = Border::all({.color = error}),
                                                  .borderRadius = BorderRadius::circular(8)},
                      .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                       .mainAxisSize = MainAxisSize::min,
                                       .spacing = 4,
                                       .children = std::move(lines)})});
  }

  Widget signaturePad() {
    // Inside the class this method's name hides the free function, so the app:: prefix is what
    // reaches the real pad. The key passed along lets padDrawing find the pad's state later.
    return SizedBox({.key = ValueKey("form-signature-pad"),
                     .height = kSignaturePadHeight,
                     .child = app::signaturePad({.key = padKey_, .height = kSignaturePadHeight})});
  }
  Widget signaturePreview(const std::string& dataUrl) {
    return SignatureImagePreview(
        {.key = ValueKey("form-signature-preview"), .dataUrl = dataUrl, .height = 80});
  }
  // The pad's drawing, when the pad is shown and holds one.
  base::Future<std::optional<std::string>> padDrawing() {
    if (auto* pad = padKey_.currentState()) return pad->toPngDataUrl();
    // With a stored signature on show there is no pad state to ask. The ready future lets save
    // await both cases in the same way.
    return base::Future<std::optional<std::string>>::ready(std::nullopt);
  }

  // Takes the answers that have no controller, from dates, drop-downs, chips and checkboxes, and
  // redraws so the input shows its new value. A value stored here for a field with a controller
  // would be overwritten by collect.
  void store(const std::string& key, Json value) {
    setState([&] { responses_[key] = std::move(value); });
  }

  // A row with no input, for questions that are answered elsewhere. It carries the same kind of
  // key as the real inputs, so it can be found by field key too.
  Widget hintRow(IconData icon, const JobFormField& f, const std::string& hint,
                 const WexloomTheme& theme) {
    const TextStyle small = theme.bodySmall().merge({.color = theme.secondaryText()});
    return ListTile({.key = ValueKey("form-field:" + f.key),
                     .leading = Icon(icon, {.color = theme.secondaryText()}),
                     .title = Text(labelOf(f)),
                     .subtitle = Text(hint, {.style = small}),
                     .dense = true});
  }

  // Picks the input by field type and fills it from the stored answer. An answer of the wrong JSON
  // type is shown as if there were none: a number under a date field shows "Tap to pick a date",
  // and a plain string under a multiselect selects no chip. The stored value itself stays in
  // responses_ until the user picks a new one.
  Widget buildField(BuildContext& context, const WexloomTheme& theme, const JobFormField& f) {
    const Key key = ValueKey("form-field:" + f.key);
    const auto answer = responses_.find(f.key);
    // A JSON null counts as unanswered, just like a missing key.
    const bool answered = answer != responses_.end() && !answer->is_null();
    switch (f.type) {
      case JobFormFieldType::text:
      case JobFormFieldType::time:
      case JobFormFieldType::number:
        return TextField(
            {.key = key, .controller = controllers_[f.key], .decoration = outlined(f)});
      case JobFormFieldType::textarea:
        return TextField({.key = key,
                          .controller = controllers_[f.key],
                          .decoration = outlined(f),
                          .maxLines = 3,
                          .minLines = 1,
                          .textInputAction = TextInputAction::newline});
      case JobFormFieldType::date: {
        const std::string shown =
            answered && answer->is_string() ? answer->get<std::string>() : "Tap to pick a date";
        BuildContext* ctx = &context;
        return ListTile({.key = key,
                         .title = Text(labelOf(f)),
                         .subtitle = Text(shown),
                         .trailing = Icon(Icons::calendar_today),
                         .onTap = [this, ctx, f] { pickDate(*ctx, f); }});
      }
      case JobFormFieldType::select: {
        std::vector<DropdownMenuItem<std::string>> items;
        for (const auto& o : f.options) items.push_back({.value = o, .child = Text(o)});
        std::optional<std::string> value;
        if (answered && answer->is_string()) value = answer->get<std::string>();
        // The drop-down draws its label but no helper text: the help sits below it.
        std::vector<Widget> column = {
            DropdownButton<std::string>({.key = key,
                                         .value = value,
                                         .items = std::move(items),
                                         .onChanged =
                                             [this, k = f.key](std::optional<std::string> v) {
                                               // An empty pick leaves the stored answer alone, so
                                               // an option can be changed here but not cleared.
                                               if (v) store(k, *v);
                                             },
                                         .decoration = {.labelText = labelOf(f),
                                                        .borderRadius = BorderRadius::circular(8)},
                                         .isExpanded = true})};
        if (f.help && !f.help->empty())
          column.push_back(
              Text(*f.help, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
        return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 4,
                       .children = std::move(column)});
      }
      case JobFormFieldType::multiselect: {
        // Only the strings of a stored array are taken over; other items are skipped and are gone
        // after the next tap on a chip.
        std::vector<std::string> chosen;
        if (answered && answer->is_array())
          for (const auto& item : *answer)
            if (item.is_string()) chosen.push_back(item.get<std::string>());
        std::vector<Widget> chips;
        for (const auto& o : f.options) {
          const bool on = std::find(chosen.begin(), chosen.end(), o) != chosen.end();
          chips.push_back(Chip({.key = ValueKey("form-chip:" + f.key + ":" + o),
                                .label = Text(o),
                                .selected = on,
                                .onSelected = [this, k = f.key, o, chosen](bool select) {
                                  // Builds the new list from the choices captured when the chips
                                  // were drawn. The option is first left out and then appended if
                                  // selected, so it cannot appear twice. From Flue and Pump,
                                  // selecting Relief valve stores Flue, Pump, Relief valve, in
                                  // order of tapping rather than template order, and deselecting
                                  // Pump stores Flue alone. Deselecting the last option stores an
                                  // empty array and keeps the key.
                                  std::vector<std::string> next;
                                  for (const auto& c : chosen)
                                    if (c != o) next.push_back(c);
                                  if (select) next.push_back(o);
                                  store(k, Json(next));
                                }}));
        }
        std::vector<Widget> column = {Text(labelOf(f), {.style = theme.bodyMedium()})};
        if (f.help && !f.help->empty())
          column.push_back(
              Text(*f.help, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
        column.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
        return Column({.key = key,
                       .crossAxisAlignment = CrossAxisAlignment::start,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 6,
                       .children = std::move(column)});
      }
      case JobFormFieldType::checkbox: {
        // The type is tested before the value is read, so an answer that is not a boolean shows as
        // unticked.
        const bool ticked = answered && answer->is_boolean() && answer->get<bool>();
        Widget subtitle;
        if (f.help && !f.help->empty()) subtitle = Text(*f.help);
        // A tap on the row does the same as a tap on the box. Unticking stores false and does not
        // remove the key, so a box that was ticked and unticked differs from one never touched,
        // which has no answer at all.
        auto toggle = [this, k = f.key, ticked] { store(k, !ticked); };
        return ListTile({.key = key,
                         .leading = Checkbox({.value = ticked,
                                              .onChanged =
                                                  [this, k = f.key](std::optional<bool> v) {
                                                    store(k, v.value_or(false));
                                                  }}),
                         .title = Text(labelOf(f)),
                         .subtitle = subtitle,
                         .onTap = toggle});
      }
      case JobFormFieldType::signature:
        return hintRow(kPen, f, "Signed at the bottom of this form.", theme);
      case JobFormFieldType::photo:
        // The photos go through the job page's photo panel, under the forms card.
        return hintRow(kCamera, f, "Attach photos to the job below; they are filed with this form.",
                       theme);
    }
    // Reached only by a type value that none of the cases above handles.
    return SizedBoxShrink();
  }

  // The field is taken by value, so its key is still there when the coroutine resumes after the
  // picker closes.
  Task<> pickDate(BuildContext& context, JobFormField f) {
    // Stays empty when the answer is missing, is not a string or does not parse as a date; the
    // picker then opens on the current day.
    std::optional<base::DateTime> initial;
    const auto it = responses_.find(f.key);
    if (it != responses_.end() && it->is_string())
      initial = base::DateTime::tryParse(it->get<std::string>());
    auto picked = co_await showDatePicker(
        context, {.initialDate = initial ? initial->toLocal() : base::DateTime::now(),
                  .firstDate = base::DateTime::local(2000, 1, 1),
                  .lastDate = base::DateTime::local(2100, 1, 1)});
    // Closing the picker without a choice keeps the earlier date.
    if (picked) store(f.key, dayText(*picked));
  }

  Widget buttons() {
    // While a save is running both buttons get an empty callback, so neither can start a second
    // one.
    auto draft = saving_ ? std::function<void()>() : [this] { save(false); };
    auto submit = saving_ ? std::function<void()>() : [this] { save(true); };
    return Row(
        {.spacing = 12,
         .children = {
             Expanded({.child = OutlinedButton({.key = ValueKey("form-save-draft"),
                                                .onPressed = draft,
                                                .child = Text("Save draft")})}),
             Expanded({.child = FilledButton({.key = ValueKey("form-submit"),
                                              .onPressed = submit,
                                              .child = Text(saving_ ? "Saving…" : "Submit")})}),
         }});
  }

  // Starts from a copy of the stored answers, so keys that have no controller pass through
  // unchanged, and then lays the typed text over it. Blank text erases the key: emptying an input
  // removes its earlier answer instead of sending "". With " 12.5 " typed, a number field yields
  // the number 12.5 and a text field the string "12.5". responses_ itself is not changed.
  Json collect() const {
    Json out = responses_;
    for (const auto& f : widget().tmpl.fields) {
      const auto c = controllers_.find(f.key);
      if (c == controllers_.end() || !hasController(f.type)) continue;
      const std::string text = trim(c->second->text());
      if (text.empty())
        out.erase(f.key);
      else
        out[f.key] = f.type == JobFormFieldType::number ? numberAnswer(text) : Json(text);
    }
    return out;
  }

  // Handles both buttons; submit is false for a draft. saving_ is set before the first wait, so
  // the buttons are already off when the coroutine suspends.
  Task<> save(bool submit) {
    setState([&] {
      saving_ = true;
      problems_.clear();
    });
    std::optional<std::string> signature = storedSignature_;
    // The pad is read only for a submission that needs a signature and has none stored. A draft
    // passes on the stored signature or none, so a drawing still in the pad is not part of it. An
    // empty pad leaves the signature null, and the submission is sent all the same for the service
    // to judge.
    if (submit && widget().tmpl.requireSignature && !storedSignature_) {
      if (auto drawn = co_await padDrawing()) signature = drawn;
    }
    // Read after the wait for the drawing, so text typed in the meantime is included.
    const Json answers = collect();
    const std::string signer = trim(signedBy_->text());
    const auto result = co_await jobFormsServices().save(
        widget().jobId, widget().tmpl.id, answers, submit,
        signer.empty() ? std::nullopt : std::optional<std::string>(signer), signature);
    // Done before the result is looked at, so the buttons work again on each of the paths below.
    setState([&] { saving_ = false; });
    if (result.ok) {
      // The true reaches whoever awaits openJobFormFillScreen; the forms card reloads on it.
      Navigator::pop(context(), true);
      co_return;
    }
    // A list of problems takes the place of the general message: the snack bar appears only when
    // the failed result names none.
    if (!result.problems.empty()) {
      setState([&] { problems_ = result.problems; });
      co_return;
    }
    // Nothing here depends on when the snack bar closes, so its future is not awaited.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(result.message())})));
  }

  // Always a JSON object. For fields with a controller it holds the answer the screen was opened
  // with, not the text typed since.
  Json responses_ = Json::object();
  // Keyed by field key and filled once in initState, so typed text survives rebuilds.
  std::map<std::string, std::shared_ptr<TextEditingController>> controllers_;
  std::shared_ptr<TextEditingController> signedBy_;
  // While set, the preview is drawn instead of the pad, and this value is what save sends.
  std::optional<std::string> storedSignature_;
  // Gives access to the pad's state from outside its widget; without a pad on screen it yields
  // null.
  GlobalKey<SignaturePadState> padKey_;
  std::vector<std::string> problems_;
  bool saving_ = false;
};

}  // namespace

JobFormFillScreen::JobFormFillScreen(std::int64_t id, JobFormTemplate t,
                                     std::optional<JobFormSubmission> e, ui::Key key)
    : ui::StatefulWidget(std::move(key)), jobId(id), tmpl(std::move(t)), existing(std::move(e)) {}

std::shared_ptr<ui::StateBase> JobFormFillScreen::createState() const {
  return std::make_shared<JobFormFillScreenState>();
}

base::Future<std::optional<bool>> openJobFormFillScreen(ui::BuildContext& context,
                                                        std::int64_t jobId, JobFormTemplate tmpl,
                                                        std::optional<JobFormSubmission> existing) {
  // The builder holds copies of the arguments, because it runs after the parameters of this call
  // may be gone.
  return ui::Navigator::push<bool>(
      context, ui::PageRoute([jobId, tmpl, existing](ui::BuildContext&) -> ui::Widget {
        return std::make_shared<JobFormFillScreen>(jobId, tmpl, existing);
      }));
}

}  // namespace app
