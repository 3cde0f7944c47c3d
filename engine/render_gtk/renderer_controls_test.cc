// Native controls: buttons, text fields and toggles.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <functional>
#include <optional>
#include <string>

#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, PointerOverAButtonGivesItsHoverState) {
  showCounter();
  GtkWidget* button = only(GTK_TYPE_BUTTON);
  ASSERT_NE(button, nullptr);
  // Looks the element up again on each call, so it reads the props of the latest build. A missing
  // element counts as not hovered.
  auto hovered = [&] {
    auto* e = embedder_->binding().buildOwner().renderById(idOf<ButtonProps>());
    return e && e->propsAs<ButtonProps>()->states.hovered;
  };
  // The order matters: the leave event has to undo the hover state that the enter event set.
  for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_LEAVE_NOTIFY}) {
    GdkEvent* ev = gdk_event_new(type);
    // Freeing the event releases its window, so the event needs a reference of its own. Without it
    // the button's window would lose one it still counts on.
    ev->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(button)));
    ev->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gtk_widget_event(button, ev);
    gdk_event_free(ev);
    settle();
    EXPECT_EQ(hovered(), type == GDK_ENTER_NOTIFY);
  }
}

TEST_F(RendererTest, AnAutofocusFieldHasTheFocusInTheFirstPicture) {
  embedder_->run(Column({.children = {Text("Above"), TextField({.autofocus = true})}}));
  // Nothing more is drawn before GTK paints: the field must be focused already.
  GtkWidget* entry = only(GTK_TYPE_ENTRY);
  ASSERT_NE(entry, nullptr);
  // Asks for the focus widget within its toplevel, which holds even when the window itself is not
  // active on the desktop.
  EXPECT_TRUE(gtk_widget_is_focus(entry));
  // With no frame pending, the focus cannot have been left for a later frame to set.
  EXPECT_FALSE(embedder_->binding().hasScheduledFrame());
}

TEST_F(RendererTest, FieldAndControllerFollowEachOther) {
  Screen& screen = showCounter();
  GtkWidget* entry = only(GTK_TYPE_ENTRY);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "start");

  // Setting the text emits the entry's change signals just as an edit does, so this stands for
  // typing.
  gtk_entry_set_text(GTK_ENTRY(entry), "typed by the user");
  settle();
  EXPECT_EQ(screen.field->text(), "typed by the user");

  // Now the other way round: the controller changes and the entry has to take the text over.
  screen.field->setText("set by the app");
  settle();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "set by the app");
}

TEST_F(RendererTest, AFilterThatRewritesTypedTextKeepsTheCaretWhereTheUserTyped) {
  auto field = TextEditingController::create("Ann ee");
  embedder_->run(
      TextField({.controller = field, .inputFormatters = {formatters::capitalizeWords()}}));
  settle();
  GtkWidget* entry = only(GTK_TYPE_ENTRY);
  ASSERT_NE(entry, nullptr);
  // Position 4 in "Ann ee" lies after the space. Inserting "l" gives "Ann lee", which the filter
  // turns into "Ann Lee", and the caret belongs after the new letter, at 5. Replacing an entry's
  // whole text loses its caret, so it has to be put back.
  gtk_editable_set_position(GTK_EDITABLE(entry), 4);
  // What a typed key becomes once the input method has it.
  g_signal_emit_by_name(entry, "insert-at-cursor", "l");
  settle();
  EXPECT_EQ(field->text(), "Ann Lee");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "Ann Lee");
  // The selection is checked on both sides, since the controller and the entry each keep a caret
  // and the two could drift apart.
  EXPECT_EQ(field->selection(), TextSelection::collapsed(5));
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry)), 5);
}

