// The part form's duplicate cards, the compare dialog and the save's duplicate warning drawn by the
// GTK renderer under the test X server, light and dark, saved as PNG files (BALTRUNE_SHOTS_DIR,
// else build/dev/shots) for a developer to look at. The form around them is a stand-in with the
// fields they sit under.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/inventory/part_duplicates.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/testing/build_paths.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// Six matches, enough to overflow both lists: the save warning is given all six and lists at most
// five, while the fake alternateIds moves 44 and 45 to the Alternates card, leaving 41, 42, PN-43
// and 46 as possible duplicates, so that card lists three and then "And 1 more". The rows differ
// on purpose: PN-42 has an empty part number and whole-number quantity and cost, and PN-43 has no
// "id", as a part known only on this device. None is the form's own part, 40.
std::vector<PartDuplicateMatch> found() {
  return {
      {{{"id", 41},
        {"part_id", "PN-41"},
        {"part_number", "VLV-100"},
        {"mfg_part_number", "BV-12"},
        {"description", "Brass ball valve 1/2\""},
        {"barcode", "012345678905"},
        {"part_type", "valve"},
        {"quantity", 12.0},
        {"unit", "ea"},
        {"cost", 8.5},
        {"notes", "Aisle 4, bin 12"},
        {"status", "active"}},
       "barcode",
       "exact"},
      {{{"id", 42},
        {"part_id", "PN-42"},
        {"part_number", ""},
        {"mfg_part_number", "BV-12-L"},
        {"description", "Ball valve, brass, lead free"},
        {"quantity", 3},
        {"unit", "ea"},
        {"cost", 9},
        {"status", "active"}},
       "cross_mfg_part_number",
       "equivalent"},
      {{{"part_id", "PN-43"},
        {"part_number", "VLV-100B"},
        {"description", "Brass ball valve"},
        {"source", "local"}},
       "description_similar",
       "similar"},
      {{{"id", 44},
        {"part_id", "PN-44"},
        {"part_number", "VLV-101"},
        {"description", "Brass ball valve 3/4\""}},
       "description_similar",
       "similar"},
      {{{"id", 45},
        {"part_id", "PN-45"},
        {"part_number", "VLV-102"},
        {"description", "Brass ball valve 1\""}},
       "description_similar",
       "similar"},
      {{{"id", 46},
        {"part_id", "PN-46"},
        {"part_number", "VLV-100-ALT"},
        {"description", "Brass ball valve 1/2\", alternate"}},
       "description_similar",
       "similar"},
  };
}

// The end of the part form: a few of its fields, the cards and its save button.
class FormEnd : public StatefulWidget {
 public:
  // ready runs on every build, not once, so it must cope with being called again with the same
  // duplicates.
  explicit FormEnd(std::function<void(BuildContext&, std::shared_ptr<PartDuplicates>)> ready)
      : ready(std::move(ready)) {}
  std::function<void(BuildContext&, std::shared_ptr<PartDuplicates>)> ready;
  std::shared_ptr<StateBase> createState() const override;
};

// Follows the order a form must keep with PartDuplicates: fill the controllers, create it, check,
// and detach when the form goes.
class FormEndState : public State<FormEnd> {
 public:
  // The controllers must exist before PartDuplicates::create, because the host gets a copy of f_:
  // the copy shares the controllers it holds at that moment, and one assigned to f_ later would
  // never reach the search or the compare.
  void initState() override {
    for (auto* c : {&f_.barcode, &f_.partNumber, &f_.mfgPartNumber, &f_.partType,
                    &f_.userDescription, &f_.description, &f_.status, &f_.location, &f_.websiteUrl,
                    &f_.filePath, &f_.quantity, &f_.unit, &f_.cost})
      *c = TextEditingController::create();
    // Chosen against match 41: part number, description and unit agree, quantity differs (5
    // against 12), and the fields left empty here, such as barcode and location, have a value
    // there. The compare so has equal, differing and missing values to draw.
    f_.partNumber->setText("VLV-100");
    f_.description->setText("Brass ball valve 1/2\"");
    f_.userDescription->setText("ball valve");
    f_.quantity->setText("5");
    f_.unit->setText("ea");
    f_.status->setText("active");
    duplicates_ = PartDuplicates::create(
        {.fields = f_,
         .backendId = [] { return std::optional<std::int64_t>(40); },
         .partId = "PN-40",
         .readOnly = [] { return false; },
         .showMessage = [](const std::string&) {}},
        {.find =
             [](PartDuplicateQuery) {
               // An already completed future, so the search needs no backend and waits for no
               // timer.
               return base::Future<std::vector<PartDuplicateMatch>>::ready(found());
             },
         .alternateIds =
             [](std::int64_t) {
               // Both ids also occur in found(), so they show as alternates; an id without a match
               // there would have no part to list.
               return base::Future<std::set<std::int64_t>>::ready({44, 45});
             }});
    // Started after the texts are set, since a search reads the form as it is when it starts.
    // initState cannot wait for it.
    base::unawaited(duplicates_->check());
  }
  // The test and the cards hold shared pointers to duplicates_ too, so dropping this one would not
  // end it; detach cuts it off from the form.
  void dispose() override { duplicates_->detach(); }

