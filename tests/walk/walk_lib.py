"""Driving the real program as a user does: pointer and keys through the X server (xdotool), what
the screen shows read back over AT-SPI, the way a screen reader sees it.

Nothing here calls into the program: every step is a click, a key or a typed text at window
coordinates, and every check reads the accessible tree the painted window publishes.
"""

import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request
import uuid

import pyatspi


class StepFailed(Exception):
    pass


def forget_saved_sessions():
    """Removes what the app keeps in the test keyring, so a walk starts signed out whichever walk
    ran before it (they share the keyring and the backend's address)."""
    import gi
    gi.require_version("Secret", "1")
    from gi.repository import Secret
    schema = Secret.Schema.new("com.mervald.oskendel.SecureStorage", Secret.SchemaFlags.NONE,
                               {"key": Secret.SchemaAttributeType.STRING})
    service = Secret.Service.get_sync(Secret.ServiceFlags.LOAD_COLLECTIONS, None)
    for item in service.search_sync(schema, {}, Secret.SearchFlags.ALL, None) or []:
        item.delete_sync(None)


def _run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw).stdout


def xdo(*args):
    return _run(["xdotool", *[str(a) for a in args]])


def _shell_values(out):
    return dict(line.split("=", 1) for line in out.split() if "=" in line)


def move_pointer(x, y):
    """Moves the pointer to (x, y) on the screen and returns once it is there. This xdotool's
    --sync waits 15 s for a motion that never comes when the pointer is there already."""
    at = _shell_values(xdo("getmouselocation", "--shell"))
    if (int(at["X"]), int(at["Y"])) != (x, y):
        xdo("mousemove", "--sync", x, y)


def _walk(acc, out):
    out.append(acc)
    try:
        n = acc.childCount
    except Exception:
        return out
    for i in range(n):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            _walk(child, out)
    return out


def _states(acc):
    try:
        return {pyatspi.stateToString(s) for s in acc.getState().getStates()}
    except Exception:
        return set()


def _extents(acc):
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)
    except Exception:
        return None


def _text(acc):
    try:
        return acc.queryText().getText(0, -1)
    except Exception:
        return None


def describe(acc):
    node = {"role": acc.getRoleName(), "name": acc.name or "", "states": sorted(_states(acc))}
    text = _text(acc)
    if text is not None:
        node["text"] = text
    ext = _extents(acc)
    if ext:
        node["extents"] = list(ext)
    return node


class PrivateDisplay:
    """An X server of the walk's own, so that its pointer and keyboard focus are not shared with
    the other gui tests; this process and what it starts use it."""

    def __init__(self):
        self.proc = None
        for n in range(150, 250):
            if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
                continue
            proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1920x1080x24",
                                     "-nolisten", "tcp", "-noreset"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            for _ in range(100):
                if proc.poll() is not None:
                    break
                if subprocess.run(["xdpyinfo", "-display", ":%d" % n],
                                  capture_output=True).returncode == 0:
                    self.proc = proc
                    os.environ["DISPLAY"] = ":%d" % n
                    return
                time.sleep(0.1)
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        raise StepFailed("could not start an X server")

    def close(self):
        if self.proc is not None:
            self.proc.terminate()
            self.proc.wait()
            self.proc = None