TEST_F(RendererTest, TogglesShowTheValueTheAppKeeps) {
  Screen& screen = showCounter();
  GtkWidget* box = only(GTK_TYPE_CHECK_BUTTON);
  GtkWidget* toggle = only(GTK_TYPE_SWITCH);
  ASSERT_TRUE(box && toggle);
  // Both lambdas read the native widgets and not the app's value, so a widget that was not updated
  // shows up.
  auto boxOn = [&] { return bool(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box))); };
  auto switchOn = [&] { return bool(gtk_switch_get_active(GTK_SWITCH(toggle))); };
  // The user flips one; the app's value changes and both show it.
  const std::function<void()> flips[] = {
      [&] { gtk_button_clicked(GTK_BUTTON(box)); },
      [&] { gtk_switch_set_active(GTK_SWITCH(toggle), !switchOn()); },
      [&] { gtk_button_clicked(GTK_BUTTON(box)); },
      [&] { gtk_switch_set_active(GTK_SWITCH(toggle), !switchOn()); },
  };
  bool expected = false;
  // The flips alternate between the two widgets, so each starts from a value the other one set.
  // Had the switch missed the first flip, the second would turn it on instead of off and the
  // checks would fail.
  for (const auto& flip : flips) {
    flip();
    settle();
    expected = !expected;
    EXPECT_EQ(screen.checked, expected);
    EXPECT_EQ(boxOn(), expected);
    EXPECT_EQ(switchOn(), expected);
  }
}

// Segments are toggle buttons showing their label, one control; only the chosen one is down,
// also after a click on the one already chosen.
TEST_F(RendererTest, ASegmentedButtonShowsItsSegmentsAndTheChoiceTheAppKeeps) {
  // A small app that owns the choice: the selected segment comes from its state on each build, so
  // a click has no lasting effect unless it passes through onSelectionChanged.
  class Choice : public StatefulWidget {
   public:
    std::shared_ptr<StateBase> createState() const override {
      struct S : State<Choice> {
        std::string chosen = "customer";
        Widget build(BuildContext&) override {
          return SegmentedButton({.segments = {{.value = "shop", .label = "Our shop"},
                                               {.value = "customer", .label = "Customer"},
                                               {.value = "either", .label = "Either"}},
                                  .selected = {chosen},
                                  .onSelectionChanged = [this](std::vector<std::string> v) {
                                    // front() needs at least one value in v, so the callback
                                    // counts on being given a choice and not an empty selection.
                                    setState([&] { chosen = v.front(); });
                                  }});
        }
      };
      return std::make_shared<S>();
    }
  };
  embedder_->run(make<Choice>());
  settle();
  // These pointers are used again after every click, which works because a rebuild updates the
  // segments' widgets in place.
  auto buttons = widgetsOfType(host_, GTK_TYPE_TOGGLE_BUTTON);
  ASSERT_EQ(buttons.size(), 3u);
  for (const char* label : {"Our shop", "Customer", "Either"})
    EXPECT_NE(labelWithText(host_, label), nullptr) << label;
  // Writes the pressed states as one digit per segment, so "010" means that just the middle one is
  // down.
  auto down = [&] {
    std::string out;
    for (GtkWidget* b : buttons)
      out += gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)) ? "1" : "0";
    return out;
  };
  EXPECT_EQ(down(), "010");
  // Segment 0 is clicked twice on purpose. A GTK toggle button releases itself on the second
  // click, which would give "000", so the renderer has to press it again to keep "100".
  for (auto [click, after] : {std::pair{0, "100"}, std::pair{0, "100"}, std::pair{2, "001"}}) {
    gtk_button_clicked(GTK_BUTTON(buttons[click]));
    settle();
    EXPECT_EQ(down(), after) << "after a click on segment " << click;
  }
}

