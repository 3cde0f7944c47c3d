#!/usr/bin/python3
"""The shop path, walked through the real program by pointer and keyboard.

    shop_path.py --runner PATH --app PATH --shots DIR [--dark] [--capture]

Signs in as the owner of a new organization on the local backend that scripts/test started,
makes a part in the catalog and a supplier, orders ten of the part on a purchase order, sends it
(without a mail program the PDF is saved where the save dialog is told), receives it into stock,
puts four of the part on an assembly BOM with an inspection step, releases a build of one, picks
its material, passes the build's inspection, starts it, signs the inspection step off and sees
the build complete; at each step the part's stock and the build's shortage figures are read off
the screen and must agree. The first failing step leaves a screenshot and the tree in DIR and ends
the walk with status 1.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from walk_lib import (Backend, PrivateDisplay, Program, StepFailed,  # noqa: E402
                      forget_saved_sessions, run_steps)


SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this test

PART = "WALK-PLATE-1"
PART_ROW = "WALK-PLATE-1 - Walk steel plate"
SUPPLIER = "Walk Steel Supply"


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
    # No mail program here: xdg-email would try a browser on the mailto address instead, and
    # the share falls back to saving the PDF only when both fail.
    os.environ["BROWSER"] = "false"
    display = PrivateDisplay()
    backend = Backend()
    email, password, _ = backend.new_owner()
    home = tempfile.mkdtemp(prefix="baltrune-walk-")
    forget_saved_sessions()
    program = Program(args.runner, args.app, home, args.shots)

    def expect(name, role=None, contains=False):
        return program.find(name, role, contains)

    def text_of(name, role="text"):
        acc = program.find(name, role)
        return acc.queryText().getText(0, -1)

    def back_to_shell():
        # A pushed page's tab closes back to the shell's own.
        for _ in range(6):
            if program.shows("Inventory", "label"):
                return
            closers = [n for n in program.names("push button") if n.startswith("Close ")
                       and n not in ("Close Home", "Close Make")]
            if not closers:
                break
            program.click(closers[-1], "push button")
        expect("Inventory", "label")

    def stock_of_part(expected):
        # The device's copy of the part takes a stock change made on the backend with the parts
        # pull that opening Inventory starts: a part opened before that pull lands shows the
        # figure before it, so the part is opened again until the pull has had its time.
        deadline = time.monotonic() + 20
        while True:
            back_to_shell()
            program.click("Inventory", "label")
            program.click("PN: " + PART, "push button", contains=True)
            expect(PART, "label")
            got = text_of("Stock qty")
            program.click("Back", "push button")
            if float(got) == expected:
                return
            if time.monotonic() > deadline:
                raise StepFailed("the part's stock reads %r, expected %g" % (got, expected))
            time.sleep(1)

    def sign_in():
        program.start()
        program.fill("Email", email)
        program.fill("Password", password, role="password text")
        program.click("Sign in", "push button")
        expect("Jobs", "label")

    def new_part():
        program.click("Inventory", "label")
        program.click("Add Part", "push button")
        expect("Create part", "label")
        program.fill("Part number", PART)
        program.fill("Your description (used in naming template)", "Walk steel plate")
        program.fill("Cost", "12.50")
        program.click("Save part", "push button")
        expect("Part saved to catalog.", "label")
        expect("PN: " + PART, "push button", contains=True)

    def new_part_has_no_stock():
        stock_of_part(0)

    def new_supplier():
        program.click("Make", "label")
        program.scroll_to("Suppliers", "push button")
        program.click("Suppliers", "push button")
        program.click("Add Supplier", "push button")
        program.fill("Supplier Name *", SUPPLIER)
        program.fill("Email", "orders@walksteel.example")
        program.click("Save Supplier", "push button")
        expect(SUPPLIER, "list item", contains=True)
        program.click("Back", "push button")

    def purchase_order():
        program.scroll_to("Purchase Orders", "push button")
        program.click("Purchase Orders", "push button")
        program.click("Create Purchase Order", "push button")
        expect("Line Items", "label")
        program.click("Supplier", "combo box")
        program.click(SUPPLIER, "menu item")
        # The combo box reads out what was chosen.
        if text_of("Supplier", "combo box") != SUPPLIER:
            raise StepFailed("the Supplier box reads %r" % text_of("Supplier", "combo box"))
        program.fill("Part number", "WALK-PLATE")
        program.click(PART_ROW, "list item", contains=True)
        if text_of("Unit Price") != "12.50":
            raise StepFailed("the line's price reads %r, not the part's cost" % text_of("Unit Price"))
        program.fill("Qty", "10")
        program.click("Create Purchase Order", "push button")
        expect("draft", "label")
        expect(SUPPLIER, "label")
        expect("$125.00", "label")

    def send_to_supplier():
        program.click("Send PDF to Supplier", "push button")
        # With no mail program on this machine the PDF is offered for saving instead.
        saved = os.path.join(home, "purchase-order.pdf")
        expect("Save PDF", "file chooser")
        program.key("ctrl+a")
        program.type(saved)
        program.key("Return")
        program.gone("Save PDF", "file chooser")
        expect("sent", "label")
        if not os.path.exists(saved):
            raise StepFailed("no PDF at %s after the save dialog" % saved)

    def receive():
        program.click("Mark Received (post to inventory)", "push button")
        expect("received", "label")
        expect("Mark Paid", "push button")

    def received_stock():
        stock_of_part(10)

    def bom_with_the_part():
        back_to_shell()
        program.click("Make", "label")
        program.click("Create / edit BOM", "push button")
        program.fill("Assembly name *", "Walk frame")
        program.click("Create assembly BOM", "push button")
        expect("Walk frame · Rev A", "label")
        program.click("+ Add Component", "push button")
        expect("Add Component", "dialog")
        program.fill("Search inventory", "WALK-PLATE")
        program.click(PART_ROW + " · Buy", "list item")
        if text_of("Part number") != PART:
            raise StepFailed("the component line holds %r" % text_of("Part number"))
        program.fill("Qty", "4")
        program.click("Add", "push button")
        program.gone("Add Component", "dialog")
        expect("Components (1)", "page tab")

    def inspection_step_on_the_bom():
        program.click("Operations (0)", "page tab")
        program.click("+ Add Operation", "push button")
        expect("Add Operation", "dialog")
        program.fill("Operation name *", "Walk inspection")
        program.click("Quality inspection stop", "list item", contains=True)
        program.click("Add", "push button")
        program.gone("Add Operation", "dialog")
        expect("Operations (1)", "page tab")
        expect("1 Walk inspection 1.0h · Quality gate", "list item")

    def release_build():
        program.click("Release Build", "push button")
        expect("Release Build Order", "label")
        program.click("Release Build Order", "push button")
        expect("Materials", "page tab")
        program.scroll_to("Mark picked", "push button")
        # Four needed, ten on hand: nothing short.
        row = expect(PART_ROW, "list item", contains=True).name
        for figure in ("Need: 4.0", "On hand: 10.0"):
            if figure not in row:
                raise StepFailed("the material row %r lacks %r" % (row, figure))
        if "Buy:" in row or "short" in row:
            raise StepFailed("the build calls the part short: %r" % row)

    def pick():
        program.click("Mark picked", "push button")
        program.gone("Mark picked", "push button")
        expect("Cost: $50.00", "list item", contains=True)

    def stock_after_pick():
        stock_of_part(6)

    def open_the_build():
        # Back to the build's own tab, left open by the release.
        tabs = [n for n in program.names("label") if re.fullmatch(r"Build \d+", n)]
        if not tabs:
            raise StepFailed("no tab of the released build")
        program.click(tabs[-1], "label")
        expect("Materials", "page tab")

    def menu_choice(row, row_role, item):
        # The row's own menu button, among the page's other menus.
        program.click("More", "push button", inside=(row, row_role))
        program.click(item, "menu item")
        program.gone(item, "menu item")

    def inspection_passed():
        open_the_build()
        # The release made one in-process inspection of the part; until it passes, quality
        # holds the build.
        program.click("qBOM quality inspections", "push button")
        row = "in_process · pending · qty 4"
        expect(row, "list item", contains=True)
        menu_choice(row, "list item", "Pass")
        expect("in_process · passed · qty 4", "list item", contains=True)
        program.click("Back", "push button")
        expect("Materials", "page tab")

    def started_and_signed_off():
        program.click("Start", "push button")
        program.gone("Start", "push button")
        program.click("Routing (0/1)", "page tab")
        menu_choice("Walk inspection", "list item", "Quality sign-off")
        expect("Quality sign-off", "dialog")
        program.click("Sign off", "push button")
        program.gone("Quality sign-off", "dialog")
        try:
            expect("Routing (1/1)", "page tab")
        except StepFailed:
            said = program.names("label")
            raise StepFailed("the sign-off did not take; the screen says %r" % said[-3:])
        # The header's progress, read with the rest of the header.
        expect("Walk frame Qty: 1", "list item", contains=True)
        if "100%" not in expect("Walk frame Qty: 1", "list item", contains=True).name:
            raise StepFailed("the build's progress is not 100%")

    def build_complete():
        # A complete build is reopened, no longer cancelled, from its menu.
        # The signed-off step has no menu left: the page's one is the build's own.
        program.gone("More", "push button", inside=("Walk inspection", "list item"))
        program.click("More", "push button")
        expect("Reopen work order", "menu item")
        program.key("Escape")
        program.gone("Reopen work order", "menu item")
        # The picked line still covers the build: nothing short.
        expect("Materials", "page tab")

    def stock_after_completion():
        # The BOM makes no finished part: completing moves no stock.
        stock_of_part(6)

    steps = [
        ("sign in", sign_in),
        ("a new part in the catalog", new_part),
        ("the new part has no stock", new_part_has_no_stock),
        ("a new supplier", new_supplier),
        ("a purchase order for ten", purchase_order),
        ("sent to the supplier", send_to_supplier),
        ("marked received", receive),
        ("ten in stock", received_stock),
        ("a BOM with four of the part", bom_with_the_part),
        ("an inspection step on the BOM", inspection_step_on_the_bom),
        ("a build released, nothing short", release_build),
        ("its material picked", pick),
        ("six in stock after the pick", stock_after_pick),
        ("the build's inspection passed", inspection_passed),
        ("the build started and its inspection step signed off", started_and_signed_off),
        ("the build complete, nothing short", build_complete),
        ("six in stock after the completion", stock_after_completion),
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
