// The signature dialog headless: its texts in both modes, when it may be submitted, what it hands
// back (with and without a drawing), dismissing it, and an image that cannot be made.
#include "app/widgets/estimate_signature_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/binding.h"
#include "engine/layout/cairo_canvas.h"
#include "engine/layout/frame_layout.h"
#include "engine/render_html/test_page.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Each test opens the dialog from a button in a small app, acts on it by widget key, and reads the
// outcome from result_. The helpers take the tester as an argument, so a loop can start every case
// with a fresh one.
class EstimateSignatureDialogTest : public ::testing::Test {
 protected:
  void open(WidgetTester& t, EstimateSignatureMode mode = EstimateSignatureMode::acceptQuote,
            SignatureRenderer render = {}, Brightness brightness = Brightness::light) {
    // Both themes are supplied and themeMode chooses between them, so the dialog gets its colours
    // the way it would in an app.
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .home = Scaffold({.body = Builder({.builder = [this, mode, render](BuildContext& c) {
                            // The tap comes after the builder has returned, so the handler keeps a
                            // pointer to the context.
                            BuildContext* context = &c;
                            return Center(TextButton(
                                {.key = ValueKey("open"),
                                 .onPressed =
                                     [this, context, mode, render] {
                                       // Assigned on the tap, so result_ belongs to the dialog
                                       // opened last.
                                       result_ =
                                           showEstimateSignatureDialog(*context, mode, render);
                                     },
                                 .child = Text("Open")}));
                          }})}),
    }));
    t.tap(find::byKey(ValueKey("open")));
    // A failed ASSERT returns from this helper only; the calling test carries on and reports its
    // own failures too.
    ASSERT_TRUE(t.exists(find::byKey(ValueKey("estimate-signature-dialog"))));
  }
  bool enabled(WidgetTester& t, const char* key) {
    // Reads the flag from the button's props, which works for the text button and the filled one
    // alike.
    return t.props<ButtonProps>(find::byKey(ValueKey(key))).enabled;
  }
  void fill(WidgetTester& t, const std::string& name, bool tick) {
    t.enterText(find::byKey(ValueKey("signature-name")), name);
    // The box is reached by a tap, as a user would, so its own change handler runs.
    if (tick) t.tap(find::byKey(ValueKey("signature-confirm")));
  }
  // Draws one stroke of two segments through (30, 90), (120, 40) and (220, 100), measured from the
  // painted area's top left corner. The offsets are added to the laid out rectangle because the
  // pointer events take absolute positions.
  void draw(WidgetTester& t) {
    // Expects the pad to be the only CustomPaint in the tree; another one would make this lookup
    // ambiguous.
    const Rect r = *laidOutRect(t.findOne(find::byKind("CustomPaint")));
    const auto target = find::byKey(ValueKey("signature-pad-area"));
    t.sendPointer(target, {.type = PointerEventType::down,
                           .position = {r.left + 30, r.top + 90}});
    t.sendPointer(target, {.type = PointerEventType::move,
                           .position = {r.left + 120, r.top + 40}});
    t.sendPointer(target, {.type = PointerEventType::move,
                           .position = {r.left + 220, r.top + 100}});
    // The pointer is lifted where the last move ended, which finishes the stroke without adding a
    // new segment.
    t.sendPointer(target, {.type = PointerEventType::up,
                           .position = {r.left + 220, r.top + 100}});
  }
  bool closed(WidgetTester& t) {
    return !t.exists(find::byKey(ValueKey("estimate-signature-dialog")));
  }

  base::Future<std::optional<SignatureResult>> result_;
};

