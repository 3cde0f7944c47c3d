// The painted window under the test X server: text typed through the input method (a pre-edit
// shown at the caret, then committed; compose sequences; the text around the caret), editing keys
// handled by the engine, and the pointer placing the caret, selecting and pasting.
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/text_editing.h"
#include "engine/layout/frame_layout.h"
#include "engine/render_gtk/embedder.h"
#include "engine/layout/text_pango.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/render_gtk/testing/painted_window.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/slippy_map.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

// Gives each test a fresh 400 by 300 painted window and short names for its input calls. Most
// tests mount a tree, settle so that it is laid out, send events, settle again where the result
// needs a frame, and then look at the controller or at the field's props.
class PaintedHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simple input method is on every desktop: Ctrl+Shift+U starts a code point in hex.
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    // The input method is chosen above before the window exists, so the context made with the
    // window can pick it up. A failure here ends SetUp with w_ still empty, which TearDown's reset
    // accepts.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    w_.emplace(400, 300);
    settle();
  }
  void TearDown() override { w_.reset(); }
  void settle() { w_->settle(); }
  void press(guint keyval, GdkModifierType state = GdkModifierType(0)) { w_->press(keyval, state); }
  void send(GdkEventType type, guint keyval, GdkModifierType state) { w_->key(type, keyval, state); }
  void button(GdkEventType type, guint number, Offset at, guint state = 0) {
    w_->button(type, number, at, state);
  }
  void click(guint number, Offset at, guint state = 0) { w_->click(number, at, state); }
  void motion(Offset at, guint state) { w_->motion(at, state); }
  // One wheel notch at a point of the window.
  void wheel(GdkScrollDirection direction, Offset at, guint state = 0) {
    GtkWidget* surface = w_->surface();
    ASSERT_NE(surface, nullptr);
    GdkEvent* ev = gdk_event_new(GDK_SCROLL);
    // gdk_event_free drops the event's reference to its window, so the event must hold one of its
    // own.
    ev->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(surface)));
    ev->scroll.direction = direction;
    ev->scroll.x = at.dx;
    ev->scroll.y = at.dy;
    ev->scroll.time = GDK_CURRENT_TIME;
    ev->scroll.state = state;
    // An event from gdk_event_new names no device, so the seat's pointer is set as the one that
    // turned the wheel.
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    w_->handOver(ev);
    gdk_event_free(ev);
  }
  // Clicks far enough apart in time are not a double click.
  void pause() {
    w_->pauseClicks();
    g_usleep(400000);
  }
  // Walks the whole tree and keeps the last editable text it meets. It throws when there is none,
  // since gtest's fatal assertions cannot be used in a function that returns a value.
  Element& fieldElement() {
    Element* found = nullptr;
    visitTree(*w_->embedder().binding().rootElement(), [&](Element& e) {
      if (auto* r = dynamic_cast<RenderElement*>(&e); r && r->propsAs<EditableTextProps>())
        found = &e;
    });
    if (!found) throw std::logic_error("no text field");
    return *found;
  }
  // Where the focused field's caret is at offset, in the surface.
  Offset pointAt(TextEditingController& text, int offset) {
    // Moves the caret to offset, lets a frame place it, reads its rectangle and puts the old
    // selection back, so the caller's selection survives. The field must have the focus, or there
    // is no caret to measure and this throws. A caret at left 40, top 10 and height 20 gives the
    // point (40.25, 20).
    const TextSelection kept = text.selection();
    text.setSelection(TextSelection::collapsed(offset));
    settle();
    auto caret = EngineLayout::of(w_->embedder().binding())->caretRectOf(fieldElement());
    text.setSelection(kept);
    settle();
    if (!caret) throw std::logic_error("the field shows no caret");
    return {caret->left + 0.25, caret->top + caret->height / 2};
  }
  // Shows one focused text field with text.
  void showField(const std::shared_ptr<TextEditingController>& text, bool obscure = false,
                 TextInputType type = TextInputType::text,
                 TextCapitalization caps = TextCapitalization::none) {
    // The first settle mounts the field with its focus node, and only then is the focus asked for;
    // the second lets the focus change take effect, so callers can type or measure at once.
    auto focus = FocusNode::create();
    w_->embedder().run(App(
        {.home = Scaffold({.body = Align({.alignment = Alignments::topLeft,
                                          .child = SizedBox({.width = 300,
                                                             .child = TextField(
                                                                 {.controller = text,
                                                                  .focusNode = focus,
                                                                  .obscureText = obscure,
                                                                  .keyboardType = type,
                                                                  .textCapitalization =
                                                                      caps})})})})}));
    settle();
    focus->requestFocus();
    settle();
    // The fixture shares ownership of the node after this call returns; the next showField
    // replaces it.
    focus_ = focus;
  }
  // Gives null when the tree has no editable text, where fieldElement throws. The pointer leads
  // into the live tree, so the tests ask again after each change and do not keep it across a
  // settle.
  const EditableTextProps* field() {
    const EditableTextProps* found = nullptr;
    visitTree(*w_->embedder().binding().rootElement(), [&](Element& e) {
      if (auto* r = dynamic_cast<RenderElement*>(&e))
        if (auto* p = r->propsAs<EditableTextProps>()) found = p;
    });
    return found;
  }

  // Optional because the window can only be built once GTK is initialized in SetUp, and must be
  // torn down in TearDown.
  std::optional<ui::testing::PaintedWindow> w_;
  std::shared_ptr<FocusNode> focus_;
};