// A button with the app's colours shows them as given, not the desktop theme's over them.
TEST_F(RendererTest, FilledButtonsDrawTheirOwnColours) {
  const Color background(0xff1565c0), foreground(0xffffffff);
  // Both callbacks ignore the widget states, so the expected colours are the same whatever state
  // the button is in.
  ButtonStyle style{.backgroundColor = [=](const WidgetStates&) { return background; },
                    .foregroundColor = [=](const WidgetStates&) { return foreground; }};
  // Light and dark themes are crossed with both button kinds, four pictures in all, because the
  // desktop theme's own button colours may change with the brightness.
  for (const ThemeData& theme : {ThemeData::light(), ThemeData::dark()}) {
    for (bool filled : {true, false}) {
      SCOPED_TRACE(std::string(theme.brightness == Brightness::dark ? "dark " : "light ") +
                   (filled ? "filled" : "elevated"));
      ButtonArgs args{.onPressed = [] {}, .style = style, .child = Text("Save")};
      embedder_->run(Theme(
          {.data = theme,
           .child = Scaffold(
               {.body = Align({.alignment = Alignments::topLeft,
                               .child = filled ? FilledButton(args) : ElevatedButton(args)})})}));
      settleLayout();
      GtkWidget* button = only(GTK_TYPE_BUTTON);
      ASSERT_NE(button, nullptr);
      Picture pic = pictureOf(window_, button);
      // Three pixels below the top edge, halfway across, lies inside the border and above the
      // label, so the bare background shows. The mask drops alpha: 0xff1565c0 is compared as
      // 0x1565c0.
      EXPECT_EQ(pic.at(pic.width / 2, 3), background.argb & 0xffffff);
      // The label's strokes reach the given foreground somewhere.
      GtkWidget* label = labelWithText(button, "Save");
      ASSERT_NE(label, nullptr);
      // Antialiasing blends the edges of the strokes, so one pixel of exactly the foreground
      // colour is enough and no fixed position is assumed.
      Picture text = pictureOf(window_, label);
      EXPECT_NE(std::find(text.pixels.begin(), text.pixels.end(), foreground.argb & 0xffffff),
                text.pixels.end());
    }
  }
}

TEST_F(RendererTest, ATonalIconButtonIsFilledWithTheSecondaryContainerColour) {
  ThemeData theme = ThemeData::light();
  // Gives the colour role a known value, so the pixel read below can be traced back to this entry
  // of the scheme.
  theme.colorScheme.secondaryContainer = Color(0xffe0e7ff);
  embedder_->run(Theme(
      {.data = theme,
       .child = Scaffold(
           {.body = Align(
                {.alignment = Alignments::topLeft,
                 .child = IconButton::filledTonal(
                     {.onPressed = [] {}, .tooltip = "Add tool", .child = Icon(Icons::add)})})})}));
  settleLayout();
  GtkWidget* button = only(GTK_TYPE_BUTTON);
  ASSERT_NE(button, nullptr);
  Picture pic = pictureOf(window_, button);
  // Sampled 14 pixels above the centre to miss the icon drawn in the middle while staying on the
  // button's fill.
  EXPECT_EQ(pic.at(pic.width / 2, pic.height / 2 - 14), 0xe0e7ffu);
  // GTK returns a new string here, which the caller has to free.
  gchar* tip = gtk_widget_get_tooltip_text(button);
  EXPECT_STREQ(tip, "Add tool");
  g_free(tip);
}

}  // namespace
}  // namespace ui::render_gtk