class Backend:
    """The local backend the test run started (scripts/test exports where it is)."""

    def __init__(self):
        self.url = os.environ["BALTRUNE_BACKEND_URL"]
        self.anon_key = os.environ["BALTRUNE_ANON_KEY"]
        self.database_url = os.environ["BALTRUNE_DATABASE_URL"]

    def sql(self, statement, **params):
        argv = ["psql", self.database_url, "-X", "-qtA", "-v", "ON_ERROR_STOP=1"]
        for k, v in params.items():
            argv += ["-v", "%s=%s" % (k, v)]
        return _run(argv, input=statement).strip()

    def new_owner(self):
        """A user of their own, owner of a new organization that has finished onboarding."""
        tag = uuid.uuid4().hex[:10]
        email = "walk-%s@example.com" % tag
        password = "Walk-%s-pass" % tag
        body = json.dumps({"email": email, "password": password}).encode()
        req = urllib.request.Request(self.url + "/auth/v1/signup", data=body, method="POST",
                                     headers={"apikey": self.anon_key,
                                              "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=30) as resp:
            resp.read()
        org = str(uuid.uuid4())
        self.sql("""
insert into public.organizations (id, name, onboarding_completed_at)
values (:'org', :'name', now());
insert into public.organization_members (organization_id, user_id, role)
select :'org', u.id, 'owner' from auth.users u where u.email = :'email';
""", org=org, name="Walk Workshop " + tag, email=email)
        return email, password, org


# How long a step waits for the screen to show what it expects: a sanitized build on a busy
# two-core machine takes seconds for a sign-in or a sheet, and a passing walk waits no longer than
# the screen takes.
WAIT = 60


class Program:
    """oskendel_runner with the app library, in a home folder of its own (its local database and
    preferences start empty), on the test display and session bus (whose keyring it shares
    between launches)."""

    def __init__(self, runner, app_library, home, shots):
        self.runner = runner
        self.app_library = app_library
        self.home = home
        self.shots = shots
        self.proc = None
        self.window = None
        self.app = None
        self._step = 0

    def env(self):
        env = dict(os.environ)
        env.update({
            "OSKENDEL_APP_LIBRARY": self.app_library,
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "GDK_BACKEND": "x11",
        })
        # The leak checker's report at exit is the other tests' business; a walk ends the program.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        return env

    def start(self):
        self.log = open(os.path.join(self.shots, "program-%d.log" % time.time_ns()), "w")
        self.proc = subprocess.Popen([self.runner], env=self.env(), stdout=self.log,
                                     stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise StepFailed("the program ended at start with status %d" % self.proc.returncode)
            try:
                ids = xdo("search", "--onlyvisible", "--pid", self.proc.pid).split()
            except subprocess.CalledProcessError:
                ids = []
            if ids:
                self.window = ids[-1]
                break
            time.sleep(0.2)
        else:
            raise StepFailed("no window within two minutes")
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.proc.pid:
                        self.app = app
                except Exception:
                    continue
            if self.app is not None:
                break
            time.sleep(0.2)
        else:
            raise StepFailed("the program is not on the accessibility bus")
        xdo("windowfocus", "--sync", self.window)

    def close(self, timeout=60):
        """Closes the window as a user does and waits for the program to end."""
        if self.proc is None:
            return
        try:
            xdo("windowclose", self.window)
        except subprocess.CalledProcessError:
            pass
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
            raise StepFailed("the program did not end within %d s of its window closing" % timeout)
        finally:
            self.proc = None
            self.app = None
            self.log.close()

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc = None

    # What the screen shows.

    def nodes(self):
        return _walk(self.app, []) if self.app is not None else []

    def _match(self, acc, role, name, contains):
        try:
            if role is not None and acc.getRoleName() != role:
                return False
            label = acc.name or ""
        except Exception:
            return False
        if contains:
            return name in label or name in (_text(acc) or "")
        return label == name

    def names(self, role):
        """The names of the nodes of a role on screen now; a node that goes while they are read
        is left out."""
        out = []
        for acc in self.nodes():
            try:
                if acc.getRoleName() == role and acc.name:
                    out.append(acc.name)
            except Exception:
                continue
        return out

    def _within(self, inside):
        """The nodes below those whose name holds inside's text (and have its role), or all
        nodes without one: a row's own menu button among many alike."""
        if inside is None:
            return self.nodes()
        text, role = inside
        out = []
        for acc in self.nodes():
            if self._match(acc, role, text, True):
                out.extend(_walk(acc, [])[1:])
        return out

    def find(self, name, role=None, contains=False, timeout=WAIT, showing=True, inside=None):
        deadline = time.monotonic() + timeout
        while True:
            # The last match: a sheet or dialog comes after the page it covers.
            for acc in reversed(self._within(inside)):
                if self._match(acc, role, name, contains) and (
                        not showing or "showing" in _states(acc) or _extents(acc)):
                    return acc
            if time.monotonic() > deadline:
                raise StepFailed("nothing %s%r on screen" % ((role + " ") if role else "", name))
            time.sleep(0.2)

    @staticmethod
    def extents(acc):
        return _extents(acc)

    @staticmethod
    def states(acc):
        return _states(acc)

    def shows(self, name, role=None, contains=False, inside=None):
        try:
            self.find(name, role, contains, timeout=0, inside=inside)
            return True
        except StepFailed:
            return False

    def gone(self, name, role=None, contains=False, timeout=WAIT, inside=None):
        deadline = time.monotonic() + timeout
        while self.shows(name, role, contains, inside=inside):
            if time.monotonic() > deadline:
                raise StepFailed("%r still on screen" % name)
            time.sleep(0.2)

    # What a user does.

    def into_view(self, acc, name):
        """Scrolls with the wheel, over the node's own column, until the node is inside the
        window; gives its extents."""
        width, height = self.geometry()
        scrolled = False
        for _ in range(40):
            ext = _extents(acc)
            if not ext or ext[2] <= 0 or ext[3] <= 0:
                raise StepFailed("%r has no place on screen" % name)
            cy = ext[1] + ext[3] // 2
            if 0 <= cy < height:
                return self._settled(acc, ext) if scrolled else ext
            scrolled = True
            x = min(max(ext[0] + ext[2] // 2, 1), width - 2)
            move_pointer(*self.on_screen(x, height // 2))
            xdo("click", "5" if cy >= height else "4")
            time.sleep(0.1)
        raise StepFailed("%r stays outside the window" % name)

    def all_into_view(self, accs, name, top=0):
        """Scrolls with the wheel, over the first node's column, until every node's centre lies
        between window row `top` (the bottom of what stays put above a scrolled area) and the
        window's bottom; gives their extents."""
        width, height = self.geometry()
        scrolled = False
        for _ in range(60):
            exts = [_extents(acc) for acc in accs]
            if any(not e or e[2] <= 0 or e[3] <= 0 for e in exts):
                raise StepFailed("%r has no place on screen" % name)
            origin = self.on_screen(0, 0)
            centres = [e[1] - origin[1] + e[3] // 2 for e in exts]
            if all(top <= cy < height for cy in centres):
                if not scrolled:
                    return exts
                return [self._settled(acc, ext) for acc, ext in zip(accs, exts)]
            if max(centres) >= height and min(centres) < top:
                raise StepFailed("%r does not fit between rows %d and %d" % (name, top, height))
            scrolled = True
            x = min(max(exts[0][0] - origin[0] + exts[0][2] // 2, 1), width - 2)
            move_pointer(*self.on_screen(x, (top + height) // 2))
            xdo("click", "5" if max(centres) >= height else "4")
            time.sleep(0.1)
        raise StepFailed("%r stays outside rows %d to %d" % (name, top, height))

    def _settled(self, acc, ext):
        """The node's extents once a scroll has stopped moving it: a press at where it was a
        frame ago misses it."""
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            time.sleep(0.15)
            now = _extents(acc)
            if now == ext:
                break
            ext = now
        return ext

    def scroll_to(self, name, role=None, contains=False, x=None, turns=80):
        """Turns the wheel down over the page (at window column x, the middle by default) until
        the node shows: a long list builds only the rows near the window."""
        width, height = self.geometry()
        move_pointer(*self.on_screen(width // 2 if x is None else x, height // 2))
        for _ in range(turns):
            if self.shows(name, role, contains):
                return self.find(name, role, contains)
            xdo("click", "5")
            time.sleep(0.1)
        return self.find(name, role, contains, timeout=1)

    def enabled(self, name, role=None, contains=False, timeout=WAIT, inside=None):
        """The node once it can be used: a control greyed out while its screen loads or acts
        takes no press."""
        deadline = time.monotonic() + timeout
        while True:
            acc = self.find(name, role, contains, max(0, deadline - time.monotonic()),
                            inside=inside)
            if "enabled" in _states(acc):
                return acc
            if time.monotonic() > deadline:
                raise StepFailed("%r stays disabled" % name)
            time.sleep(0.1)

    def click(self, name, role=None, contains=False, timeout=WAIT, inside=None):
        # A node found mid-layout may have no size yet: find it again, a frame later.
        for tries in range(10):
            acc = self.enabled(name, role, contains, timeout, inside=inside)
            try:
                ext = self.into_view(acc, name)
                break
            except StepFailed:
                if tries == 9:
                    raise
                time.sleep(0.2)
        x, y = ext[0] + ext[2] // 2, ext[1] + ext[3] // 2
        # A snack bar lying over it at the window's foot takes the press instead.
        deadline = time.monotonic() + timeout
        while True:
            over = self._over(acc, x, y)
            if over is None:
                break
            if time.monotonic() > deadline:
                raise StepFailed("%r lies over %r" % (over.name, name))
            time.sleep(0.2)
        move_pointer(x, y)
        time.sleep(0.05)
        xdo("click", "1")
        time.sleep(0.15)
        return acc

    def _over(self, acc, x, y):
        """A snack bar (an unnamed panel after acc in the tree, so drawn over it) holding the
        screen point (x, y); None when none lies there. Other nodes' places are not clipped to
        what shows of them, so only the bar is asked about."""
        def key(node):
            try:
                return (node.getRoleName(), node.name, _extents(node))
            except Exception:
                return None

        own = [key(n) for n in _walk(acc, [])]
        after = False
        for node in self.nodes():
            k = key(node)
            if not after:
                after = k == own[0]
                continue
            if k is None or k in own or k[0] != "panel" or k[1]:
                continue
            ext = k[2]
            if ext and ext[0] <= x < ext[0] + ext[2] and ext[1] <= y < ext[1] + ext[3]:
                return node
        return None

    def click_at(self, x, y):
        """A click at window coordinates."""
        move_pointer(*self.on_screen(x, y))
        xdo("click", "1")
        time.sleep(0.15)

    def drag(self, points, hold=0):
        """A stroke of the pointer pressed through window points, as a finger or a pen draws;
        `hold` seconds still at the first point first, for what a long press picks up."""
        move_pointer(*self.on_screen(*points[0]))
        xdo("mousedown", "1")
        if hold:
            time.sleep(hold)
        for x, y in points[1:]:
            move_pointer(*self.on_screen(x, y))
            time.sleep(0.03)
        xdo("mouseup", "1")
        time.sleep(0.15)

    def type(self, text):
        xdo("type", "--delay", "20", text)
        time.sleep(0.1)

    def key(self, *keys):
        xdo("key", *keys)
        time.sleep(0.1)

    def fill(self, label, text, role="text"):
        """Clicks into the field named `label` and types `text` there."""
        # A page still settling (its fonts, the line naming the server) may move the field between
        # the tree's last picture and the click: click again, as a user would, until it has focus.
        for _ in range(5):
            self.click(label, role)
            deadline = time.monotonic() + 3
            while "focused" not in _states(self.find(label, role)) and time.monotonic() < deadline:
                time.sleep(0.1)
            if "focused" in _states(self.find(label, role)):
                break
        else:
            raise StepFailed("field %r does not take the focus" % label)
        self.key("ctrl+a")
        self.type(text)
        # The accessible tree catches up with the screen after a frame (at most ten times a
        # second), so the field's text is read until it holds what was typed.
        deadline = time.monotonic() + WAIT
        while True:
            got = _text(self.find(label, role))
            # A password reads as bullets, one a character.
            if role == "password text" and got is not None and len(got) == len(text):
                got = text
            if got is None or got == text:
                return
            if time.monotonic() > deadline:
                raise StepFailed("field %r holds %r after typing %r" % (label, got, text))
            time.sleep(0.2)

    def geometry(self):
        values = _shell_values(xdo("getwindowgeometry", "--shell", self.window))
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def on_screen(self, x, y):
        """The screen point of window coordinates (x, y)."""
        values = _shell_values(xdo("getwindowgeometry", "--shell", self.window))
        return int(values["X"]) + x, int(values["Y"]) + y

    def resize(self, width, height):
        xdo("windowsize", "--sync", self.window, width, height)
        time.sleep(0.5)

    def screenshot(self, name):
        path = os.path.join(self.shots, name + ".png")
        # The window alone while there is one, else the whole screen.
        window = self.window if self.proc is not None and self.window else "root"
        subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", window, path],
                       capture_output=True)
        return path

    def dump(self, name):
        path = os.path.join(self.shots, name + ".json")
        with open(path, "w") as f:
            json.dump([describe(a) for a in self.nodes()], f, indent=1)
        return path


# The element whose own text is arguments[0], trimmed.
_BY_TEXT = """
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.data.trim() === arguments[0]) return n.parentElement;
  }
  return null;"""


class Browser:
    """Debian's Chromium, headless, through chromedriver's WebDriver HTTP API, with a new empty
    profile: a customer who has only the link."""

    def __init__(self, shots):
        self.shots = shots
        self.profile = tempfile.mkdtemp(prefix="baltrune-chromium-")
        self.port = _free_port()
        self.proc = subprocess.Popen(["chromedriver", "--port=%d" % self.port],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = "http://127.0.0.1:%d" % self.port
        deadline = time.monotonic() + 30
        while True:
            try:
                self._call("GET", "/status")
                break
            except Exception:
                if time.monotonic() > deadline:
                    raise StepFailed("chromedriver does not answer")
                time.sleep(0.2)
        caps = {"capabilities": {"alwaysMatch": {"goog:chromeOptions": {
            "binary": shutil.which("chromium") or "/usr/bin/chromium",
            "args": ["--headless", "--disable-gpu", "--no-first-run", "--disable-sync",
                     "--disable-background-networking", "--disable-component-update",
                     "--user-data-dir=" + self.profile, "--window-size=1280,900"]
            # Chromium's sandbox cannot start as root.
            + (["--no-sandbox"] if os.geteuid() == 0 else [])}}}}
        self.session = self._call("POST", "/session", caps)["sessionId"]

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.url + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=60) as resp:
            return json.loads(resp.read() or b"{}").get("value")

    def _session(self, method, path, body=None):
        return self._call(method, "/session/%s%s" % (self.session, path), body)

    def go(self, url):
        self._session("POST", "/url", {"url": url})

    def current_url(self):
        return self._session("GET", "/url")

    def _by_text(self, text):
        return self._session("POST", "/execute/sync", {"script": _BY_TEXT, "args": [text]})

    def see(self, text, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            found = self._by_text(text)
            if found:
                return found
            if time.monotonic() > deadline:
                raise StepFailed("the page shows no %r (at %s)" % (text, self.current_url()))
            time.sleep(0.2)

    def tap(self, text):
        element = self.see(text)
        ref = next(iter(element.values()))
        self._session("POST", "/element/%s/click" % ref, {})

    def screenshot(self, name):
        path = os.path.join(self.shots, name + ".png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(self._session("GET", "/screenshot")))
        return path

    def close(self):
        try:
            self._call("DELETE", "/session/" + self.session)
        except Exception:
            pass
        self.proc.terminate()
        self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _slug(i, name):
    return "%02d-%s" % (i, "".join(c if c.isalnum() else "-" for c in name.lower()))


def run_steps(program, steps, capture=False):
    """Runs (name, function) steps in order; on the first failure saves a screenshot and the
    accessible tree under the step's name and gives the failure's text."""
    for i, (name, step) in enumerate(steps):
        started = time.monotonic()
        try:
            step()
        except (StepFailed, subprocess.CalledProcessError) as e:
            slug = _slug(i, name)
            shot = program.screenshot("failed-" + slug)
            tree = program.dump("failed-" + slug) if program.app is not None else "-"
            return "step %d (%s) failed: %s\n  screenshot: %s\n  tree: %s" % (
                i, name, e, shot, tree)
        print("ok %2d %-60s %5.1f s" % (i, name, time.monotonic() - started), flush=True)
        if capture:
            program.screenshot(_slug(i, name))
    return None