TEST_F(EstimateSignatureDialogTest, EachModeShowsItsOwnTexts) {
  struct Case {
    EstimateSignatureMode mode;
    const char* title;
    const char* body;
    const char* confirmation;
    const char* submit;
  };
  // The wording is written out again instead of being read from estimateSignatureTexts, so a
  // changed sentence or a mix-up of the two modes fails here.
  const Case cases[] = {
      {EstimateSignatureMode::acceptQuote, "Accept quote",
       "Draw your signature and type your full name to accept this quote.",
       "I agree to the terms of this quote", "Sign & Accept"},
      {EstimateSignatureMode::completeWork, "Sign off completed work",
       "Draw your signature and type your full name to confirm the work was completed to your "
       "satisfaction.",
       "I confirm the work was completed satisfactorily", "Sign & Confirm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    WidgetTester t;
    open(t, c.mode);
    // The last three texts are the same in both modes; the first four come from the case.
    for (const char* text : {c.title, c.body, c.confirmation, c.submit, "Full name", "Cancel",
                             "Sign here"})
      EXPECT_TRUE(t.exists(find::text(text))) << text;
  }
}

TEST_F(EstimateSignatureDialogTest, SubmitNeedsANameAndTheTickButNoDrawing) {
  struct Case {
    const char* name;
    bool tick;
    bool enabled;
  };
  // Only the last row has both a real name and the tick. The row of four spaces proves that the
  // name is trimmed before it is tested, and no row draws anything.
  const Case cases[] = {
      {"", false, false},        {"", true, false},          {"    ", true, false},
      {"Ana Ruiz", false, false}, {"Ana Ruiz", true, true},
  };
  for (const auto& c : cases) {
    // The quotes make the empty and the blank name tell apart in a failure message.
    SCOPED_TRACE(std::string("'") + c.name + "' ticked " + (c.tick ? "yes" : "no"));
    WidgetTester t;
    open(t);
    fill(t, c.name, c.tick);
    EXPECT_EQ(enabled(t, "signature-submit"), c.enabled);
    // A tap on a disabled button closes nothing.
    if (!c.enabled) EXPECT_FALSE(closed(t));
  }
}

TEST_F(EstimateSignatureDialogTest, HandsBackTheTrimmedNameAndTheImageWhenOneWasDrawn) {
  for (bool drawn : {false, true}) {
    SCOPED_TRACE(drawn ? "drawn" : "not drawn");
    WidgetTester t;
    open(t);
    if (drawn) draw(t);
    // The two spaces on either side must be gone from the result, while the one inside the name
    // stays.
    fill(t, "  Ana Ruiz  ", true);
    t.tap(find::byKey(ValueKey("signature-submit")));
    // Nothing is pumped between the tap and this check: with the pad's own rendering, the tap
    // alone carries submit through to the pop.
    ASSERT_TRUE(closed(t));
    ASSERT_TRUE(result_.isReady());
    const auto result = result_.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->signerName, "Ana Ruiz");
    // Signing without a drawing succeeds as well; the image is then absent, not an empty string.
    EXPECT_EQ(result->signatureDataUrl.has_value(), drawn);
    if (drawn) {
      // Checked in two steps, first the data URL and then the picture inside it, so a well formed
      // URL around unusable bytes also fails.
      const auto bytes = decodeSignatureImage(*result->signatureDataUrl);
      ASSERT_TRUE(bytes);
      EXPECT_TRUE(decodeCanvasImage(*bytes));
    }
  }
}

// Signed in a browser: the dialog is a dialog element, the name is typed and the signature drawn
// on the page, and the same result comes back.
TEST(EstimateSignatureDialogInABrowser, AQuoteIsAcceptedWithADrawnSignature) {
  base::FakeClock clock;
  // Declared before the page because the button's handler holds a reference to it; locals are
  // destroyed in reverse order, so it outlives the page.
  base::Future<std::optional<SignatureResult>> result;
  html::TestPage page(
      App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
           .home = Scaffold({.body = Builder({.builder = [&result](BuildContext& c) {
                               BuildContext* context = &c;
                               return Center(TextButton(
                                   {.key = ValueKey("open"),
                                    .onPressed =
                                        [&result, context] {
                                          result = showEstimateSignatureDialog(
                                              *context, EstimateSignatureMode::acceptQuote);
                                        },
                                    .child = Text("Open")}));
                             }})})}),
      {.width = 390, .height = 844});
  page.click(ValueKey("open"));
  // The markup is read right after the click, while the dialog is open, to see that it became a
  // dialog element.
  const std::string opened = page.takeHtml();
  EXPECT_NE(opened.find("<dialog"), std::string::npos);
  EXPECT_NE(opened.find("data-p"), std::string::npos) << "the pad takes strokes";
  page.type(ValueKey("signature-name"), "  Ana Ruiz  ");
  page.click(ValueKey("signature-confirm"));
  // One message carries the whole stroke as a flat list of x and y pairs: (30, 90), (120, 40),
  // (220, 100), the same points that draw() uses. The node number is looked up by key, as it is
  // not fixed.
  page.send({{"t", "strokes"},
             {"n", page.node(ValueKey("signature-pad-area"))},
             {"strokes", {{30, 90, 120, 40, 220, 100}}}});
  // The capture is written only when the variable is set, and before submitting, so that it shows
  // the filled form.
  if (const char* dir = std::getenv("BALTRUNE_HTML_CAPTURE")) html::writeCapture(dir, "signature-dialog", page.session);
  page.click(ValueKey("signature-submit"));
  // The result is looked at only after the page has settled, since submit is asynchronous.
  page.settle();
  ASSERT_TRUE(result.isReady());
  const auto signed_ = result.get();
  ASSERT_TRUE(signed_);
  EXPECT_EQ(signed_->signerName, "Ana Ruiz");
  ASSERT_TRUE(signed_->signatureDataUrl);
  const auto bytes = decodeSignatureImage(*signed_->signatureDataUrl);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(decodeCanvasImage(*bytes));
  // This looks at the session's whole body, so a dialog element left anywhere in it would be
  // found.
  EXPECT_EQ(page.session.bodyHtml().find("<dialog"), std::string::npos) << "the dialog closed";
}

