#!/usr/bin/python3
"""The money path, walked through the real program by pointer and keyboard.

    money_path.py --runner PATH --app PATH --shots DIR [--dark] [--capture]

Signs in as the owner of a new organization on the local backend that scripts/test started, whose
catalog holds a part, adds a client, writes an estimate with that part and labour for them, has it
signed, which converts it to a job, schedules the job, moves it on the dispatch board's day
timeline and finds the new time in the jobs list, drafts the job's invoice (the estimate's hours
and the part), puts the tax on it, records a partial payment, and opens the client's portal in Chromium, which shows the invoice and
its balance and pays the rest through the local backend's checkout. Each step checks what the
screen shows through the accessible tree (the portal, through the browser's own page); the first
failing step leaves a screenshot and the tree in DIR and ends the walk with status 1.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from walk_lib import (WAIT, Backend, Browser, PrivateDisplay, Program, StepFailed,  # noqa: E402
                      forget_saved_sessions, run_steps)


SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this test

PART = "Condenser fan motor"
PART_NUMBER = "CFM-220"
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def clock_hour(text):
    """The hour of day of a time as the board writes it (8:00 PM, with a narrow space)."""
    clock, half = text.replace("\u202f", " ").split(" ")
    hour = int(clock.split(":")[0]) % 12
    return hour + (12 if half == "PM" else 0)


def clock_text(hour):
    return "%d:00\u202f%s" % (hour % 12 or 12, "PM" if hour >= 12 else "AM")


def hour_label(hour):
    """The timeline's label of an hour, as 7AM."""
    return "%d%s" % (hour % 12 or 12, "PM" if hour >= 12 else "AM")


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
    email, password, org = backend.new_owner()
    # The part comes from the organization's catalog, as a shop's parts do.
    backend.sql("""
insert into public.parts (organization_id, part_number, description, price)
values (:'org', :'number', :'description', 189);
""", org=org, number=PART_NUMBER, description=PART)
    home = tempfile.mkdtemp(prefix="baltrune-walk-")
    forget_saved_sessions()
    program = Program(args.runner, args.app, home, args.shots)
    link = {}

    def expect(name, role=None, contains=False):
        return program.find(name, role, contains)

    def switch_on_left_of(title):
        """Turns on the switch in the row of the label `title`, left of it."""
        label = expect(title, "label")

        def left_in_row(acc, x, middle):
            e = program.extents(acc)
            return e and e[0] < x and e[1] <= middle <= e[1] + e[3]

        for _ in range(5):
            x, y, _, h = program.into_view(label, title)
            row = [a for a in program.nodes() if a.getRoleName() == "toggle button"
                   and left_in_row(a, x, y + h // 2)]
            if not row:
                raise StepFailed("no switch left of %r" % title)
            # A click while the page still moves misses it: the switch's state says.
            switch = max(row, key=lambda a: program.extents(a)[0])
            if "checked" in program.states(switch):
                return
            sx, sy, sw, sh = program.extents(switch)
            origin = program.on_screen(0, 0)
            program.click_at(sx - origin[0] + sw // 2, sy - origin[1] + sh // 2)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if "checked" in program.states(switch):
                    return
                time.sleep(0.2)
        raise StepFailed("the switch of %r does not turn on" % title)

    def day_shown():
        """The dispatch board's day, as Dec 30."""
        for acc in reversed(program.nodes()):
            name = acc.name or ""
            parts = name.split(" ")
            if (acc.getRoleName() == "label" and len(parts) == 2 and parts[1].isdigit()
                    and parts[0] in MONTHS):
                return name
        raise StepFailed("no day on the dispatch board")

    def wait_for_either(first, second, what):
        """True once `first` holds, False once `second` does."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if first():
                return True
            if second():
                return False
            time.sleep(0.2)
        raise StepFailed("the screen shows neither " + what)

    def back_from(action):
        """Back to the shell through the page's back arrow, top left, once the page (known by one
        of its actions) has taken the click."""
        for _ in range(5):
            program.click_at(44, 22)
            try:
                program.gone(action, "push button", timeout=5)
                break
            except StepFailed:
                continue
        expect("Clients", "label")

    def sign_in():
        program.start()
        program.fill("Email", email)
        program.fill("Password", password, role="password text")
        program.click("Sign in", "push button")
        expect("Jobs", "label")

    def new_client():
        program.click("Clients", "label")
        program.click("Add Client", "push button")
        expect("New Client", "label")
        program.fill("First name", "Mona")
        program.fill("Last name", "Ledger")
        program.click("Save Client", "push button")
        program.gone("New Client", "label")
        expect("Mona Ledger", "push button")

    def the_part_in_the_catalog():
        # The parts list brings the catalog onto the device, whose copy names a job's materials:
        # a part the device has never listed goes on the job's invoice as "Materials".
        program.click("Inventory", "label")
        expect("PN: " + PART_NUMBER, contains=True)

    def estimate_with_part_and_labour():
        program.click("Finance", "label")
        program.click("Create Estimate")
        expect("New Estimate", "label")
        program.click("Select client", "list item", contains=True)
        expect("Select Client", "label")
        program.type("Mona")
        program.click("Mona Ledger", contains=True)
        program.gone("Select Client", "label")
        program.fill("Job name / title", "Condenser fan replacement")
        # The editor starts with a labour line at the shop's rate.
        program.fill("Hours", "2.5")
        program.click("Add part", "push button")
        expect("Blank part line", contains=True)
        program.click(PART_NUMBER, contains=True)
        program.gone("Blank part line", contains=True)
        expect("Total: $401.50", "label")
        program.click("Save Estimate", "push button")
        program.gone("New Estimate", "label")

    def signed_and_converted():
        program.click("Client Sign & Accept", "push button")
        expect("Accept quote", "label")
        # The pad lies between the dialog's words and the name field.
        top = expect("Draw your signature and type your full name to accept this quote.",
                     "label").queryComponent().getExtents(0)
        below = expect("Full name", "text").queryComponent().getExtents(0)
        y0, y1 = top.y + top.height, below.y
        x = program.on_screen(0, 0)
        left = top.x - x[0] + 20
        mid = (y0 + y1) // 2 - x[1]
        program.drag([(left + i * 12, mid + (15 if i % 2 else -15)) for i in range(12)])
        program.fill("Full name", "Mona Ledger")
        program.click("", "check box")
        program.click("Sign & Accept", "push button")
        program.gone("Accept quote", "label")
        expect("Signed by Mona Ledger", "list item", contains=True)
        # Accepting the quote made its job.
        expect("Quote accepted", "label")
        asked = expect(" was created. Schedule it now?", "label", contains=True).name
        link["job"] = asked.split("“")[1].split("”")[0]
        if not link["job"].startswith("Job from EST-"):
            raise StepFailed("the job is named %r" % link["job"])

    def scheduled():
        program.click("Schedule", "push button")
        expect("Schedule job", "label")
        program.click("Save schedule", "push button")
        program.gone("Schedule job", "label")

    def moved_on_the_dispatch_board():
        job = link["job"]
        back_from("Schedule Job")
        program.click("Jobs", "label")
        program.click("Dispatch", "push button")
        # The sheet offered the next whole hour, which from 23:00 on is the next day's midnight.
        for _ in range(3):
            if wait_for_either(lambda: program.shows(job, "push button", contains=True),
                               lambda: program.shows("No jobs scheduled for ", "label",
                                                     contains=True),
                               "the job nor an empty day"):
                break
            shown = day_shown()
            program.click("Next day", "push button")
            program.gone(shown, "label")
        else:
            raise StepFailed("the scheduled job is on none of the next days")
        board_day = day_shown()
        program.click("Timeline", "label")
        hint = expect("Long-press and drag jobs to reschedule. Tap for details.", "label")
        block = expect("\n" + job, "label", contains=True)
        before = block.name.split("\n")[0]
        hour = clock_hour(before)
        # Two hours earlier in the afternoon and evening, two later in the morning: both are on
        # the scale, which runs from 05:00 (or earlier) to 21:00 (or later).
        target = hour - 2 if hour >= 12 else hour + 2
        gutter = expect(hour_label(target), "label")
        # The hours scroll under the board's header, which ends below the hint.
        origin = program.on_screen(0, 0)
        _, hint_y, _, hint_h = program.extents(hint)
        block_ext, gutter_ext = program.all_into_view(
            [block, gutter], "the job and its new hour", top=hint_y - origin[1] + hint_h + 8)
        x = block_ext[0] - origin[0] + block_ext[2] // 2
        y = block_ext[1] - origin[1] + block_ext[3] // 2
        # The block's top (its text sits 4 px inside) goes where the hour's line is.
        dy = gutter_ext[1] - (block_ext[1] - 4)
        steps = 8
        program.drag([(x, y)] + [(x, y + dy * i // steps) for i in range(1, steps + 1)], hold=1)
        after = clock_text(target)
        expect("Moved to ", "label", contains=True)
        moved = program.find(" at " + after, "label", contains=True).name
        if not moved.startswith("Moved to "):
            raise StepFailed("the board said %r" % moved)
        expect(after + "\n" + job, "label")
        program.gone(before + "\n" + job, "label")
        # The jobs list shows the new time, on the day the board showed.
        program.click("Search", "push button")
        month_day = time.strptime(board_day + " 2000", "%b %d %Y")
        expect("%s : %d/%d %s" % (job, month_day.tm_mon, month_day.tm_mday,
                                  after.replace("\u202f", " ")), "push button", contains=True)

    def invoice_drafted_from_the_job():
        program.click("Finance", "label")
        program.click("Create Invoice")
        expect("Create Invoice", "label")
        program.click("Tap to select a job", contains=True)
        program.click(link["job"], contains=True)
        expect("Line items and notes are filled from this job when available.", "label")
        expect("Client Mona Ledger", "push button")
        # The job holds the estimate's labour hours at the shop's rate and the catalog part the
        # conversion put on it.
        expect("Labor - " + link["job"], "text", contains=True)
        expect("$212.50", "label")
        expect(PART, "text", contains=True)
        expect("$189.00", "label")
        # The tax is set on the invoice: its switch sits left of the section's title.
        switch_on_left_of("Tax")
        program.fill("Combined rate", "8.25")
        expect("Tax (8.25%)", "label")
        expect("$33.12", "label")
        program.click("Create Invoice  $434.62", "push button")
        program.gone("Create Invoice", "label")

    def partial_payment():
        program.click("Record Payment", "push button")
        expect("Amount received", "text")
        program.fill("Amount received", "100")
        program.click("Save Payment", "push button")
        program.gone("Amount received", "text")
        expect("$100.00 Cash payment recorded.", "label")
        expect("partial", "label")
        expect("$334.62", "label")
        link["invoice"] = expect("INV-", "label", contains=True).name

    def portal_link_from_the_client_page():
        back_from("Record Payment")
        program.click("Clients", "label")
        program.click("Mona Ledger", "push button")
        program.click("Invoices", "push button")
        expect("Share Client Portal Link", "push button")
        # The link goes to the clipboard, and the snack bar saying so names it for a while: a
        # tree read too late for it asks again.
        for tries in range(5):
            program.click("Share Client Portal Link", "push button")
            try:
                snack = program.find("Copied ", "label", contains=True, timeout=5).name
                break
            except StepFailed:
                if tries == 4:
                    raise
        link["portal"] = snack[len("Copied "):].strip()

    def paid_in_the_portal():
        browser = Browser(args.shots)
        try:
            browser.go(link["portal"])
            browser.see(link["invoice"])
            browser.screenshot("portal-invoice")
            browser.tap("Pay $334.62")
            browser.see("$334.62")
            browser.screenshot("checkout-page")
            browser.tap("Pay")
            browser.see("Payment submitted. This page will update when Stripe confirms it.")
            browser.screenshot("portal-after-pay")
            if not browser.current_url().endswith("?paid=1"):
                raise StepFailed("the checkout returned to %s" % browser.current_url())
        finally:
            browser.close()

    steps = [
        ("sign in", sign_in),
        ("a new client", new_client),
        ("the part in the catalog", the_part_in_the_catalog),
        ("an estimate with a part and labour", estimate_with_part_and_labour),
        ("signed and converted to a job", signed_and_converted),
        ("the job scheduled", scheduled),
        ("moved on the dispatch board", moved_on_the_dispatch_board),
        ("its invoice drafted from the job", invoice_drafted_from_the_job),
        ("a partial payment", partial_payment),
        ("the client's portal link", portal_link_from_the_client_page),
        ("the rest paid in the portal through the local checkout", paid_in_the_portal),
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
