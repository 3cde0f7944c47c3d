// Forms and their fields, and the text field's suffixes and read-only tap, through the tester.
#include <gtest/gtest.h>

#include "engine/core/builders.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/text_input.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// Refuses the empty string alone, so "  " would pass here, unlike with the field's own required
// flag, which also refuses white space.
std::optional<std::string> required(const std::string& v) {
  if (v.empty()) return std::string("Required");
  return std::nullopt;
}
std::optional<std::string> email(const std::string& v) {
  if (v.find('@') == std::string::npos) return std::string("Enter an email");
  return std::nullopt;
}
std::optional<std::string> sixDigits(const std::string& v) {
  // Judges the length alone, so an empty code fails and "123456" passes.
  if (v.size() != 6) return std::string("Six digits");
  return std::nullopt;
}

// Name, email and code fields, all invalid when empty, with the last values saved.
struct SignUpForm {
  // The tests reach the mounted FormState through this key; currentState() is used after the first
  // pumpWidget, once the form is in the tree.
  GlobalKey<FormState> form;
  std::shared_ptr<FocusNode> nameFocus = FocusNode::create();
  std::shared_ptr<FocusNode> emailFocus = FocusNode::create();
  std::shared_ptr<FocusNode> codeFocus = FocusNode::create();
  std::vector<std::string> saved;
  // Has to be set before build(), which copies it into the form's properties. The fields leave
  // their own mode disabled and so follow this one.
  AutovalidateMode mode = AutovalidateMode::disabled;

  Widget build() {
    // One callback serves all three fields, so the saved list records the order of the calls as
    // well as the values. It captures this, so the struct must stay in place while the form can
    // save.
    auto keep = [this](const std::string& v) { saved.push_back(v); };
    return InApp(Form({.key = form,
                       .autovalidateMode = mode,
                       .invalidBannerText = "Please fix the fields marked in red",
                       .child = Column({.children = {
                                            FormBanner(),
                                            TextFormField({.key = ValueKey("name"),
                                                           .focusNode = nameFocus,
                                                           .validator = required,
                                                           .onSaved = keep}),
                                            TextFormField({.key = ValueKey("email"),
                                                           .focusNode = emailFocus,
                                                           .validator = email,
                                                           .onSaved = keep}),
                                            TextFormField({.key = ValueKey("code"),
                                                           .focusNode = codeFocus,
                                                           .validator = sixDigits,
                                                           .onSaved = keep}),
                                        }})}));
  }
};

// Limits the search to one field's subtree, so a test can tell whose error is shown even when
// several fields could carry the same text.
Finder fieldText(const char* field, const char* text) {
  return find::descendant(find::byKey(ValueKey(field)), find::text(text));
}
// Text is entered into the EditableText below the keyed field, since the key belongs to the outer
// form field widget.
Finder editable(const char* field) {
  return find::descendant(find::byKey(ValueKey(field)), find::byKind("EditableText"));
}