TEST_F(PaintedHostTest, TypingGoesThroughTheInputMethodWithItsPreEditAtTheCaret) {
  ASSERT_NE(w_->embedder().inputMethod(), nullptr);
  auto text = TextEditingController::create();
  auto focus = FocusNode::create();
  w_->embedder().run(App({.home = Scaffold({.body = TextField({.controller = text, .focusNode = focus})})}));
  settle();
  focus->requestFocus();
  settle();

  for (guint k : {GDK_KEY_c, GDK_KEY_a, GDK_KEY_f}) press(k);
  EXPECT_EQ(text->text(), "caf");

  // Ctrl+Shift+U, then the code point: the input method shows what is being composed.
  const auto held = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  // A key event's state holds the modifiers that were down before it: none for Control itself,
  // Control for Shift, and both for the U that follows.
  send(GDK_KEY_PRESS, GDK_KEY_Control_L, GdkModifierType(0));
  send(GDK_KEY_PRESS, GDK_KEY_Shift_L, GDK_CONTROL_MASK);
  press(GDK_KEY_U, held);
  send(GDK_KEY_RELEASE, GDK_KEY_Shift_L, held);
  send(GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
  // The modifiers are up again by now, yet the sequence stays open, so plain e and 9 are taken as
  // hex digits and not typed into the field.
  press(GDK_KEY_e);
  press(GDK_KEY_9);
  ASSERT_NE(field(), nullptr);
  // The pre-edit is the u that marks a code point followed by the digits so far.
  EXPECT_EQ(field()->composing, "ue9");
  EXPECT_EQ(text->text(), "caf") << "nothing is in the text before the commit";

  // Space ends the sequence: hex e9 is U+00E9, so é is committed after "caf" and the pre-edit
  // empties.
  press(GDK_KEY_space);
  EXPECT_EQ(text->text(), "café");
  EXPECT_EQ(field()->composing, "");

  // Keys the input method leaves alone edit the text in the engine.
  press(GDK_KEY_Left);
  // Left took the caret from 4 to 3, before the é, so this removes the f between 2 and 3 and
  // leaves the caret at 2.
  press(GDK_KEY_BackSpace);
  EXPECT_EQ(text->text(), "caé");
  EXPECT_EQ(text->selection(), TextSelection::collapsed(2));
}

// Candidate windows open by the caret: the input method is told where it is as it moves.
TEST_F(PaintedHostTest, TheInputMethodIsToldWhereTheCaretIs) {
  auto text = TextEditingController::create();
  showField(text);
  // Reads the rectangle last reported to the input method. A missing one fails the test but yields
  // an empty rectangle, so the comparisons below still run.
  auto caret = [&] {
    auto at = w_->embedder().inputMethodCaret();
    EXPECT_TRUE(at);
    return at.value_or(GdkRectangle{});
  };
  const Rect frame = *laidOutRect(fieldElement());
  const GdkRectangle empty = caret();
  EXPECT_GT(empty.height, 10) << "a text line high";
  EXPECT_LT(empty.height, frame.height);
  EXPECT_GE(empty.y, frame.top);
  EXPECT_LE(empty.y + empty.height, frame.top + frame.height);
  EXPECT_NEAR(empty.x, frame.left + 16, 2) << "at the start of the empty field";

  for (guint k : {GDK_KEY_W, GDK_KEY_i, GDK_KEY_d, GDK_KEY_e}) press(k);
  const GdkRectangle typed = caret();
  EXPECT_GT(typed.x, empty.x + 20) << "after the typed word";
  EXPECT_EQ(typed.y, empty.y);
  press(GDK_KEY_Home);
  // Home brings the caret back to offset 0, so the position must match the empty field's exactly,
  // with no tolerance.
  EXPECT_EQ(caret().x, empty.x) << "it follows the caret's moves too";
}

TEST_F(PaintedHostTest, DeadKeysAndComposeSequencesTypeTheirCharacter) {
  auto text = TextEditingController::create();
  showField(text);
  struct Case {
    std::vector<guint> keys;
    const char* typed;
  };
  const Case cases[] = {
      {{GDK_KEY_dead_acute, GDK_KEY_e}, "é"},
      {{GDK_KEY_dead_tilde, GDK_KEY_n}, "ñ"},
      {{GDK_KEY_dead_diaeresis, GDK_KEY_U}, "Ü"},
      {{GDK_KEY_Multi_key, GDK_KEY_o, GDK_KEY_c}, "©"},
      {{GDK_KEY_Multi_key, GDK_KEY_less, GDK_KEY_less}, "«"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty field, so the text compared below is the work of this
    // sequence alone.
    text->clear();
    settle();
    // Presses all keys but the last. For Multi_key, o, c the first two must leave the text empty,
    // and c then completes the ©. Writing i + 1 on the left avoids subtracting from an unsigned
    // size.
    for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) press(c.keys[i]);
    EXPECT_EQ(text->text(), "") << c.typed << ": nothing before the sequence ends";
    press(c.keys.back());
    EXPECT_EQ(text->text(), c.typed);
    EXPECT_EQ(field()->composing, "") << c.typed;
  }
}

// The input method reads the text before the caret (to rework what was typed) and deletes
// around it, but never sees a password.
TEST_F(PaintedHostTest, TheInputMethodReadsAndDeletesTheTextAroundTheCaret) {
  auto text = TextEditingController::create("naïve café");
  showField(text);
  text->setSelection(TextSelection::collapsed(3));
  settle();
  GtkIMContext* im = w_->embedder().inputMethod();
  gchar* around = nullptr;
  gint caret = -1;
  // This call asks the embedder through the context's retrieve-surrounding signal, the same one
  // that is emitted directly for the password below. The returned string belongs to the caller,
  // hence the g_free.
  ASSERT_TRUE(gtk_im_context_get_surrounding(im, &around, &caret));
  EXPECT_STREQ(around, "naïve café");
  EXPECT_EQ(caret, 4) << "a byte index: ï takes two";
  g_free(around);
  gboolean handled = FALSE;
  // Offset and length count characters from the caret, unlike the byte index above. From caret 3,
  // -2 and 2 cover characters 1 and 2, the "aï", which leaves "nve café" with the caret at 1.
  g_signal_emit_by_name(im, "delete-surrounding", -2, 2, &handled);
  EXPECT_TRUE(handled);
  settle();
  EXPECT_EQ(text->text(), "nve café");
  EXPECT_EQ(text->selection(), TextSelection::collapsed(1));

  auto secret = TextEditingController::create("hunter2");
  showField(secret, /*obscure=*/true);
  // Starts as TRUE so that the FALSE expected below has to come from the emission.
  handled = TRUE;
  g_signal_emit_by_name(im, "retrieve-surrounding", &handled);
  EXPECT_FALSE(handled);
  GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
  g_object_get(im, "input-purpose", &purpose, nullptr);
  EXPECT_EQ(purpose, GTK_INPUT_PURPOSE_PASSWORD);
}

TEST_F(PaintedHostTest, TheInputMethodIsToldWhatTheFieldHoldsAndHowToCapitalize) {
  // Fetched once and used for all cases: the embedder is expected to keep one context and update
  // its properties as fields come and go.
  GtkIMContext* im = w_->embedder().inputMethod();
  struct Case {
    TextInputType type;
    TextCapitalization caps;
    bool obscure;
    GtkInputPurpose purpose;
    GtkInputHints hints;
  };
  const Case cases[] = {
      {TextInputType::text, TextCapitalization::none, false, GTK_INPUT_PURPOSE_FREE_FORM,
       GTK_INPUT_HINT_NONE},
      {TextInputType::decimal, TextCapitalization::none, false, GTK_INPUT_PURPOSE_NUMBER,
       GTK_INPUT_HINT_NONE},
      {TextInputType::number, TextCapitalization::none, false, GTK_INPUT_PURPOSE_DIGITS,
       GTK_INPUT_HINT_NONE},
      {TextInputType::phone, TextCapitalization::none, false, GTK_INPUT_PURPOSE_PHONE,
       GTK_INPUT_HINT_NONE},
      {TextInputType::email, TextCapitalization::none, false, GTK_INPUT_PURPOSE_EMAIL,
       GTK_INPUT_HINT_NONE},
      {TextInputType::url, TextCapitalization::none, false, GTK_INPUT_PURPOSE_URL,
       GTK_INPUT_HINT_NONE},
      {TextInputType::text, TextCapitalization::words, false, GTK_INPUT_PURPOSE_FREE_FORM,
       GTK_INPUT_HINT_UPPERCASE_WORDS},
      {TextInputType::text, TextCapitalization::sentences, false, GTK_INPUT_PURPOSE_FREE_FORM,
       GTK_INPUT_HINT_UPPERCASE_SENTENCES},
      {TextInputType::text, TextCapitalization::characters, false, GTK_INPUT_PURPOSE_FREE_FORM,
       GTK_INPUT_HINT_UPPERCASE_CHARS},
      // A password stays a password whatever else the field asks for.
      {TextInputType::email, TextCapitalization::words, true, GTK_INPUT_PURPOSE_PASSWORD,
       GTK_INPUT_HINT_NONE},
  };
  for (const auto& c : cases) {
    // Mounts and focuses a new field for the case, since purpose and hints are read for the field
    // that has the focus.
    showField(TextEditingController::create("x"), c.obscure, c.type, c.caps);
    GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
    GtkInputHints hints = GTK_INPUT_HINT_NONE;
    g_object_get(im, "input-purpose", &purpose, "input-hints", &hints, nullptr);
    EXPECT_EQ(purpose, c.purpose) << int(c.type) << " " << int(c.caps);
    EXPECT_EQ(hints, c.hints) << int(c.type) << " " << int(c.caps);
  }
}

TEST_F(PaintedHostTest, ThePointerPlacesTheCaretSelectsAndPastesThePrimarySelection) {
  auto text = TextEditingController::create("Ann María López");
  showField(text);
  // All points are measured before the first click, because pointAt moves the selection and draws
  // frames while it works. They stay valid later as long as the field shows this same text.
  const Offset at2 = pointAt(*text, 2), at4 = pointAt(*text, 4), at6 = pointAt(*text, 6),
               at9 = pointAt(*text, 9), at12 = pointAt(*text, 12);

  motion(at6, 0);
  EXPECT_EQ(w_->embedder().surfaceCursor(), "text") << "the I-beam over the field";
  click(1, at6);
  EXPECT_EQ(text->selection(), TextSelection::collapsed(6));
  pause();

  // Dragging selects; what is selected becomes the display's primary selection.
  GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
  button(GDK_BUTTON_PRESS, 1, at9);
  motion(at2, GDK_BUTTON1_MASK);
  button(GDK_BUTTON_RELEASE, 1, at2, GDK_BUTTON1_MASK);
  // The selection keeps its direction: the base stays at 9, where the button went down, and the
  // extent is 2, where it was let go. Characters 2 up to 9 are "n María".
  EXPECT_EQ(text->selection(), (TextSelection{9, 2}));
  g_autofree gchar* selected = gtk_clipboard_wait_for_text(primary);
  // Other tests share the display: one may have selected something since, which takes it over.
  if (gdk_selection_owner_get(GDK_SELECTION_PRIMARY)) EXPECT_STREQ(selected, "n María");
  pause();

  // Only the extent moves, from 2 to 12; the base stays at 9, so the selection now runs the other
  // way.
  click(1, at12, GDK_SHIFT_MASK);
  EXPECT_EQ(text->selection(), (TextSelection{9, 12})) << "Shift extends it";
  pause();

  // The pause before makes this the first click of a new series. Offset 6 lies inside "María",
  // which spans 4 to 9, and the third click widens the selection to all 15 characters.
  click(1, at6);
  click(1, at6);
  EXPECT_EQ(text->selection(), (TextSelection{4, 9})) << "a double click takes the word";
  click(1, at6);
  EXPECT_EQ(text->selection(), (TextSelection{0, 15})) << "a triple click the line";
  pause();

  // A middle click pastes what another program selected, where it lands. Tried again only when
  // another test on the display took the selection in between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Restoring the text on each attempt keeps a paste from an earlier one from adding up, and
    // makes the point measured for offset 4 right again.
    text->setText("Ann María López");
    gtk_clipboard_set_text(primary, "Dr. ", -1);
    settle();
    click(2, at4);
    // The selection's text arrives through the main loop some time after the click, so this waits
    // up to 20 settles for the text to change.
    for (int i = 0; i < 20 && text->text() == "Ann María López"; ++i) settle();
    // GDK gives an owner window only while this process holds the selection, so a non-null owner
    // means that the pasted text was the one set above.
    if (gdk_selection_owner_get(GDK_SELECTION_PRIMARY)) break;
    pause();
  }
  EXPECT_EQ(text->text(), "Ann Dr. María López");
}

