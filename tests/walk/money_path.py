#!/usr/bin/python3
"""The money path, walked through the real program by pointer and keyboard.

    money_path.py --runner PATH --app PATH --shots DIR [--dark] [--capture]

Signs in as the owner of a new organization on the local backend that scripts/test started, adds
a client, writes an estimate with a part and labour for them, has it signed, converts it to a job,
schedules the job and moves it on the dispatch board, drafts the job's invoice, puts the tax on it,
records a partial payment, and opens the client's portal in Chromium, which shows the invoice and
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

from walk_lib import (Backend, Browser, PrivateDisplay, Program, StepFailed,  # noqa: E402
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
    link = {}

    def expect(name, role=None, contains=False):
        return program.find(name, role, contains)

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
        program.fill("Description (type to search pricebook / parts)", "Condenser fan motor")
        program.fill("Qty", "1")
        program.fill("Unit price", "189")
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
        expect("Job “Job from EST-2026-0001” was created. Schedule it now?", "label")

    def scheduled():
        program.click("Schedule", "push button")
        expect("Schedule job", "label")
        program.click("Save schedule", "push button")
        program.gone("Schedule job", "label")

    def invoice_drafted_from_the_job():
        back_from("Schedule Job")
        program.click("Finance", "label")
        program.click("Create Invoice")
        expect("Create Invoice", "label")
        program.click("Tap to select a job", contains=True)
        program.click("Job from EST-2026-0001", contains=True)
        expect("Line items and notes are filled from this job when available.", "label")
        expect("Client Mona Ledger", "push button")
        expect("Labor - Job from EST-2026-0001", "text", contains=True)
        # The tax is set on the invoice: its switch sits left of the section's title.
        x, y, _, h = program.into_view(expect("Tax", "label"), "Tax")
        origin = program.on_screen(0, 0)
        program.click_at(x - origin[0] - 36, y - origin[1] + h // 2)
        program.fill("Combined rate", "8.25")
        expect("Tax (8.25%)", "label")
        expect("$24.54", "label")
        program.click("Create Invoice  $322.04", "push button")
        program.gone("Create Invoice", "label")

    def partial_payment():
        program.click("Record Payment", "push button")
        expect("Amount received", "text")
        program.fill("Amount received", "100")
        program.click("Save Payment", "push button")
        program.gone("Amount received", "text")
        expect("$100.00 Cash payment recorded.", "label")
        expect("partial", "label")
        expect("$222.04", "label")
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
            browser.tap("Pay $222.04")
            browser.see("$222.04")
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
        ("an estimate with a part and labour", estimate_with_part_and_labour),
        ("signed and converted to a job", signed_and_converted),
        ("the job scheduled", scheduled),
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