TEST(Forms, AFormWithThreeInvalidFieldsShowsThreeErrorsAndFocusesTheFirst) {
  WidgetTester t;
  SignUpForm f;
  t.pumpWidget(f.build());
  EXPECT_FALSE(t.exists(find::text("Required"))) << "no error before the first save";

  // The validate call changes state; the pump after it rebuilds the fields, so the error texts can
  // be looked for in the tree.
  EXPECT_FALSE(f.form.currentState()->validate());
  t.pump();
  EXPECT_TRUE(t.exists(fieldText("name", "Required")));
  EXPECT_TRUE(t.exists(fieldText("email", "Enter an email")));
  EXPECT_TRUE(t.exists(fieldText("code", "Six digits")));
  EXPECT_TRUE(t.exists(find::text("Please fix the fields marked in red")));
  EXPECT_TRUE(f.nameFocus->hasPrimaryFocus());

  // The first fixed, the next invalid one takes the focus and the fixed one loses its error.
  t.enterText(editable("name"), "Ann");
  t.enterText(editable("email"), "ann@example.com");
  // Makes sure the code field does not hold the focus beforehand, so finding it there afterwards
  // shows that validate() moved it.
  f.codeFocus->unfocus();
  EXPECT_FALSE(f.form.currentState()->validate());
  t.pump();
  // The name and email errors are gone and the code field, still empty, is now the first invalid
  // one in tree order.
  EXPECT_FALSE(t.exists(find::text("Required")));
  EXPECT_FALSE(t.exists(find::text("Enter an email")));
  EXPECT_TRUE(t.exists(fieldText("code", "Six digits")));
  EXPECT_TRUE(f.codeFocus->hasPrimaryFocus());

  t.enterText(editable("code"), "123456");
  EXPECT_TRUE(f.form.currentState()->validate());
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Six digits")));
  // With no invalid field left, validate() computes an empty banner, which differs from the stored
  // message and so removes it.
  EXPECT_FALSE(t.exists(find::text("Please fix the fields marked in red")));
  f.form.currentState()->save();
  // Three entries in tree order: save() visits each field once and hands over the text typed,
  // unchanged.
  EXPECT_EQ(f.saved, (std::vector<std::string>{"Ann", "ann@example.com", "123456"}));
}

// A field that appears later stands above the others: focus goes to it, as the user sees it first.
class LateFieldPage : public StatefulWidget {
 public:
  // The test supplies the key and the focus node, so it can inspect both from outside. Inside the
  // parentheses the names mean the parameters, which hide the members of the same name.
  LateFieldPage(GlobalKey<FormState> form, std::shared_ptr<FocusNode> late)
      : form(std::move(form)), late(std::move(late)) {}
  GlobalKey<FormState> form;
  std::shared_ptr<FocusNode> late;
  std::shared_ptr<StateBase> createState() const override;
};
class LateFieldState : public State<LateFieldPage> {
 public:
  bool showLate = false;
  Widget build(BuildContext&) override {
    // At first the upper child is null and "early" registers alone. Once showLate is true, "late"
    // registers second but stands first in the column, so the order of registration and the order
    // in the tree differ.
    return Form(
        {.key = widget().form,
         .child = Column({.children = {
                              showLate ? TextFormField({.key = ValueKey("late"),
                                                        .focusNode = widget().late,
                                                        .validator = required})
                                       : nullptr,
                              TextFormField({.key = ValueKey("early"), .validator = required}),
                          }})});
  }
};
std::shared_ptr<StateBase> LateFieldPage::createState() const {
  return std::make_shared<LateFieldState>();
}

TEST(Forms, FocusGoesToTheFirstInvalidFieldInTheTreeNotTheFirstToAppear) {
  WidgetTester t;
  GlobalKey<FormState> form;
  auto late = FocusNode::create();
  t.pumpWidget(InApp(make<LateFieldPage>(form, late)));
  // Changes the page's state from outside and lets the next pump mount the late field, which is
  // when it registers with the form.
  t.state<LateFieldState>(find::byType<LateFieldPage>()).setState([&] {
    t.state<LateFieldState>(find::byType<LateFieldPage>()).showLate = true;
  });
  t.pump();
  // Both fields are empty and therefore invalid. Going by registration, "early" would get the
  // focus, and it has no node from the test; going by the tree, "late" gets it.
  EXPECT_FALSE(form.currentState()->validate());
  EXPECT_TRUE(late->hasPrimaryFocus());
  t.pump();
  // One error for each field: choosing the first for the focus does not stop the second from being
  // validated.
  EXPECT_EQ(t.count(find::text("Required")), 2u);
}

