"""Complete runs of laby: the dialogue, the status and both pictures."""

import hashlib
import unittest

from laby_run import FROZEN_CLOCK, LabyTestCase, complete_dialogue, console_bytes
from pictures import BLACK, RED, WHITE, decode, open_positions, unique_path

REFERENCE_HASHES = {
    "nosol.bmp": "f373edfe86f2aae384777632a0ec56493271846f65e1c35770ee9f820441a5ce",
    "sol.bmp": "b53f91f1d7bad09fc67681c629c732b64b0d75d2be5567bd8c679cc41ee313af",
}


class CompleteRunTest(LabyTestCase):
    def check_pictures(self, outcome, width, height):
        unsolved, unsolved_rows = decode(outcome.file("nosol.bmp"))
        solved, solved_rows = decode(outcome.file("sol.bmp"))
        self.assertEqual(unsolved.format, "BMP")
        self.assertEqual(solved.format, "BMP")
        self.assertEqual(unsolved.size, (width, height))
        self.assertEqual(solved.size, (width, height))
        self.assertEqual(unsolved.mode, "1")
        self.assertEqual(solved.mode, "P")

        self.assertTrue(all(c in (BLACK, WHITE) for row in unsolved_rows for c in row))
        opened = open_positions(unsolved_rows)
        start, goal = (1, 1), (width - 2, height - 2)
        route, reached = unique_path(opened, start, goal)
        self.assertIsNotNone(route)
        self.assertEqual(set(reached), opened, "every passage is reachable")
        passages = ((width - 1) // 2) * ((height - 1) // 2)
        self.assertEqual(len(opened), 2 * passages - 1, "the passages form a tree")

        red = {(x, y) for y, row in enumerate(solved_rows) for x, c in enumerate(row) if c == RED}
        self.assertEqual(red, set(route), "red is exactly the one path")
        for y, row in enumerate(solved_rows):
            for x, colour in enumerate(row):
                if (x, y) not in red:
                    self.assertEqual(colour, unsolved_rows[y][x], (x, y))

    def test_complete_runs_show_the_dialogue_and_both_pictures(self):
        for width, height, answers in [(3, 3, "3\n3\n"), (5, 5, "5\n5\n"), (21, 21, "21\n21\n"),
                                       (31, 11, "31 11\n"), (7, 45, "  7\r\n45\r\n")]:
            with self.subTest(size=(width, height)):
                outcome = self.run_laby(answers)
                self.assertDialogue(outcome, complete_dialogue(width, height))
                self.assertEqual(outcome.stderr, b"")
                self.assertEqual(outcome.status, 0)
                self.assertEqual(sorted(outcome.files), ["nosol.bmp", "sol.bmp"])
                self.check_pictures(outcome, width, height)

    def test_frozen_clock_gives_the_reference_pictures(self):
        first = self.run_laby("21\n21\n", frozen_clock=FROZEN_CLOCK)
        second = self.run_laby("21\n21\n", frozen_clock=FROZEN_CLOCK)
        for name, digest in REFERENCE_HASHES.items():
            self.assertEqual(hashlib.sha256(first.file(name)).hexdigest(), digest, name)
            self.assertEqual(first.file(name), second.file(name), name)

    def test_same_second_gives_the_same_files_for_any_size(self):
        first = self.run_laby("61 33\n", frozen_clock="2026-06-15 12:30:00")
        second = self.run_laby("61 33\n", frozen_clock="2026-06-15 12:30:00")
        other = self.run_laby("61 33\n", frozen_clock="2026-06-15 12:30:01")
        self.assertEqual(first.file("nosol.bmp"), second.file("nosol.bmp"))
        self.assertEqual(first.file("sol.bmp"), second.file("sol.bmp"))
        self.assertNotEqual(first.file("nosol.bmp"), other.file("nosol.bmp"))


if __name__ == "__main__":
    unittest.main()
