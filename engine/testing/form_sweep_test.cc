// The number-field sweep over two small forms: one that stores what it is given or refuses it,
// and one that replaces a blank with 0 and has lost a field.
#include "engine/testing/form_sweep.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/testing/in_app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/number_field.h"

namespace ui::testing {
namespace {

// The data behind two runs of the sweep over one form: countForm's onSaved callbacks write here by
// field label, and screenOf hands the sweep a way to read it back. One run keeps what was typed or
// refuses it, the other turns blanks into 0 and names a field the form does not have. A label
// missing from the map means the save stored nothing, while an entry without a value means a blank
// was stored.
struct Store {
  std::map<std::string, SavedNumber> saved;
  // Looks up with find, since operator[] would add an entry and turn "nothing stored" into "a
  // blank stored".
  std::optional<SavedNumber> of(const std::string& label) const {
    auto it = saved.find(label);
    return it == saved.end() ? std::nullopt : std::optional<SavedNumber>(it->second);
  }
};

// "Hours" takes 0 and more; "Count" takes 1 and more and must be given. A faulty form stores a
// blank as 0.
Widget countForm(Store& store, GlobalKey<FormState> form, bool blankAsZero) {
  // Makes one onSaved callback per field. The label is copied into the inner lambda because this
  // parameter is gone once keep returns.
  auto keep = [&store, blankAsZero](std::string label) {
    return [&store, blankAsZero, label](std::optional<double> v) {
      store.saved[label] = SavedNumber{blankAsZero && !v ? 0.0 : v};
    };
  };
  // Both fields start at "1", which the rules of each allow, so the one not being typed into never
  // holds up the save.
  return InApp(Form(
      {.key = form,
       .child = Column({.children = {
                            NumberFormField({.initialValue = "1",
                                             .decoration = {.labelText = "Hours"},
                                             .rules = {.kind = NumberKind::hours},
                                             .onSaved = keep("Hours")}),
                            NumberFormField({.initialValue = "1",
                                             .decoration = {.labelText = "Count"},
                                             .rules = {.kind = NumberKind::integer,
                                                       .zero = false,
                                                       .required = true},
                                             .onSaved = keep("Count")}),
                            TextButton({.onPressed = [form] { form.currentState()->validateAndSave(); },
                                        .child = Text("Save")}),
                        }})}));
}

SweepScreen screenOf(WidgetTester& t, Store& store, bool blankAsZero,
                     std::vector<std::string> fields) {
  GlobalKey<FormState> form;
  return {.name = "counts",
          .fields = std::move(fields),
          .open =
              [&t, &store, form, blankAsZero]() -> WidgetTester& {
                store.saved.clear();
                // The key is the same in each case, so the old form has to leave the tree first;
                // its state could otherwise carry typed text and errors into the next case.
                t.pumpWidget(SizedBoxShrink());  // a fresh form each case
                t.pumpWidget(countForm(store, form, blankAsZero));
                return t;
              },
          .save = [](WidgetTester& t) { t.tap(find::text("Save")); },
          .saved = [&store](const std::string& label) { return store.of(label); }};
}

TEST(FormSweep, AFormThatStoresWhatItIsGivenOrRefusesItPasses) {
  WidgetTester t;
  Store store;
  const auto cases = sweepNumberFields(screenOf(t, store, false, {"Hours", "Count"}));
  // Two fields times four texts.
  EXPECT_EQ(cases.size(), 8u);
  EXPECT_EQ(sweepProblems(cases), std::vector<std::string>{});
  // "-1" in Hours is refused under the field and stays there.
  const auto& minus = cases[1];
  // Cases run field by field in the order of the texts, so index 1 is the second text in "Hours".
  EXPECT_EQ(minus.typed, "-1");
  EXPECT_EQ(minus.error, "Negative numbers are not allowed.");
  EXPECT_EQ(minus.heldText, "-1");
  EXPECT_FALSE(minus.saved.has_value());
}

TEST(FormSweep, ReportsAReplacedValueAndAMissingField) {
  WidgetTester t;
  Store store;
  // "Hours" may be blank, so the save goes through and keep stores 0 for it. "Cost" is reported
  // once, at the first text, not four times. "Count" is not swept here.
  EXPECT_EQ(sweepProblems(sweepNumberFields(screenOf(t, store, true, {"Hours", "Cost"}))),
            (std::vector<std::string>{
                "counts · Hours · \"\": stored 0.000000, not what was typed",
                "counts · Cost · \"ten\": no number field with this label"}));
}

}  // namespace
}  // namespace ui::testing
