# Sourced by scripts/test: an X server on a free display, and a private session bus with an
# unlocked keyring (Secret Service) in a throw-away folder, for the gui tests.

gui_tmp=$(mktemp -d /tmp/baltrune-gui-XXXXXX)
on_exit "rm -rf '$gui_tmp'"

gui_display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$gui_tmp/xvfb.log" 2>&1 &
    gui_xvfb_pid=$!
    for _ in $(seq 1 100); do
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then gui_display=":$n"; break; fi
      kill -0 "$gui_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -n "$gui_display" ]; then break; fi
    kill "$gui_xvfb_pid" 2>/dev/null || true
  fi
done
if [ -z "$gui_display" ]; then
  echo "10-display: could not start Xvfb" >&2
  cat "$gui_tmp/xvfb.log" >&2 || true
  exit 1
fi
on_exit "kill $gui_xvfb_pid"
export DISPLAY="$gui_display"

# GTK's animations off, as a desktop set to reduce motion: a pushed page shows at once, so
# the gui tests see one page at a time. The engine's transitions have tests of their own.
mkdir -p "$gui_tmp/xdg/gtk-3.0"
printf '[Settings]\ngtk-enable-animations=0\n' >"$gui_tmp/xdg/gtk-3.0/settings.ini"
export XDG_CONFIG_DIRS="$gui_tmp/xdg:${XDG_CONFIG_DIRS:-/etc/xdg}"

gui_bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --address="unix:dir=$gui_tmp")
DBUS_SESSION_BUS_ADDRESS=$(echo "$gui_bus" | sed -n 1p)
gui_bus_pid=$(echo "$gui_bus" | sed -n 2p)
export DBUS_SESSION_BUS_ADDRESS
on_exit "kill $gui_bus_pid"

# The accessibility bus beside it: GTK's bridge finds it through org.a11y.Bus and puts each
# program's windows on it, where the tests' screen-reader client (AT-SPI) walks them.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$gui_tmp/a11y.log" 2>&1 &
gui_a11y_pid=$!
on_exit "kill $gui_a11y_pid"
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      2>/dev/null | grep -q 'unix:'; then
    break
  fi
  sleep 0.1
done

# The keyring keeps its files in the throw-away folder; the password only unlocks this one.
mkdir -p "$gui_tmp/keyring-data" "$gui_tmp/keyring-run"
printf 'baltrune-test' | XDG_DATA_HOME="$gui_tmp/keyring-data" XDG_RUNTIME_DIR="$gui_tmp/keyring-run" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$gui_tmp/keyring.log" 2>&1 &
gui_keyring_pid=$!
on_exit "kill $gui_keyring_pid"
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done