TEST_F(EstimateSignatureDialogTest, CancelAndATapOutsideGiveNoResult) {
  for (bool outside : {false, true}) {
    SCOPED_TRACE(outside ? "outside" : "cancel");
    WidgetTester t;
    open(t);
    // The form is made fit to submit first, so an empty result can only come from the way the
    // dialog was left.
    fill(t, "Ana Ruiz", true);
    if (outside)
      t.tapBarrier();
    else
      t.tap(find::byKey(ValueKey("signature-cancel")));
    EXPECT_TRUE(closed(t));
    // Leaving must complete the future with no value; one left pending would keep the caller
    // waiting for ever.
    ASSERT_TRUE(result_.isReady());
    EXPECT_FALSE(result_.get());
  }
}

TEST_F(EstimateSignatureDialogTest, WhileSavingTheButtonsAreLocked) {
  // The completer holds the rendering open for as long as the test wants, which makes the short
  // saving state observable. It is shared because the renderer is copied on its way into the
  // dialog.
  auto pending = std::make_shared<base::Completer<std::optional<std::string>>>();
  WidgetTester t;
  open(t, EstimateSignatureMode::acceptQuote,
       [pending](SignaturePadState&) { return pending->future(); });
  draw(t);
  fill(t, "Ana Ruiz", true);
  // Submit now stops at its wait: saving_ is set, the label has changed and the dialog is still
  // open.
  t.tap(find::byKey(ValueKey("signature-submit")));
  EXPECT_TRUE(t.exists(find::text("Saving…")));
  EXPECT_FALSE(enabled(t, "signature-submit"));
  EXPECT_FALSE(enabled(t, "signature-cancel"));
  // The dialog passes the renderer's string on as it is and does not look inside, so any text will
  // do here.
  pending->complete(std::optional<std::string>("data:image/png;base64,AAAA"));
  // Lets the waiting submit resume and pop before the checks.
  t.pumpAndSettle();
  EXPECT_TRUE(closed(t));
  ASSERT_TRUE(result_.isReady());
  EXPECT_EQ(result_.get()->signatureDataUrl, "data:image/png;base64,AAAA");
}

// A drawing whose image cannot be made must not be stored as "nothing drawn": the dialog stays
// open, says so, and can be tried again or cancelled.
TEST_F(EstimateSignatureDialogTest, AnImageThatCannotBeMadeKeepsTheDialogOpen) {
  const SignatureRenderer renderers[] = {
      [](SignaturePadState&) {
        // A rendering that ends normally but without an image; it counts as failed only because
        // the pad holds a drawing.
        return base::Future<std::optional<std::string>>::ready(std::nullopt);
      },
      [](SignaturePadState&) {
        // A failed future, which reaches the catch in submit when it is awaited.
        return base::Future<std::optional<std::string>>::failed(
            std::make_exception_ptr(std::runtime_error("no surface")));
      },
  };
  for (const auto& render : renderers) {
    WidgetTester t;
    open(t, EstimateSignatureMode::acceptQuote, render);
    // The stroke is essential: without it the first renderer's missing image would be a valid
    // signature by name alone, and the dialog would close.
    draw(t);
    fill(t, "Ana Ruiz", true);
    t.tap(find::byKey(ValueKey("signature-submit")));
    EXPECT_FALSE(closed(t));
    // The caller hears nothing of the failure; its future stays pending until the user retries or
    // cancels.
    EXPECT_FALSE(result_.isReady());
    EXPECT_TRUE(t.exists(find::text("Could not save the signature.")));
    // The label is back from the saving text, so saving_ was reset and not just the message added.
    EXPECT_TRUE(t.exists(find::text("Sign & Accept")));
    EXPECT_TRUE(enabled(t, "signature-submit"));
    EXPECT_TRUE(enabled(t, "signature-cancel"));
    t.tap(find::byKey(ValueKey("signature-cancel")));
    EXPECT_TRUE(closed(t));
  }
}

// Pictures of the dialog with a signature, both themes, for a developer to look at
// (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST_F(EstimateSignatureDialogTest, PicturesOfTheDialog) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as not set.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    WidgetTester t({.size = {800, 700}});
    open(t, EstimateSignatureMode::acceptQuote, {}, b);
    draw(t);
    fill(t, "Ana Ruiz", true);
    // Settled first, so that no transition is caught halfway in the picture.
    t.pumpAndSettle();
    // Only the writing is checked; the picture is compared with nothing. The light one ends in
    // "estimate-signature-dialog-light.png".
    EXPECT_TRUE(EngineLayout::of(t.binding())
                    ->tree()
                    .writePng(folder + "/estimate-signature-dialog-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