TEST(Forms, ResetRestoresTheStartingTextsAndClearsErrorsAndTheBanner) {
  WidgetTester t;
  GlobalKey<FormState> form;
  // The field takes this text as its starting value when it mounts, so it is also what reset()
  // writes back into the caller's controller.
  auto given = TextEditingController::create("from the caller");
  t.pumpWidget(InApp(Form(
      {.key = form,
       .invalidBannerText = "Check the form",
       .child = Column(
           {.children = {
                FormBanner(),
                TextFormField(
                    {.key = ValueKey("own"), .initialValue = "draft", .validator = email}),
                TextFormField({.key = ValueKey("given"), .controller = given, .validator = email}),
            }})})));
  EXPECT_TRUE(t.exists(find::text("draft")));
  t.enterText(editable("own"), "changed");
  t.enterText(editable("given"), "changed too");
  // Neither "changed" nor "changed too" has an '@', so both fields show an error and the banner
  // appears.
  EXPECT_FALSE(form.currentState()->validate());
  t.pump();
  EXPECT_EQ(t.count(find::text("Enter an email")), 2u);

  // The starting texts "draft" and "from the caller" have no '@' either. That no error remains
  // therefore shows that reset() clears errors without running the validators again.
  form.currentState()->reset();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("draft")));
  EXPECT_EQ(given->text(), "from the caller");
  EXPECT_FALSE(t.exists(find::text("Enter an email")));
  EXPECT_FALSE(t.exists(find::text("Check the form")));
}

TEST(Forms, ATextFieldValidatesTheTextOfItsCurrentControllerHoweverItWasSet) {
  WidgetTester t;
  GlobalKey<FormState> form;
  auto first = TextEditingController::create("ann@example.com");
  auto second = TextEditingController::create("not an address");
  // Every pump has the same shape and the same form key; the controller is the one thing that
  // changes between them.
  auto build = [&](std::shared_ptr<TextEditingController> c) {
    return InApp(
        Form({.key = form, .child = TextFormField({.controller = c, .validator = email})}));
  };
  t.pumpWidget(build(first));
  EXPECT_TRUE(form.currentState()->validate());
  t.pumpWidget(build(second));
  EXPECT_FALSE(form.currentState()->validate()) << "the new controller's text";
  // No pump follows: the controller's listener updates the field's value during setText, so
  // validate() already judges the new text.
  second->setText("lee@example.com");
  EXPECT_TRUE(form.currentState()->validate()) << "text set by code";
  // "no" would fail the validator. Were the listener still attached to the first controller, this
  // text would become the field's value and the next check would return false.
  first->setText("no");
  t.pump();
  EXPECT_TRUE(form.currentState()->validate()) << "the old controller no longer counts";
}

TEST(Forms, AutovalidationShowsErrorsAtTheModesMoment) {
  // Each row gives a mode with two expectations: whether errors show straight after mounting, and
  // whether the email field shows one after an invalid text is typed.
  struct Case {
    const char* name;
    AutovalidateMode mode;
    bool errorsAtStart;
    bool errorAfterBadTyping;  // on the typed field; the others stay as they started
  };
  const std::vector<Case> cases = {
      {"disabled", AutovalidateMode::disabled, false, false},
      {"on user interaction", AutovalidateMode::onUserInteraction, false, true},
      {"always", AutovalidateMode::always, true, true},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message. Tester and form are new for each row, so no field starts
    // out already touched or with an old error.
    SCOPED_TRACE(c.name);
    WidgetTester t;
    SignUpForm f;
    f.mode = c.mode;
    t.pumpWidget(f.build());
    EXPECT_EQ(t.exists(fieldText("name", "Required")), c.errorsAtStart);
    // "ann" lacks an '@'. In the interaction mode didChange marks this field as touched and then
    // runs its validator; in the disabled mode the text is stored and no check runs.
    t.enterText(editable("email"), "ann");
    EXPECT_EQ(t.exists(fieldText("email", "Enter an email")), c.errorAfterBadTyping);
    // The touched flag belongs to each field, so the empty code field shows an error here just in
    // the row whose mode is always.
    EXPECT_EQ(t.exists(fieldText("code", "Six digits")), c.errorsAtStart)
        << "an untouched field is not judged by another field's typing";
    t.enterText(editable("email"), "ann@example.com");
    EXPECT_FALSE(t.exists(fieldText("email", "Enter an email"))) << "fixed, the error goes";
    EXPECT_TRUE(t.takeErrors().empty());
  }
}

