"""A few whole runs under valgrind's memcheck: no invalid access, no use of an undefined
value, no leak, on each way a run can end."""

import os
import unittest
from pathlib import Path

from laby_run import OPENING, RUNNER, LabyTestCase, complete_dialogue, console_bytes

SANITIZED = os.environ.get("LABY_SANITIZED") == "1"
VALGRIND = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
            f"--suppressions={Path(__file__).with_name('valgrind.supp')}"]


@unittest.skipIf(SANITIZED or RUNNER, "memcheck runs a native build without sanitizers")
class MemcheckTest(LabyTestCase):
    def test_runs_are_clean_under_memcheck(self):
        self.require_tool("valgrind", "valgrind")
        cases = [("21 21\n", 0, complete_dialogue(21, 21)),
                 ("101 51\n", 0, complete_dialogue(101, 51)),
                 # Large enough for generation on several threads.
                 ("515 515\n", 0, complete_dialogue(515, 515)),
                 ("4 5\n", 255, OPENING + "Mauvaise taille\n"),
                 ("2147483647 3\n", 255, OPENING + "Taille trop grande\n"),
                 ("abc\n", 255, OPENING + "Mauvaise taille\n")]
        for answers, status, dialogue in cases:
            with self.subTest(answers=answers):
                outcome = self.run_laby(answers, wrapper=VALGRIND)
                self.assertEqual(outcome.stderr, b"")
                self.assertEqual(outcome.status, status)
                self.assertDialogue(outcome, dialogue)


if __name__ == "__main__":
    unittest.main()