TEST_F(PaintedHostTest, TheWheelScrollsTheViewUnderThePointerOverBlankSpaceToo) {
  auto controller = std::make_shared<ScrollController>();
  // The padding alone makes 60 rows of 16 pixels, 960 in all, so the content is taller than the
  // 300 pixel window and there is room to scroll.
  std::vector<Widget> rows;
  for (int i = 0; i < 60; ++i)
    rows.push_back(Padding({.padding = EdgeInsets::all(8), .child = Text("Row " + std::to_string(i))}));
  w_->embedder().run(App({.home = Scaffold({.body = SingleChildScrollView(
                                            {.controller = controller,
                                             .child = Column({.children = std::move(rows)})})})}));
  settle();
  // Two notches down, at the right edge of the window where no row has text.
  for (int notch = 0; notch < 2; ++notch) {
    wheel(GDK_SCROLL_DOWN, {390, 150});
    // Checked before settle, which would draw the scheduled frame and leave nothing to see.
    EXPECT_TRUE(w_->embedder().binding().hasScheduledFrame()) << "the moved view is drawn again";
    settle();
  }
  EXPECT_GT(controller->offset(), 0);
}

TEST_F(PaintedHostTest, ShiftTurnsTheWheelToTheSidewaysRowInsideAVerticalView) {
  auto down = std::make_shared<ScrollController>(), across = std::make_shared<ScrollController>();
  // Twelve columns of 120 by 900 make a content of 1440 by 900 in a 400 by 300 window, so both
  // views can move and the test shows which one the wheel chose.
  std::vector<Widget> columns;
  for (int i = 0; i < 12; ++i)
    columns.push_back(SizedBox({.width = 120, .height = 900, .child = Text("Column " + std::to_string(i))}));
  w_->embedder().run(App({.home = SingleChildScrollView(
                              {.controller = down,
                               .child = SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                                               .controller = across,
                                                               .child = Row({.children = std::move(
                                                                                 columns)})})})}));
  settle();
  wheel(GDK_SCROLL_DOWN, {100, 100}, GDK_SHIFT_MASK);
  settle();
  EXPECT_GT(across->offset(), 0) << "Shift: sideways";
  EXPECT_EQ(down->offset(), 0);
  // Kept to show that the plain notch below leaves the sideways view exactly where it was.
  const double sideways = across->offset();
  wheel(GDK_SCROLL_DOWN, {100, 100});
  settle();
  EXPECT_GT(down->offset(), 0) << "no Shift: down";
  EXPECT_EQ(across->offset(), sideways);
}