namespace ui::render_gtk {
namespace {

// Visible counts the ancestors too, and mapped means the widget is really put on screen. A null
// widget gives false, so a label that was not found counts as not shown.
bool shown(GtkWidget* w) { return w && gtk_widget_is_visible(w) && gtk_widget_get_mapped(w); }

TEST_F(RendererTest, AFieldShowsItsLabelAboveAHintAndItsIconsAndHelperBeside) {
  int toggles = 0;
  // The first field has both a label and a hint, the second just a label; this decides which of
  // the two texts becomes the native placeholder.
  embedder_->run(Column({.children = {
                             TextField({.decoration = {.labelText = "What is working well?",
                                                       .hintText = "Features you rely on",
                                                       .helperText = "Optional",
                                                       .prefixIcon = Icon(Icons::search),
                                                       .suffixIcon = IconButton({
                                                           .onPressed = [&] { ++toggles; },
                                                           .child = Icon(Icons::visibility),
                                                       })}}),
                             TextField({.decoration = {.labelText = "Email"}}),
                         }}));
  settle();
  auto entries = widgetsOfType(host_, GTK_TYPE_ENTRY);
  ASSERT_EQ(entries.size(), 2u);
  // With a hint present the hint takes the placeholder, and the label needs a widget of its own.
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entries[0])), "Features you rely on");
  EXPECT_TRUE(shown(labelWithText(host_, "What is working well?")));
  EXPECT_TRUE(shown(labelWithText(host_, "Optional")));
  // Without a hint the label is the placeholder and is not drawn twice, until there is text.
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entries[1])), "Email");
  // Holds both when the label widget is hidden and when there is none.
  EXPECT_FALSE(shown(labelWithText(host_, "Email")));
  // Text in the entry hides its placeholder, so from here on the label has to appear by itself or
  // the field would lose its name.
  gtk_entry_set_text(GTK_ENTRY(entries[1]), "ann@shop.com");
  settle();
  EXPECT_TRUE(shown(labelWithText(host_, "Email")));
  // The icons sit at the field's ends, and the suffix button works.
  auto buttons = widgetsOfType(gtk_widget_get_parent(entries[0]), GTK_TYPE_BUTTON);
  ASSERT_EQ(buttons.size(), 1u);
  // Clicking the native button checks the whole way back to the app's callback, not just that the
  // icon is there.
  gtk_button_clicked(GTK_BUTTON(buttons[0]));
  settle();
  EXPECT_EQ(toggles, 1);
}

