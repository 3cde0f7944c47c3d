#!/usr/bin/python3
"""A new user's first hour, walked through the real program by pointer and keyboard.

    first_hour.py --runner PATH --app PATH --shots DIR [--dark] [--capture]

Signs in as the owner of a new organization on the local backend that scripts/test started,
creates a job with a client made on the spot, starts its timer, opens its add-materials sheet (below
the fold of the Materials tab), adds a note, adds a client, looks at the clients page wide and
narrow, and closes and starts the program again. Each step checks what the screen shows through
the accessible tree; the first failing step leaves a screenshot and the tree in DIR and ends the
walk with status 1.
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from walk_lib import (Backend, PrivateDisplay, Program, StepFailed,  # noqa: E402
                      forget_saved_sessions, run_steps)


SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this test


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--app", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--dark", action="store_true", help="the desktop in its dark theme")
    parser.add_argument("--capture", action="store_true", help="a screenshot after every step")
    args = parser.parse_args()
    if args.dark:
        os.environ["GTK_THEME"] = "Adwaita:dark"

    if "BALTRUNE_BACKEND_URL" not in os.environ:
        print("skipped: no local backend (run through scripts/test)")
        return SKIPPED
    shutil.rmtree(args.shots, ignore_errors=True)
    os.makedirs(args.shots)
    display = PrivateDisplay()
    backend = Backend()
    email, password, _ = backend.new_owner()
    home = tempfile.mkdtemp(prefix="baltrune-walk-")
    forget_saved_sessions()
    program = Program(args.runner, args.app, home, args.shots)
    size = {}

    def expect(name, role=None, contains=False):
        program.find(name, role, contains)

    def sign_in():
        program.start()
        size["start"] = program.geometry()
        program.fill("Email", email)
        program.fill("Password", password, role="password text")
        program.click("Sign in", "push button")
        expect("Jobs", "label")

    def new_job_with_quick_client():
        program.click("Jobs", "label")
        program.click("Add Job", "push button")
        expect("New Job", "label")
        program.click("Tap to search or add client…", "text")
        expect("Select Client", "label")
        program.type("Walk Client")
        program.click('Create "Walk Client"', "push button")
        program.gone("Select Client", "label")
        program.fill("e.g. HVAC tune-up — leave blank to use client + date", "Walk test job")
        program.click("Save Job", "push button")
        program.gone("New Job", "label")
        expect("Walk test job", "push button", contains=True)

    def start_timer_through_step_sheet():
        program.click("Walk test job", "push button", contains=True)
        expect("Walk Client", "label")
        program.click("Start", "push button")
        expect("Start step", "label")
        program.fill("Step name", "Walk step")
        program.click("Start", "push button")
        program.gone("Start step", "label")
        expect("Stop", "push button")
        expect("Work time", "label")

    def materials_sheet():
        program.click("Materials", "page tab")
        program.click("Add Materials", "push button")
        expect("Search parts", "text")
        expect("No parts yet. Scan a barcode to add one.", "label")
        program.key("Escape")
        program.gone("Search parts", "text")

    def add_note():
        program.click("Notes", "page tab")
        program.fill("Intake notes, preferences, billing context…", "Walk note: gate is blue")
        program.click("Save notes", "push button")
        expect("Walk note: gate is blue", "label")
        # Back to the shell through the page's back arrow, top left.
        program.click_at(44, 22)
        expect("Clients", "label")

    def new_client_listed_at_once():
        program.click("Clients", "label")
        program.click("Add Client", "push button")
        expect("New Client", "label")
        program.fill("First name", "Nora")
        program.fill("Last name", "Walker")
        program.click("Save Client", "push button")
        program.gone("New Client", "label")
        expect("Nora Walker", "push button")

    def clients_page_wide_and_narrow():
        if program.geometry() != size["start"]:
            raise StepFailed("the window is %r after the visits, was %r" % (
                program.geometry(), size["start"]))
        add = program.find("Add Client", "push button")
        x, y, w, h = add.queryComponent().getExtents(0)
        width, height = program.geometry()
        if x + w > width or y + h > height:
            raise StepFailed("Add Client at %r lies outside the %dx%d window" % (
                (x, y, w, h), width, height))
        program.resize(560, height)
        expect("More", "label")
        program.find("Add Client", "push button")
        if program.geometry() != (560, height):
            raise StepFailed("the narrowed window is %r" % (program.geometry(),))
        program.screenshot("clients-560")
        program.resize(*size["start"])

    def still_signed_in_after_relaunch():
        program.close()
        program.start()
        expect("Jobs", "label")
        if program.shows("Sign in", "push button"):
            raise StepFailed("the relaunched program asks to sign in again")

    steps = [
        ("sign in", sign_in),
        ("new job with a quick-created client", new_job_with_quick_client),
        ("start the timer through the step sheet", start_timer_through_step_sheet),
        ("the job's add-materials sheet", materials_sheet),
        ("add a note", add_note),
        ("a new client is listed at once", new_client_listed_at_once),
        ("the clients page at 1280 and 560 px", clients_page_wide_and_narrow),
        ("still signed in after a relaunch", still_signed_in_after_relaunch),
    ]
    try:
        failure = run_steps(program, steps, capture=args.capture)
    finally:
        program.kill()
        display.close()
        shutil.rmtree(home, ignore_errors=True)
    if failure:
        print(failure, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
