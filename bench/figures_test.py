#!/usr/bin/env python3
"""bench/figures.py: the ratio lines it reads, a rerun replacing one program's lines, the slips."""
import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import figures  # noqa: E402


class ParseTest(unittest.TestCase):
    def test_line_forms(self):
        cases = [
            ("ratio BM_A/BM_B = 1.23 (goal <= 2.00: met)", ("BM_A/BM_B", "1.23", "<= 2.00", "met")),
            ("ratio BM_A/BM_B = 0.0014 (goal >= 0.60: NOT met; median of 5 rounds, lowest 0.5)",
             ("BM_A/BM_B", "0.0014", ">= 0.60", "NOT met")),
            ("ratio BM_A/BM_B: not measured", ("BM_A/BM_B", "", "", "not measured")),
            ("ratio fan-out cost per subscriber = 3.1 us ((fan-out 90 us - plain insert 4 us) / 10)",
             ("fan-out cost per subscriber", "3.1", "", "info")),
            ("ratio BM_A/BM_B = 4.20 (for information: a REST call against a local one)",
             ("BM_A/BM_B", "4.20", "", "info")),
            ("ratio delivery latency to one subscriber over 50 changes: median 1.2 ms",
             ("delivery latency to one subscriber over 50 changes", "", "", "info")),
            ("BM_A   12 ms", None),
        ]
        for line, want in cases:
            with self.subTest(line=line):
                self.assertEqual(figures.parse(line), want)


class RecordAndCompareTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "figures.txt")

    def tearDown(self):
        self.dir.cleanup()

    def run_record(self, program, text, load="1.0"):
        sys.stdin = io.StringIO(text)
        try:
            with redirect_stdout(io.StringIO()) as out:
                figures.record(self.path, program, load)
        finally:
            sys.stdin = sys.__stdin__
        return out.getvalue()

    def test_a_rerun_replaces_only_its_programs_lines_and_slips_are_named(self):
        self.run_record("b/two_bench", "ratio X/Y = 1.00 (goal <= 2.00: met)\n")
        echoed = self.run_record("a/one_bench", "ratio P/Q = 1.10 (goal <= 1.20: met)\n"
                                                "ratio R/S = 3.00 (goal <= 2.00: NOT met)\n")
        self.assertIn("ratio P/Q", echoed)
        old = os.path.join(self.dir.name, "old.txt")
        with open(self.path) as f, open(old, "w") as g:
            g.write(f.read())
        self.run_record("b/two_bench", "ratio X/Y = 3.00 (for information: a dropped goal)\n")
        self.run_record("a/one_bench", "ratio P/Q = 1.50 (goal <= 1.20: NOT met)\n"
                                       "ratio R/S = 1.00 (goal <= 2.00: met)\n", load="7.5")
        rows = figures.read(self.path)
        self.assertEqual([(r[0], r[1], r[4], r[5]) for r in rows],
                         [("a/one_bench", "P/Q", "NOT met", "7.5"),
                          ("a/one_bench", "R/S", "met", "7.5"),
                          ("b/two_bench", "X/Y", "info", "1.0")])
        with redirect_stdout(io.StringIO()) as out:
            self.assertEqual(figures.compare(old, self.path, {"a/one_bench"}), 1)
        self.assertIn("slipped: a/one_bench: P/Q was 1.10", out.getvalue())
        self.assertNotIn("R/S", out.getvalue())
        with redirect_stdout(io.StringIO()):
            self.assertEqual(figures.compare(old, self.path, {"b/two_bench"}), 0)


if __name__ == "__main__":
    unittest.main()
