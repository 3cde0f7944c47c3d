#!/usr/bin/python3
"""The walk's pointer moves, against a stand-in for xdotool and the screen: the walk never asks
xdotool to wait for a motion to where the pointer is already, which this xdotool answers only
after 15 s, and its clicks land where it aims."""

import os
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import walk_lib  # noqa: E402


class StalledMove(Exception):
    pass


class FakeScreen:
    """xdotool over one window at (ox, oy) whose page scrolls 100 px a wheel step."""

    def __init__(self, ox=40, oy=30, width=800, height=600):
        self.origin = (ox, oy)
        self.size = (width, height)
        self.pointer = (0, 0)
        self.scrolled = 0
        self.clicks = []

    def __call__(self, *args):
        args = [str(a) for a in args]
        if args[:2] == ["getmouselocation", "--shell"]:
            return "X=%d\nY=%d\nSCREEN=0\nWINDOW=7\n" % self.pointer
        if args[:2] == ["getwindowgeometry", "--shell"]:
            return "WINDOW=7\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d\nSCREEN=0\n" % (
                self.origin + self.size)
        if args[0] == "mousemove":
            rest = args[1:]
            sync = "--sync" in rest
            rest = [a for a in rest if a != "--sync"]
            dx, dy = 0, 0
            if rest[0] == "--window":
                dx, dy = self.origin
                rest = rest[2:]
            target = (dx + int(rest[0]), dy + int(rest[1]))
            if sync and target == self.pointer:
                raise StalledMove("mousemove --sync to %r, where the pointer is" % (target,))
            self.pointer = target
            return ""
        if args[0] == "click":
            if args[1] == "5":
                self.scrolled += 100
            elif args[1] == "4":
                self.scrolled -= 100
            else:
                self.clicks.append(self.pointer)
            return ""
        raise AssertionError("unexpected xdotool call %r" % (args,))


class Node:
    """An accessible node at a place on the page, in screen coordinates while not scrolled."""

    def __init__(self, screen, x, y, w, h, enabled_after=0):
        self.screen = screen
        self.place = (x, y, w, h)
        # Read this many times greyed out before it can be used.
        self.greyed = enabled_after

    def getState(self):
        node = self

        class States:
            def getStates(self):
                if node.greyed > 0:
                    node.greyed -= 1
                    return [pyatspi.STATE_VISIBLE]
                return [pyatspi.STATE_VISIBLE, pyatspi.STATE_ENABLED]

        return States()

    def queryComponent(self):
        return self

    def getExtents(self, _coords):
        x, y, w, h = self.place

        class Extents:
            pass

        e = Extents()
        e.x, e.y, e.width, e.height = x, y - self.screen.scrolled, w, h
        return e


class PointerMoves(unittest.TestCase):
    def setUp(self):
        self.screen = FakeScreen()
        self._xdo = walk_lib.xdo
        walk_lib.xdo = self.screen
        self.program = walk_lib.Program("runner", "app", "/nonexistent", "/nonexistent")
        self.program.window = "7"

    def tearDown(self):
        walk_lib.xdo = self._xdo

    def test_scrolls_a_node_below_the_window_into_view_without_a_stalled_move(self):
        node = Node(self.screen, 400, 30 + 600 + 300, 180, 46)
        x, y, w, h = self.program.into_view(node, "Add Materials")
        self.assertLess(y + h // 2, 600)
        self.assertEqual(self.screen.scrolled, 400)

    def test_scrolls_two_nodes_below_a_fixed_header_into_view_together(self):
        # Window rows 500 and 700 under a header that ends at row 200: two turns bring both in.
        job = Node(self.screen, 400, 30 + 500, 100, 40)
        hour = Node(self.screen, 60, 30 + 700, 20, 14)
        (_, job_y, _, _), (_, hour_y, _, _) = self.program.all_into_view([job, hour], "both",
                                                                        top=200)
        self.assertEqual(self.screen.scrolled, 200)
        self.assertEqual((job_y - 30, hour_y - 30), (300, 500))

    def test_refuses_nodes_further_apart_than_the_window_shows(self):
        first = Node(self.screen, 400, 30 + 100, 100, 40)
        second = Node(self.screen, 400, 30 + 900, 100, 40)
        with self.assertRaises(walk_lib.StepFailed):
            self.program.all_into_view([first, second], "both", top=200)

    def test_clicks_twice_at_one_place(self):
        self.program.click_at(100, 50)
        self.program.click_at(100, 50)
        self.assertEqual(self.screen.clicks, [(140, 80), (140, 80)])

    def test_clicks_a_node_the_pointer_rests_on(self):
        node = Node(self.screen, 200, 300, 100, 40)
        self.program.find = lambda *a, **k: node
        self.program.click("Start", "push button")
        self.program.click("Start", "push button")
        self.assertEqual(self.screen.clicks, [(250, 320), (250, 320)])

    def test_presses_a_greyed_out_button_only_once_it_can_be_used(self):
        node = Node(self.screen, 200, 300, 100, 40, enabled_after=3)
        self.program.find = lambda *a, **k: node
        self.program.click("Release Build Order", "push button")
        self.assertEqual(node.greyed, 0)
        self.assertEqual(self.screen.clicks, [(250, 320)])


if __name__ == "__main__":
    unittest.main()