TEST_F(RendererTest, ADropdownShowsItsLabelAboveItsFrame) {
  embedder_->run(Column({.children = {
                             DropdownButton<int>({.value = 1,
                                                  .items = {{1, Text("Warehouse")}},
                                                  .onChanged = [](std::optional<int>) {},
                                                  .decoration = {.labelText = "From"}}),
                             DropdownButton<int>({.value = 1,
                                                  .items = {{1, Text("Cart")}},
                                                  .onChanged = [](std::optional<int>) {}}),
                         }}));
  settle();
  GtkWidget* label = labelWithText(host_, "From");
  GtkWidget* value = labelWithText(host_, "Warehouse");
  ASSERT_NE(label, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(shown(label));
  GtkAllocation l, v;
  gtk_widget_get_allocation(label, &l);
  gtk_widget_get_allocation(value, &v);
  int lx = 0, ly = 0, vx = 0, vy = 0;
  // An allocation's x and y are relative to the widget's window, so both top left corners are
  // mapped to host_ before they are compared.
  gtk_widget_translate_coordinates(label, host_, 0, 0, &lx, &ly);
  gtk_widget_translate_coordinates(value, host_, 0, 0, &vx, &vy);
  // The label's bottom edge may touch the value's top but not pass it: a label at 0 that is 17
  // high needs the value at 17 or lower down.
  EXPECT_LE(ly + l.height, vy) << "the label stands above the framed value";
  EXPECT_TRUE(shown(labelWithText(host_, "Cart"))) << "a drop-down without a label still shows its value";
}

}  // namespace
}  // namespace ui::render_gtk

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, ASliderShowsItsLabelElseItsNumber) {
  embedder_->run(Column({.children = {
                             Slider({.value = 4, .min = 1, .max = 5, .divisions = 4, .label = "4",
                                     .onChanged = [](double) {}}),
                             Slider({.value = 0.25, .onChanged = [](double) {}}),
                         }}));
  settle();
  auto scales = widgetsOfType(host_, GTK_TYPE_SCALE);
  ASSERT_EQ(scales.size(), 2u);
  // Emits the signal GtkScale uses to ask for the text beside its handle, so the text can be read
  // without drawing. The string that comes back belongs to the caller.
  auto shownText = [](GtkWidget* scale, double value) {
    gchar* text = nullptr;
    g_signal_emit_by_name(scale, "format-value", value, &text);
    // The text stays null when no handler answers; that becomes an empty string, which matches
    // neither expected value.
    std::string out = text ? text : "";
    g_free(text);
    return out;
  };
  EXPECT_EQ(shownText(scales[0], 4), "4");
  EXPECT_EQ(shownText(scales[1], 0.25), "0.25");
}

}  // namespace
}  // namespace ui::render_gtk

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, AFieldOfSeveralLinesIsATextViewWithItsPlaceholder) {
  auto controller = TextEditingController::create("");
  embedder_->run(TextField({.controller = controller,
                            .decoration = {.hintText = "Features you rely on"},
                            .maxLines = 4}));
  settle();
  // Rules out a single-line entry beside the text view, so exactly one kind of native field stands
  // for the primitive.
  EXPECT_TRUE(widgetsOfType(host_, GTK_TYPE_ENTRY).empty());
  GtkWidget* view = only(GTK_TYPE_TEXT_VIEW);
  ASSERT_NE(view, nullptr);
  // GtkTextView in GTK 3 has no placeholder of its own, so the hint is a separate label that must
  // be shown and hidden as the text changes.
  GtkWidget* placeholder = labelWithText(host_, "Features you rely on");
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(placeholder));

  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  // Writes into the native buffer as typing would; -1 means the text runs to its terminator. The
  // newline has to reach the controller unchanged.
  gtk_text_buffer_set_text(buffer, "line one\nline two", -1);
  settle();
  EXPECT_EQ(controller->text(), "line one\nline two");
  EXPECT_FALSE(gtk_widget_get_visible(placeholder));

  // Clearing from the app's side must empty the buffer and also bring the placeholder back,
  // although the user typed nothing.
  controller->setText("");
  settle();
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // g_autofree releases the returned copy at the end of the scope.
  g_autofree gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(gtk_widget_get_visible(placeholder));
}

}  // namespace
}  // namespace ui::render_gtk

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, AFieldWithMinLinesGrowsWithItsTextUpToItsMaximum) {
  auto controller = TextEditingController::create("one");
  embedder_->run(TextField({.controller = controller, .maxLines = 4, .minLines = 2}));
  settle();
  GtkWidget* view = only(GTK_TYPE_TEXT_VIEW);
  ASSERT_NE(view, nullptr);
  // The limits on the number of lines show in the height of the scrolled window around the view,
  // so that is the widget to measure.
  GtkWidget* scroller = gtk_widget_get_ancestor(view, GTK_TYPE_SCROLLED_WINDOW);
  ASSERT_NE(scroller, nullptr);
  // Sets the text through the controller and returns the natural height the scrolled window asks
  // for. The allocated height would also depend on the room its parent has to give.
  auto height = [&](const char* text) {
    controller->setText(text);
    settleLayout();
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(scroller, &minimum, &natural);
    return natural;
  };
  // The initialisers run from left to right, so the field grows step by step from one line to six
  // and each height is taken after its own text is laid out.
  int one = height("one"), two = height("one\ntwo"), three = height("1\n2\n3"),
      four = height("1\n2\n3\n4"), six = height("1\n2\n3\n4\n5\n6");
  // One line and two lines ask for the same height because minLines is 2. Three and four lines
  // each add to it, and six ask for no more than four because maxLines is 4.
  EXPECT_EQ(one, two) << "never below two lines";
  EXPECT_GT(three, two);
  EXPECT_GT(four, three);
  EXPECT_EQ(six, four) << "past four lines it scrolls";
}

TEST_F(RendererTest, AReadOnlyFieldRunsItsTapInsteadOfPlacingTheCaret) {
  int taps = 0;
  embedder_->run(TextField({.controller = TextEditingController::create("2026-12-16"),
                            .readOnly = true,
                            .onTap = [&] { ++taps; }}));
  settle();
  GtkWidget* entry = only(GTK_TYPE_ENTRY);
  ASSERT_NE(entry, nullptr);
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.button = 1;
  // The event gives up a reference to its window when it is freed, so it is handed one of its own.
  press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(entry)));
  // A handler that returns TRUE ends the emission, so this tells whether the press was kept from
  // the entry's own handling, which would place the caret.
  gboolean handled = FALSE;
  g_signal_emit_by_name(entry, "button-press-event", press, &handled);
  gdk_event_free(press);
  settle();
  // Exactly one: the tap must not be reported a second time by another route.
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(handled) << "the entry itself does not see the press";
}

}  // namespace
}  // namespace ui::render_gtk