TEST_F(PaintedHostTest, AWheelNoViewTakesReachesTheListenersUnderThePointer) {
  auto camera = MapController::create({{0, 0}, 3});
  w_->embedder().run(App({.home = SlippyMap({.controller = camera})}));
  settle();
  wheel(GDK_SCROLL_UP, {100, 80});
  settle();
  EXPECT_DOUBLE_EQ(camera->camera().zoom, 3.5);  // one notch in, about the pointer
  // The pointer at (100, 80) is away from the window's middle at (200, 150), so keeping the place
  // under it fixed while zooming has to shift the centre.
  EXPECT_NE(camera->camera().center, (LatLng{0, 0}));
}

TEST(OffscreenCaptureTest, SavesTheDrawnWindow) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  g_autofree gchar* dir = g_dir_make_tmp("capture-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/shot.png";
  // Two plain halves, red and blue, side by side: a blank or half drawn window would show fewer
  // than the two colours asked for below.
  auto shot = ui::testing::capture(
      Row({.children = {Expanded({.child = Container({.color = Color(0xffcc0000)})}),
                        Expanded({.child = Container({.color = Color(0xff0000cc)})})}}),
      path, {200, 100});
  EXPECT_EQ(shot.width, 200);
  EXPECT_EQ(shot.height, 100);
  EXPECT_GE(shot.colours, 2u);
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  // g_rmdir removes only an empty directory, so the picture has to go first.
  g_remove(path.c_str());
  g_rmdir(dir);
}

TEST(PangoTextMeasurerTest, WidthsFollowTheGlyphsAndTheStyle) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  PangoTextMeasurer m;
  TextStyle regular{.fontSize = 20};
  TextStyle bold{.fontSize = 20, .fontWeight = 700};
  TextStyle spaced{.fontSize = 20, .letterSpacing = 4};
  TextStyle larger{.fontSize = 40};
  struct Case {
    const char* narrowText;
    TextStyle narrowStyle;
    const char* wideText;
    TextStyle wideStyle;
  };
  // Each pair differs in one respect only, glyphs, weight, letter spacing or size, so a failure
  // names what the measurer ignored.
  const Case cases[] = {
      {"iiiiii", regular, "WWWWWW", regular},  // same length, different glyphs
      {"Total", regular, "Total", bold},
      {"Total", regular, "Total", spaced},
      {"Total", regular, "Total", larger},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.narrowText) + " / " + c.wideText);
    EXPECT_LT(m.lineWidth(c.narrowText, c.narrowStyle), m.lineWidth(c.wideText, c.wideStyle));
  }
  // Empty text has no glyphs to measure, and its width must be exactly zero.
  EXPECT_EQ(m.lineWidth("", regular), 0);
}

}  // namespace
}  // namespace ui::render_gtk
