// Key events as the embedder delivers them, and what handlers answer.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Printable keys use their lower-case character code; the others sit above the Unicode range.
enum class LogicalKey : std::uint32_t {
  none = 0,
  space = ' ',
  digit0 = '0',
  digit1,
  digit2,
  digit3,
  digit4,
  digit5,
  digit6,
  digit7,
  digit8,
  digit9,
  keyA = 'a',
  keyB,
  keyC,
  keyD,
  keyE,
  keyF,
  keyG,
  keyH,
  keyI,
  keyJ,
  keyK,
  keyL,
  keyM,
  keyN,
  keyO,
  keyP,
  keyQ,
  keyR,
  keyS,
  keyT,
  keyU,
  keyV,
  keyW,
  keyX,
  keyY,
  keyZ,
  enter = 0x110000,
  numpadEnter,
  tab,
  escape,
  backspace,
  del,
  arrowUp,
  arrowDown,
  arrowLeft,
  arrowRight,
  home,
  end,
  pageUp,
  pageDown,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  shift,
  control,
  alt,
  meta,
};

enum class KeyEventType { down, repeat, up };
enum class KeyEventResult { handled, ignored };

struct KeyEvent {
  KeyEventType type = KeyEventType::down;
  LogicalKey key = LogicalKey::none;
  std::string character;  // text the key produces, if any
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;

  bool isDownOrRepeat() const { return type != KeyEventType::up; }
  // Enter on the main block or the keypad.
  bool isEnter() const { return key == LogicalKey::enter || key == LogicalKey::numpadEnter; }
};

// A key with the modifiers that must be held (and no others).
struct SingleActivator {
  LogicalKey key = LogicalKey::none;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool includeRepeats = true;
  bool accepts(const KeyEvent& e) const {
    if (e.type == KeyEventType::up) return false;
    if (e.type == KeyEventType::repeat && !includeRepeats) return false;
    return e.key == key && e.control == control && e.shift == shift && e.alt == alt &&
           e.meta == meta;
  }
};

}  // namespace ui
