// Number fields and required text fields in forms: what they read, what they refuse and say, and
// a save that stores nothing while any field is in error.
#include <gtest/gtest.h>

#include <locale>

#include "engine/core/text_input.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/number_field.h"

namespace ui {
namespace {

// One text and what it reads as under a kind alone; std::nullopt in read means the text is
// refused.
struct ReadCase {
  NumberKind kind;
  std::string text;
  std::optional<double> read;
};

TEST(NumberFields, ReadNumbersOfEachKindAndNothingElse) {
  // The edge cases sit next to accepted ones. ".5" passes because one digit is enough, while "-"
  // and "$" have none. "99999999999999999999" is a finite double but lies past the whole-number
  // limit. "$ -120" needs the blanks after "$" trimmed before the sign is looked for, and "1,25"
  // fails because its last group has two digits.
  const std::vector<ReadCase> cases = {
      {NumberKind::integer, "12", 12},
      {NumberKind::integer, " -3 ", -3},
      {NumberKind::integer, "2.5", std::nullopt},
      {NumberKind::integer, "9007199254740991", 9007199254740991.0},
      {NumberKind::integer, "99999999999999999999", std::nullopt},
      {NumberKind::decimal, "2.5", 2.5},
      {NumberKind::decimal, ".5", 0.5},
      {NumberKind::decimal, "+4", 4},
      {NumberKind::decimal, "2,5", std::nullopt},  // never 25
      {NumberKind::decimal, "1e5", std::nullopt},
      {NumberKind::decimal, "inf", std::nullopt},
      {NumberKind::decimal, "ten", std::nullopt},
      {NumberKind::decimal, "-", std::nullopt},
      {NumberKind::decimal, "1.2.3", std::nullopt},
      {NumberKind::decimal, "", std::nullopt},
      {NumberKind::quantity, "12abc", std::nullopt},
      {NumberKind::hours, "1.75", 1.75},
      {NumberKind::percent, "8.25%", 8.25},
      {NumberKind::percent, "8 %", 8},
      {NumberKind::percent, "two", std::nullopt},
      {NumberKind::money, "$1,250.50", 1250.5},
      {NumberKind::money, "-$120", -120},
      {NumberKind::money, "$ -120", -120},
      {NumberKind::money, "1250", 1250},
      {NumberKind::money, "1,25", std::nullopt},
      {NumberKind::money, "abc", std::nullopt},
      {NumberKind::money, "$", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readNumber(c.text, c.kind), c.read) << "\"" << c.text << "\"";
}

// Rules that take thousands commas read grouped digits only; elsewhere a comma is refused.
TEST(NumberFields, ThousandsCommasAreReadOnlyBetweenGroupsOfThree) {
  // negative stays false here, yet readNumber does not look at it: "-1,000" reads as -1000, and it
  // is numberProblem that refuses it below.
  const NumberRules whole{.kind = NumberKind::integer, .thousands = true};
  const NumberRules decimal{.kind = NumberKind::decimal, .negative = true, .thousands = true};
  const std::vector<std::pair<NumberRules, std::vector<std::pair<std::string, std::optional<double>>>>>
      cases = {
          {whole,
           {{"10,000", 10000}, {" 1,234,567 ", 1234567}, {"999", 999}, {"12500", 12500},
            {"2,5", std::nullopt}, {"1,23,456", std::nullopt}, {"1234,567", std::nullopt},
            {",500", std::nullopt}, {"1,,000", std::nullopt}, {"10,000,", std::nullopt},
            {"10,000.5", std::nullopt}, {"ten", std::nullopt}}},
          {decimal,
           {{"1,234.5", 1234.5}, {"-1,234.5", -1234.5}, {"+12,000", 12000}, {".5", 0.5},
            {"2,5", std::nullopt}, {"1.000,5", std::nullopt}, {"1,234.5,6", std::nullopt},
            {"1,234,5", std::nullopt}, {"-,500", std::nullopt}, {"1,234abc", std::nullopt}}},
      };
  for (const auto& [rules, reads] : cases)
    for (const auto& [text, read] : reads) EXPECT_EQ(readNumber(text, rules), read) << text;
  // Without the rule nothing has commas; the kind alone reads as before.
  EXPECT_EQ(readNumber("10,000", NumberRules{.kind = NumberKind::integer}), std::nullopt);
  // Passing the bare kind picks the other overload, which has no rules to allow commas.
  EXPECT_EQ(readNumber("10,000", NumberKind::integer), std::nullopt);

  const auto& en = EngineLocalizations::forLocale({"en", ""});
  EXPECT_EQ(numberProblem("10,000", whole, en), std::nullopt);
  // The commas are misplaced for a decimal as well, so the second reading fails too and the
  // general message is used.
  EXPECT_EQ(numberProblem("2,5", whole, en), "Enter a number.");
  // Reads as the decimal 1234.5 because the thousands rule is carried into the second reading;
  // without that, this would say "Enter a number."
  EXPECT_EQ(numberProblem("1,234.5", whole, en), "Enter a whole number.");
  EXPECT_EQ(numberProblem("-1,000", whole, en), "Negative numbers are not allowed.");
  // The same text as the first check but without the rule: both the integer and the decimal
  // reading refuse the comma.
  EXPECT_EQ(numberProblem("10,000", NumberRules{.kind = NumberKind::integer}, en),
            "Enter a number.");
}

// A process whose locale writes "2,5" still reads the point.
struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
TEST(NumberFields, ReadingDoesNotFollowTheProcessLocale) {
  // The new locale owns the facet and deletes it, so there is no delete here. The call returns the
  // previous global locale, kept for the restore below.
  const std::locale before = std::locale::global(std::locale(std::locale(), new CommaDecimals));
  EXPECT_EQ(readNumber("2.5", NumberKind::decimal), 2.5);
  EXPECT_EQ(readNumber("2,5", NumberKind::decimal), std::nullopt);
  // The global locale belongs to the whole process, so later tests would inherit the comma if it
  // were not put back. The checks above are EXPECT, which do not leave the test early.
  std::locale::global(before);
}

// A text under full rules and the message it should give; std::nullopt in problem means it can be
// saved.
struct ProblemCase {
  NumberRules rules;
  std::string text;
  std::optional<std::string> problem;
};

TEST(NumberFields, SayWhyATextCannotBeSaved) {
  const auto& en = EngineLocalizations::forLocale({"en", ""});
  // Default rules: negatives refused, zero and blank accepted.
  const NumberRules quantity{.kind = NumberKind::quantity};
  const NumberRules signedMoney{.kind = NumberKind::money, .negative = true};
  // Refuses zero and blank, so each of the two has its own message to show; own below has the same
  // limits but one text for all of them.
  const NumberRules count{.kind = NumberKind::integer, .zero = false, .required = true};
  const NumberRules own{.kind = NumberKind::quantity, .zero = false, .required = true,
                        .refusedText = "Enter a valid quantity."};
  // The check is handed 120 and 15 but not "ten", which is refused as unreadable before the check
  // is reached.
  const NumberRules percent{.kind = NumberKind::percent, .check = [](double v) {
    return v > 100 ? std::optional<std::string>("At most 100%.") : std::nullopt;
  }};
  // Some rows fix which rule wins. "-0" equals zero but is refused for its minus sign. "2.0" has a
  // whole value, yet an integer takes no point, so it asks for a whole number. The twenty nines
  // read as a decimal of about 1e20, above the limit, and get "Enter a number." since a whole
  // number was in fact typed.
  const std::vector<ProblemCase> cases = {
      {quantity, "ten", "Enter a number."},
      {quantity, "-1", "Negative numbers are not allowed."},
      {quantity, "-0", "Negative numbers are not allowed."},
      {quantity, "0", std::nullopt},
      {quantity, "", std::nullopt},
      {quantity, "  ", std::nullopt},
      {signedMoney, "-1", std::nullopt},
      {signedMoney, "abc", "Enter a number."},
      {count, "0", "Zero is not allowed."},
      {count, "2.5", "Enter a whole number."},
      {count, "2.0", "Enter a whole number."},
      {count, "99999999999999999999", "Enter a number."},
      {count, "", "This field is required."},
      {count, "3", std::nullopt},
      {own, "ten", "Enter a valid quantity."},
      {own, "-1", "Enter a valid quantity."},
      {own, "0", "Enter a valid quantity."},
      {own, "", "Enter a valid quantity."},
      {own, " 2.5 ", std::nullopt},
      {percent, "120", "At most 100%."},
      {percent, "ten", "Enter a number."},
      {percent, "15", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numberProblem(c.text, c.rules, en), c.problem) << "\"" << c.text << "\"";

  // The rules and texts are the same as above; the language comes from the texts argument alone.
  const auto& es = EngineLocalizations::forLocale({"es", ""});
  EXPECT_EQ(numberProblem("ten", quantity, es), "Ingresa un número.");
  EXPECT_EQ(numberProblem("-1", quantity, es), "No se permiten números negativos.");
  EXPECT_EQ(numberProblem("0", count, es), "No se permite el cero.");
  EXPECT_EQ(numberProblem("2.5", count, es), "Ingresa un número entero.");
  EXPECT_EQ(numberProblem("", count, es), "Este campo es obligatorio.");
}

// A part-like form: a required name with a contact check from the caller, a required stock
// quantity and an optional cost.
struct StockForm {
  // The key lets a test reach the FormState and call validateAndSave. The onSaved callbacks
  // capture this, so the object has to stay where it is while the widgets built from it are used.
  GlobalKey<FormState> form;
  std::shared_ptr<FocusNode> nameFocus = FocusNode::create();
  std::shared_ptr<FocusNode> quantityFocus = FocusNode::create();
  // Raised by the name field's onSaved alone, so it counts saves of the form, not of fields.
  int saves = 0;
  std::optional<double> quantity, cost;
  std::string name;

  // As first built, the name is blank and so in error at a save, the quantity holds a valid "0",
  // and the cost may stay blank. Tests that need the quantity in error must change it first.
  Widget build() {
    return InApp(Form(
        {.key = form,
         .child = Column({.children = {
                              TextFormField({.key = ValueKey("name"),
                                             .focusNode = nameFocus,
                                             .decoration = {.labelText = "Name"},
                                             .required = true,
                                             .validator =
                                                 [](const std::string& v) {
                                                   return v.find('@') == std::string::npos
                                                              ? std::optional<std::string>()
                                                              : std::optional<std::string>(
                                                                    "No e-mail here.");
                                                 },
                                             .onSaved = [this](const std::string& v) {
                                               ++saves;
                                               name = v;
                                             }}),
                              NumberFormField({.key = ValueKey("qty"),
                                               .initialValue = "0",
                                               .focusNode = quantityFocus,
                                               .decoration = {.labelText = "Stock qty"},
                                               .rules = {.kind = NumberKind::quantity,
                                                         .required = true},
                                               .onSaved = [this](std::optional<double> v) {
                                                 // Keeps the optional as received, so a test can tell
                                                 // none from 0.
                                                 quantity = v;
                                               }}),
                              NumberFormField({.key = ValueKey("cost"),
                                               .decoration = {.labelText = "Cost"},
                                               .rules = {.kind = NumberKind::money},
                                               .onSaved = [this](std::optional<double> v) {
                                                 cost = v;
                                               }}),
                          }})}));
  }
};

// The key sits on the form field, while the typed text and the error are props of the EditableText
// inside it, hence the search among descendants.
Finder fieldEditor(const char* field) {
  return find::descendant(find::byKey(ValueKey(field)), find::byKind("EditableText"));
}
// Gives none when the field shows no error. After validateAndSave the tests pump a frame before
// calling this, so that it reads the rebuilt decoration.
std::optional<std::string> errorUnder(WidgetTester& t, const char* field) {
  return t.props<EditableTextProps>(fieldEditor(field)).decoration.errorText;
}

// No save runs in this test: the errors come from the default autovalidate mode, which checks a
// field once the user has changed it.
TEST(NumberFields, KeepWhatWasTypedAndSayWhyWhileTheyHoldIt) {
  WidgetTester t;
  StockForm f;
  t.pumpWidget(f.build());
  t.enterText(fieldEditor("qty"), "ten");
  EXPECT_EQ(t.props<EditableTextProps>(fieldEditor("qty")).text, "ten");
  EXPECT_EQ(errorUnder(t, "qty"), "Enter a number.") << "shown as typed, before any save";
  t.enterText(fieldEditor("qty"), "-1");
  EXPECT_EQ(t.props<EditableTextProps>(fieldEditor("qty")).text, "-1") << "the minus sign stays";
  EXPECT_EQ(errorUnder(t, "qty"), "Negative numbers are not allowed.");
  t.enterText(fieldEditor("qty"), "4");
  EXPECT_EQ(errorUnder(t, "qty"), std::nullopt) << "gone once the field reads";
  // The cost is optional, but that excuses blank text only; "abc" is still an error.
  t.enterText(fieldEditor("cost"), "abc");
  EXPECT_EQ(errorUnder(t, "cost"), "Enter a number.");
}

// Starts with all three fields in error and mends them from the top down, saving after each step
// to see which field stops it.
TEST(NumberFields, ASaveIsRefusedWhileAnyFieldIsInErrorAndTheFirstTakesTheFocus) {
  WidgetTester t;
  StockForm f;
  t.pumpWidget(f.build());
  // Clears the initial "0"; with it the quantity would pass.
  t.enterText(fieldEditor("qty"), "");
  t.enterText(fieldEditor("cost"), "abc");
  EXPECT_FALSE(f.form.currentState()->validateAndSave());
  t.pump();
  EXPECT_EQ(f.saves, 0) << "nothing saved, not even the fields that were fine";
  // Nothing was typed in the name, so its error shows that the save also checks untouched fields.
  EXPECT_EQ(errorUnder(t, "name"), "This field is required.");
  EXPECT_EQ(errorUnder(t, "qty"), "This field is required.");
  EXPECT_EQ(errorUnder(t, "cost"), "Enter a number.");
  EXPECT_EQ(t.props<EditableTextProps>(fieldEditor("cost")).text, "abc");
  // The name is the first child of the Column, ahead of the two other fields in error.
  EXPECT_TRUE(f.nameFocus->hasPrimaryFocus());

  // Not blank, so it passes the required rule and reaches the caller's validator, which refuses
  // the "@".
  t.enterText(fieldEditor("name"), "ann@example.com");
  EXPECT_FALSE(f.form.currentState()->validateAndSave());
  t.pump();
  EXPECT_EQ(errorUnder(t, "name"), "No e-mail here.") << "the caller's check runs after required";

  t.enterText(fieldEditor("name"), "Valve");
  EXPECT_FALSE(f.form.currentState()->validateAndSave());
  t.pump();
  EXPECT_TRUE(f.quantityFocus->hasPrimaryFocus()) << "the first field still in error";
  // The name is valid by now, yet its onSaved has not run: one field in error holds back the
  // others too.
  EXPECT_EQ(f.saves, 0);
  // The blanks stay in the field and are trimmed in reading, which gives 2.5.
  t.enterText(fieldEditor("qty"), " 2.5 ");
  t.enterText(fieldEditor("cost"), "$1,250.50");
  EXPECT_TRUE(f.form.currentState()->validateAndSave());
  EXPECT_EQ(f.saves, 1);
  EXPECT_EQ(f.quantity, 2.5);
  EXPECT_EQ(f.cost, 1250.5);

  // The cost holds 1250.5 from the save before, so finding none afterwards proves that onSaved ran
  // and overwrote it.
  t.enterText(fieldEditor("cost"), "");
  EXPECT_TRUE(f.form.currentState()->validateAndSave());
  EXPECT_EQ(f.cost, std::nullopt) << "a blank optional number is saved as none, not 0";
}

TEST(NumberFields, AFieldThatTakesThousandsSavesTheGroupedNumber) {
  WidgetTester t;
  GlobalKey<FormState> form;
  // Starts as none, so it still being none after the refused save shows that onSaved was not
  // called.
  std::optional<double> weight;
  t.pumpWidget(InApp(Form(
      {.key = form,
       .child = NumberFormField({.key = ValueKey("weight"),
                                 .decoration = {.labelText = "Weight"},
                                 .rules = {.kind = NumberKind::integer, .thousands = true},
                                 .onSaved = [&](std::optional<double> v) { weight = v; }})})));
  t.enterText(fieldEditor("weight"), "2,5");
  EXPECT_FALSE(form.currentState()->validateAndSave());
  t.pump();
  EXPECT_EQ(errorUnder(t, "weight"), "Enter a number.");
  EXPECT_EQ(weight, std::nullopt);
  t.enterText(fieldEditor("weight"), "10,000");
  EXPECT_TRUE(form.currentState()->validateAndSave());
  // Shows that the field saves with its full rules: read by kind alone, "10,000" would be refused
  // and none would arrive here.
  EXPECT_EQ(weight, 10000);
}

TEST(NumberFields, SpeakTheAppsLanguage) {
  // The tester's locale reaches the fields through EngineLocalizations::of(context) in build; the
  // form itself is the one the English tests use.
  WidgetTester t({.locale = {"es", "ES"}});
  StockForm f;
  t.pumpWidget(f.build());
  t.enterText(fieldEditor("qty"), "diez");
  EXPECT_EQ(errorUnder(t, "qty"), "Ingresa un número.");
  // Two fields stop this save, the unreadable quantity and the blank name. The name is a plain
  // TextFormField, so its message shows that required text fields follow the language too.
  EXPECT_FALSE(f.form.currentState()->validateAndSave());
  t.pump();
  EXPECT_EQ(errorUnder(t, "name"), "Este campo es obligatorio.");
}

}  // namespace
}  // namespace ui
