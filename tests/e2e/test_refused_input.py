"""Runs that end before any picture: refused sizes and answers that are not sizes."""

import os
import re
import shutil
import tempfile
import unittest
from pathlib import Path

from laby_run import OPENING, RUNNER, LabyTestCase, console_bytes

SANITIZED = os.environ.get("LABY_SANITIZED") == "1"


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


@unittest.skipIf(RUNNER or SANITIZED,
                 "traces the system calls of the build's own platform; the sanitizers map "
                 "large shadow areas of their own")
class RefusedSizeStorageTest(LabyTestCase):
    """A refused size obtains no storage for its grid: traced, no mapping or heap growth of a
    large block is asked for, however large the size."""

    LARGE = 64 << 20

    def test_refused_sizes_obtain_no_large_block(self):
        self.require_tool("strace", "strace")
        cases = [("46340 46340\n", "Mauvaise taille\n"), ("40000 3\n", "Mauvaise taille\n"),
                 ("46339 46341\n", "Taille trop grande\n"),
                 ("2147483647 3\n", "Taille trop grande\n")]
        for answers, message in cases:
            with self.subTest(answers=answers):
                trace = Path(tempfile.mkdtemp(prefix="laby-trace-")) / "calls"
                self.addCleanup(shutil.rmtree, trace.parent, True)
                outcome = self.run_laby(answers, wrapper=[
                    "strace", "-f", "-qq", "-e", "trace=mmap,brk,mremap", "-o", str(trace)])
                self.assertDialogue(outcome, OPENING + message)
                self.assertEqual(outcome.status, 255)
                sizes = [int(n) for n in re.findall(r"^\d*\s*mmap\(\w+, (\d+),",
                                                      trace.read_text(), re.MULTILINE)]
                self.assertTrue(sizes, "the trace shows the program's mappings")
                self.assertLess(max(sizes), self.LARGE, "a large block for a refused size")

    def test_an_accepted_size_shows_its_grid_in_the_trace(self):
        # The same trace does show the grid of a size that is accepted.
        trace = Path(tempfile.mkdtemp(prefix="laby-trace-")) / "calls"
        self.addCleanup(shutil.rmtree, trace.parent, True)
        outcome = self.run_laby("2049 2049\n", wrapper=[
            "strace", "-f", "-qq", "-e", "trace=mmap", "-o", str(trace)])
        self.assertEqual(outcome.status, 0)
        sizes = [int(n) for n in re.findall(r"^\d*\s*mmap\(\w+, (\d+),", trace.read_text(),
                                              re.MULTILINE)]
        self.assertGreaterEqual(max(sizes), 2049 * 2049)


if __name__ == "__main__":
    unittest.main()