  Widget build(BuildContext& context) override {
    auto field = [](const std::string& label, const std::shared_ptr<TextEditingController>& c) {
      return TextField({.controller = c, .decoration = {.labelText = label}});
    };
    // Hands out the context here because build is where this state receives it; the test needs it
    // to open the dialogs.
    widget().ready(context, duplicates_);
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "VLV-100"}),
        .body = SingleChildScrollView({
            .padding = EdgeInsets::all(16),
            .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .spacing = 12,
                .children = {field("Status", f_.status), field("Location", f_.location),
                             Row({.spacing = 12,
                                  .children = {Expanded({.child = field("Stock qty", f_.quantity)}),
                                               Expanded({.child = field("Unit", f_.unit)}),
                                               Expanded({.child = field("Cost", f_.cost)})}}),
                             PartDuplicateCards(duplicates_),
                             FilledButton({.onPressed = [] {}, .child = Text("Save part")})},
            }),
        }),
    });
  }

 private:
  PartFormFields f_;
  std::shared_ptr<PartDuplicates> duplicates_;
};

// Defined down here because make_shared needs the complete FormEndState, which is declared after
// FormEnd.
std::shared_ptr<StateBase> FormEnd::createState() const {
  return std::make_shared<FormEndState>();
}

TEST(PartDuplicatesGuiTest, CardsAndCompareInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // std::string rather than const char*, so that the == tests below compare text and not pointers.
  // "part-duplicates" matches neither of them and shows the cards alone.
  for (const std::string shown : {"part-duplicates", "part-compare", "part-duplicates-warning"}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      // For example "part-compare-dark", saved as part-compare-dark.png; three views in two
      // brightnesses give six pictures.
      const std::string file = shown + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(file);
      // Fresh for each picture, so a context from the previous app is never used for the next one.
      // Both lambdas below capture these by reference.
      BuildContext* context = nullptr;
      std::shared_ptr<PartDuplicates> duplicates;
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = make<FormEnd>([&](BuildContext& c, std::shared_ptr<PartDuplicates> d) {
                 // The pointer is good only while the form is mounted, so it is used just inside
                 // the callback below.
                 context = &c;
                 duplicates = std::move(d);
               })}),
          out(file + ".png"), {1280, 720}, [&](Element&) {
            // Still null if the form has not been built, and then there is nothing to open a
            // dialog on.
            if (!context) return;
            // Not awaited, because the dialog must still be open when the picture is taken. It
            // compares the four possible duplicates, so the first check has to be done by now:
            // with an empty list openCompare shows nothing.
            if (shown == "part-compare")
              base::unawaited(duplicates->openCompare(*context, duplicates->possibleDuplicates()));
            // Passes all six matches directly, as a stopped save would. The empty createAnyway is
            // enough because nothing here presses "Create anyway".
            if (shown == "part-duplicates-warning")
              base::unawaited(duplicates->warnOnSave(*askingState(*context).lock(), found(), {}));
          });
      EXPECT_GT(shot.width, 0);
      // A blank window has a single colour, while text and tinted cards bring many; at least nine
      // must be found. This does not check the layout, which is left to whoever looks at the
      // files.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
