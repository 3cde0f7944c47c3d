#!/usr/bin/python3
"""A screen reader's view of one program, for gui tests: walks its accessible tree over AT-SPI
and runs steps on it, printing one JSON object a line.

    atspi_client.py PID STEPS

STEPS is a JSON list. Each step names a node by role and name ({"role": "push button",
"name": "Sign in"}), waiting up to ten seconds for it, and then may:
    "setText": "..."    replace a field's text through the editable-text interface
    "insertText": "...", "at": N    insert through the editable-text interface
    "action": "press"   run the named action
    "grabFocus": true   move the focus there through the component interface
A step {"dump": true} prints the whole tree. Every step prints {"step": i, ...} with what it
found; a failure prints {"error": ...} and ends with status 1.
"""

import json
import sys
import time

import pyatspi


def states_of(acc):
    return sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())


def describe(acc, depth):
    node = {"depth": depth, "role": acc.getRoleName(), "name": acc.name or "",
            "states": states_of(acc)}
    desc = acc.description
    if desc:
        node["description"] = desc
    try:
        action = acc.queryAction()
        node["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        text = acc.queryText()
        node["text"] = text.getText(0, -1)
        node["caret"] = text.caretOffset
    except NotImplementedError:
        pass
    try:
        ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        node["extents"] = [ext.x, ext.y, ext.width, ext.height]
    except NotImplementedError:
        pass
    return node


def walk(acc, depth=0, out=None):
    out = [] if out is None else out
    out.append((acc, depth))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)
    return out


def app_of(pid, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away while listed
                continue
        time.sleep(0.1)
    return None


def find(app, role, name, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        for acc, _ in walk(app):
            if acc.getRoleName() == role and (acc.name or "") == name:
                return acc
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def emit(obj):
    print(json.dumps(obj), flush=True)


def main():
    pid = int(sys.argv[1])
    steps = json.loads(sys.argv[2])
    app = app_of(pid)
    if app is None:
        emit({"error": "no application with process %d on the accessibility bus" % pid})
        return 1
    for i, step in enumerate(steps):
        if step.get("dump"):
            emit({"step": i, "tree": [describe(a, d) for a, d in walk(app)]})
            continue
        acc = find(app, step["role"], step["name"])
        if acc is None:
            emit({"step": i, "error": "no %s named %r" % (step["role"], step["name"]),
                  "tree": [describe(a, d) for a, d in walk(app)]})
            return 1
        if "setText" in step:
            acc.queryEditableText().setTextContents(step["setText"])
        if "insertText" in step:
            text = step["insertText"]
            acc.queryEditableText().insertText(step.get("at", 0), text, len(text.encode()))
        if step.get("grabFocus"):
            acc.queryComponent().grabFocus()
        if "action" in step:
            action = acc.queryAction()
            names = [action.getName(k) for k in range(action.nActions)]
            if step["action"] not in names:
                emit({"step": i, "error": "no action %r, only %r" % (step["action"], names)})
                return 1
            action.doAction(names.index(step["action"]))
        emit({"step": i, "found": describe(acc, 0)})
    return 0


if __name__ == "__main__":
    sys.exit(main())