// A form whose fields depend on the page: a required name that can become optional, and a
// read-only picker whose value is the page's choice.
struct ChangingForm {
  GlobalKey<FormState> form;
  bool nameRequired = true;
  std::string picked;
  // Filled in while the page builds, so it can be called after the first pumpWidget and not
  // before. Calling it changes the page's data and rebuilds the form with it.
  StateSetter setPage;

  Widget build() {
    return InApp(StatefulBuilder({.builder = [this](BuildContext&, const StateSetter& set) {
      setPage = set;
      // Each rebuild passes new properties to the fields. A null validator becomes an empty
      // std::function, which the field treats as accepting any value. The picker also gets a new
      // controller each time, so its state has to move its listener and take over the new text.
      return Form(
          {.key = form,
           .child = Column({.children = {
                                TextFormField({.key = ValueKey("name"),
                                               .validator = nameRequired ? required : nullptr}),
                                TextFormField({.key = ValueKey("email"), .validator = email}),
                                TextFormField({.key = ValueKey("picker"),
                                               .controller = TextEditingController::create(picked),
                                               .readOnly = true,
                                               .validator = [this](const std::string&)
                                                   -> std::optional<std::string> {
                                                 // Judges the page's choice rather than the text
                                                 // passed in, so its answer depends on the page's
                                                 // data at the moment it runs.
                                                 if (picked.empty())
                                                   return std::string("Please pick one");
                                                 return std::nullopt;
                                               }}),
                            }})});
    }}));
  }
};

