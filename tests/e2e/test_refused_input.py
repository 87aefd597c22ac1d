"""Runs that end before any picture: refused sizes and answers that are not sizes."""

import unittest

from laby_run import OPENING, LabyTestCase, console_bytes


class RefusedInputTest(LabyTestCase):
    def check_refused(self, answers, message):
        outcome = self.run_laby(answers)
        self.assertDialogue(outcome, OPENING + message)
        self.assertEqual(outcome.stderr, b"")
        self.assertEqual(outcome.status, 255)
        self.assertEqual(outcome.files, {})

    def test_sizes_that_break_the_rule(self):
        for answers in ["4\n5\n", "5\n4\n", "1\n3\n", "0\n0\n", "-3\n5\n", "-3 -5\n", "2 2\n"]:
            with self.subTest(answers=answers):
                self.check_refused(answers, "Mauvaise taille\n")

    def test_answers_that_are_not_numbers(self):
        for answers in ["abc\n5\n", "5\nabc\n", "", "7", "+\n5\n", "0x7\n5\n", "7.0\n5\n",
                        "9" * 100000 + "\n5\n", "5\x00\n5\n", b"\xff\xfe\n", "\r\n\r\n"]:
            with self.subTest(answers=answers[:20]):
                self.check_refused(answers, "Mauvaise taille\n")

    def test_end_of_input_at_either_prompt(self):
        for answers in [None, "", "   \n\n", "5\n", "5"]:
            with self.subTest(answers=answers):
                self.check_refused(answers, "Mauvaise taille\n")

    def test_sizes_past_the_grid_limit(self):
        # Past 2147483647 positions; or both interiors wider than one value of the generator,
        # where an attempt takes four values and the draws repeat before reaching every
        # position (the largest grid the index allows among them).
        for answers in ["2147483647 3\n", "3 2147483647\n", "46341 46341\n", "32771 32771\n",
                        "46339 46341\n"]:
            with self.subTest(answers=answers):
                self.check_refused(answers, "Taille trop grande\n")


if __name__ == "__main__":
    unittest.main()
