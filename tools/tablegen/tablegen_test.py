#!/usr/bin/env python3
"""Checks that tablegen refuses broken descriptions and names classes and getters by the rules."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tablegen  # noqa: E402


def parse_text(text):
    with tempfile.NamedTemporaryFile("w", suffix=".def", delete=False) as f:
        f.write(text)
    try:
        return tablegen.parse(f.name)
    finally:
        os.unlink(f.name)


class TablegenTest(unittest.TestCase):
    def test_broken_descriptions_are_refused_with_their_line(self):
        cases = [
            ("id integer required\n", "column before any table"),
            ("table t\nid number required\n", "unknown type"),
            ("table t\nid integer sometimes\n", "unknown rule"),
            ("table t\nid integer required extra\n", "unknown option"),
            ("table t\nid integer required\nid text nullable\n", "given twice"),
            ("table t\ntable t\n", "described twice"),
            ("table Bad-Name\n", "expected 'table"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaises(tablegen.DescriptionError) as ctx:
                    parse_text(text)
                self.assertIn(message, str(ctx.exception))

    def test_names_and_null_rules(self):
        (table,) = parse_text(
            "table in_app_notifications\n"
            "stripe_connect_account_id text nullable\n"
            "data map nullable getter=notificationData\n"
            "title text required\n"
            "channel text default=std::string(\"email\")\n"
            "latitude real nullable manual\n"
        )
        header = tablegen.header(table)
        self.assertIn("class InAppNotificationsTable : public SupabaseTable<InAppNotificationsRow>",
                      header)
        self.assertIn('return "in_app_notifications";', header)
        self.assertIn("std::optional<std::string> stripeConnectAccountId() const", header)
        self.assertIn('std::optional<JsonMap> notificationData() const { return getField<JsonMap>("data"); }',
                      header)
        self.assertIn('requireField(getField<std::string>("title"), "title")', header)
        self.assertIn('.value_or(std::string("email"))', header)
        self.assertNotIn("latitude", header)


if __name__ == "__main__":
    unittest.main()