TEST(Forms, AShownErrorGoesAsSoonAsTheFieldIsValidAndNoNewOneAppearsBeforeTheNextSave) {
  struct Case {
    const char* name;
    const char* field;
    const char* error;
    // Makes the named field valid. The two fixes that go through setPage pump for themselves,
    // since the change reaches the field with the page's rebuild.
    std::function<void(WidgetTester&, ChangingForm&)> fix;
  };
  const std::vector<Case> cases = {
      {"typed in", "name", "Required",
       [](WidgetTester& t, ChangingForm&) { t.enterText(editable("name"), "Ann"); }},
      {"no longer required", "name", "Required",
       [](WidgetTester& t, ChangingForm& f) {
         // The field is still empty but has lost its validator. As an error is shown, its build
         // checks again, finds no problem and drops the error.
         f.setPage([&] { f.nameRequired = false; });
         t.pump();
       }},
      {"chosen by the page", "picker", "Please pick one",
       [](WidgetTester& t, ChangingForm& f) {
         // The rebuild brings a controller holding "Ann Lee" and a validator that now sees a
         // choice, so the shown error goes.
         f.setPage([&] { f.picked = "Ann Lee"; });
         t.pump();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    ChangingForm f;
    t.pumpWidget(f.build());
    // All three fields fail at the start: the name is empty, the email has no '@' and nothing is
    // picked. Each row can thus repair one field and compare it with the untouched email field.
    EXPECT_FALSE(f.form.currentState()->validate());
    t.pump();
    ASSERT_TRUE(t.exists(fieldText(c.field, c.error)));
    c.fix(t, f);
    EXPECT_FALSE(t.exists(fieldText(c.field, c.error))) << "fixed, the error goes at once";
    EXPECT_TRUE(t.exists(fieldText("email", "Enter an email"))) << "the others keep theirs";
  }

  // A new tester and form follow one email field through its whole cycle: shown, still wrong,
  // repaired, wrong again, refused again.
  WidgetTester t;
  ChangingForm f;
  t.pumpWidget(f.build());
  EXPECT_FALSE(f.form.currentState()->validate());
  t.pump();
  t.enterText(editable("email"), "ann");
  EXPECT_TRUE(t.exists(fieldText("email", "Enter an email"))) << "still wrong, still shown";
  t.enterText(editable("email"), "ann@example.com");
  // The valid text before it removed the error, and autovalidation is disabled here. With no error
  // left to keep current, the build does not run the validator, so "ann" goes unreported until
  // validate() is called.
  t.enterText(editable("email"), "ann");
  EXPECT_FALSE(t.exists(fieldText("email", "Enter an email")))
      << "once cleared, a new error waits for the save";
  EXPECT_FALSE(f.form.currentState()->validate());
  t.pump();
  EXPECT_TRUE(t.exists(fieldText("email", "Enter an email")));
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(Forms, TheStateIsReachedFromInsideAndItsBannerShowsAMessageOfTheCaller) {
  WidgetTester t;
  GlobalKey<FormState> form;
  FormState* fromInside = nullptr;
  std::vector<int> changes;
  t.pumpWidget(InApp(Form({.key = form,
                           .onChanged = [&] { changes.push_back(1); },
                           .child = Column({.children = {
                                                FormBanner(),
                                                TextFormField({.key = ValueKey("name")}),
                                                Builder({.builder =
                                                             [&](BuildContext& c) {
                                                               // Form::of returns a reference to the mounted state,
                                                               // so its address can be compared with what the key
                                                               // finds.
                                                               fromInside = &Form::of(c);
                                                               return SizedBoxShrink();
                                                             }}),
                                            }})})));
  EXPECT_EQ(fromInside, form.currentState());
  form.currentState()->showBanner("The server refused the save");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("The server refused the save")));
  // The one field has neither a validator nor the required flag, so the form is valid. The empty
  // banner that results replaces the caller's message, although that message had nothing to do
  // with validation.
  EXPECT_TRUE(form.currentState()->validate()) << "no invalid field";
  t.pump();
  EXPECT_FALSE(t.exists(find::text("The server refused the save")))
      << "a validate decides the banner anew";
  t.enterText(editable("name"), "Ann");
  // Exactly one call: didChange tells the form, while text that reaches the field through the
  // controller's listener goes to setValue, which does not.
  EXPECT_EQ(changes.size(), 1u) << "the user's edit reaches the form";

  bool threw = false;
  t.pumpWidget(InApp(Builder({.builder = [&](BuildContext& c) {
    // Cleared on every build, so the flag tells what the latest build did.
    threw = false;
    try {
      (void)Form::of(c);
    } catch (const std::logic_error&) {
      // Caught inside the builder, so the exception does not leave the build and the test can go
      // on to check the flag.
      threw = true;
    }
    return SizedBoxShrink();
  }})));
  EXPECT_TRUE(threw) << "outside a form";
}

TEST(Forms, AFieldOfAnyValueValidatesSavesAndResetsThroughItsBuilder) {
  WidgetTester t;
  GlobalKey<FormState> form;
  // Optional, so that a callback that did not run can be told from one that saved false.
  std::optional<bool> saved;
  t.pumpWidget(InApp(
      Form({.key = form,
            .child = FormField<bool>({.initialValue = false,
                                      .validator = [](const bool& v) -> std::optional<std::string> {
                                        if (!v) return std::string("Accept the terms");
                                        return std::nullopt;
                                      },
                                      .onSaved = [&](const bool& v) { saved = v; },
                                      .builder =
                                          [](FormFieldState<bool>& s) {
                                            // The builder runs again whenever the field rebuilds,
                                            // reading the value and the error afresh; the error
                                            // text is a null child while there is none.
                                            return Column(
                                                {.children = {
                                                     Checkbox({.value = s.value(),
                                                               .onChanged =
                                                                   [&s](std::optional<bool> v) {
                                                                     // The checkbox reports an optional value; none
                                                                     // counts as not accepted. Going through didChange
                                                                     // marks the field as touched and informs the form,
                                                                     // which setValue would not do.
                                                                     s.didChange(v.value_or(false));
                                                                   }}),
                                                     s.errorText() ? Text(*s.errorText()) : nullptr,
                                                 }});
                                          }})})));
  EXPECT_FALSE(form.currentState()->validate());
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Accept the terms")));
  t.tap(find::byKind("Toggle"));
  // No pump is needed after the tap, because didChange stores the value directly and validate()
  // reads that, not what is on screen.
  EXPECT_TRUE(form.currentState()->validate());
  form.currentState()->save();
  EXPECT_EQ(saved, true);
  form.currentState()->reset();
  t.pump();
  // The fallback is true, so a toggle without a value would fail the check; just an explicit false
  // passes as the restored state.
  EXPECT_FALSE(t.props<ToggleProps>(find::byKind("Toggle")).value.value_or(true));
}

TEST(TextFieldSuffixes, TheClearButtonShowsOnlyForTextThatCanBeCleared) {
  // Each row changes the text or a flag, with shown as the expected result. White space alone
  // counts as nothing to clear, and a field that is read-only or disabled offers no button even
  // with text.
  struct Case {
    const char* name;
    std::string text;
    bool readOnly;
    bool enabled;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"empty", "", false, true, false},         {"blank", "   ", false, true, false},
      {"text", "Acme", false, true, true},       {"read-only", "Acme", true, true, false},
      {"disabled", "Acme", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    auto ctl = TextEditingController::create(c.text);
    std::vector<std::string> changes;
    t.pumpWidget(
        InApp(TextField({.controller = ctl,
                         .readOnly = c.readOnly,
                         .enabled = c.enabled,
                         .clearButton = true,
                         .onChanged = [&](const std::string& s) { changes.push_back(s); }})));
    EXPECT_EQ(t.exists(find::icon(Icons::close.codePoint)), c.shown);
    // The remaining steps tap the button, so they apply just to rows that show it.
    if (!c.shown) continue;
    t.tap(find::icon(Icons::close.codePoint));
    EXPECT_EQ(ctl->text(), "");
    // One report with the empty string: clearing by the button reaches onChanged like an edit by
    // the user, and it does so once.
    EXPECT_EQ(changes, std::vector<std::string>{""});
    EXPECT_FALSE(t.exists(find::icon(Icons::close.codePoint))) << "nothing left to clear";
  }
}

TEST(TextFieldSuffixes, ABusyFieldShowsASpinnerInPlaceOfItsOtherSuffixes) {
  WidgetTester t;
  auto ctl = TextEditingController::create("Acme");
  // The text, the clear button and the search icon are all present in both pumps, so the busy flag
  // alone accounts for the difference in what is shown.
  auto build = [&](bool busy) {
    return InApp(TextField({.controller = ctl,
                            .decoration = {.suffixIcon = Icon(Icons::search)},
                            .clearButton = true,
                            .busy = busy}));
  };
  t.pumpWidget(build(true));
  EXPECT_TRUE(t.exists(find::descendant(find::byKind("EditableText"), find::byKind("Progress"))));
  EXPECT_FALSE(t.exists(find::icon(Icons::close.codePoint)));
  t.pumpWidget(build(false));
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(t.exists(find::icon(Icons::close.codePoint)));
  // Clearing through the controller, not the button, also has to update the suffix; the pump lets
  // the field rebuild with its text gone.
  ctl->clear();
  t.pump();
  EXPECT_TRUE(t.exists(find::icon(Icons::search.codePoint))) << "the field's own suffix once blank";
}

TEST(TextFields, AReadOnlyFieldWithATapOpensSomethingAndKeepsItsText) {
  WidgetTester t;
  auto ctl = TextEditingController::create("2026-12-16");
  // A counter rather than a flag, so a tap that was reported twice would be noticed.
  int opened = 0;
  // In a column, so the field is its own height and a tap in its middle lands on its frame.
  t.pumpWidget(InApp(Column({.children = {TextField(
                                 {.controller = ctl,
                                  .decoration = {.labelText = "Date",
                                                 .suffixIcon = Icon(Icons::calendar_today)},
                                  .readOnly = true,
                                  .onTap = [&] { ++opened; }})}})));
  t.tap(find::byKind("EditableText"));
  EXPECT_EQ(opened, 1);
  // The read-only field ignores entered text, so the controller still holds the date it started
  // with.
  t.enterText(find::byKind("EditableText"), "typed");
  EXPECT_EQ(ctl->text(), "2026-12-16");
}

}  // namespace
}  // namespace ui
