"""Runs under limits that refuse some of the threads the program would start: a limit on the
user's processes, on the address space. The run goes on with the threads it can have, and
the maze is the one an unlimited run of the same second makes; where the memory runs out, it
says so."""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

from laby_run import (EXE, FAKETIME_LIBRARY, IN_CI, OPENING, RUNNER, WINDOWS, LabyTestCase,
                      complete_dialogue, console_bytes, frozen_clock_env)

SANITIZED = os.environ.get("LABY_SANITIZED") == "1"
# Every run of the same second; under a limit the clock is given to the program alone, after
# prlimit and setpriv.
CLOCK = "2026-03-04 05:06:07"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
NO_MEMORY = OPENING + "Memoire insuffisante\n"

# The size, the limit (prlimit's option) and whether the memory may run out instead. A limit
# of four processes leaves the program at most four threads, its own among them, and one of
# nine at most nine; 150 MB leave 2001 x 2001 room for its data and several of the threads'
# stacks, 4001 x 4001 for its data and fewer stacks than there are cores.
PROCESS_LIMITS = [
    (2001, "--nproc=4", False),
    (4001, "--nproc=4", False),
    (4001, "--nproc=9", False),
]
ADDRESS_SPACE_LIMITS = [
    (2001, "--as=150000000", False),
    (4001, "--as=150000000", True),
]


@unittest.skipIf(WINDOWS or RUNNER, "the limits of Linux on a native build: an emulator starts "
                 "threads and reserves memory of its own")
class ThreadLimitTest(LabyTestCase):
    unlimited = {}

    def setUp(self):
        self.require_tool("prlimit", "util-linux")
        if FAKETIME_LIBRARY is None:
            if IN_CI:
                self.fail("libfaketime is required under CI (apt-get install faketime)")
            self.skipTest("needs libfaketime (apt-get install faketime)")
        # A limit on processes does not bind root: root runs the program as nobody, from a
        # copy nobody may run, in a directory nobody may write to.
        self.as_nobody = os.geteuid() == 0
        self.exe = EXE
        if self.as_nobody:
            self.require_tool("setpriv", "util-linux")
            copy = Path(tempfile.mkdtemp(prefix="laby-exe-"))
            self.addCleanup(shutil.rmtree, copy, True)
            copy.chmod(0o755)
            shutil.copy(EXE, copy / "laby")
            self.exe = copy / "laby"

    def pictures(self, outcome):
        return {name: outcome.file(name) for name in ["nosol.bmp", "sol.bmp"]}

    def unlimited_pictures(self, size):
        if size not in ThreadLimitTest.unlimited:
            outcome = self.run_laby(f"{size}\n{size}\n", frozen_clock=CLOCK)
            self.assertEqual(outcome.status, 0)
            ThreadLimitTest.unlimited[size] = self.pictures(outcome)
        return ThreadLimitTest.unlimited[size]

    def run_limited(self, size, limit):
        wrapper = (["prlimit", limit, "--"] + (NOBODY if self.as_nobody else []) + ["env"] +
                   [f"{name}={value}" for name, value in frozen_clock_env(CLOCK).items()])
        return self.run_laby(f"{size}\n{size}\n", wrapper=wrapper,
                             exe=self.exe, prepare=lambda d: d.chmod(0o777))

    def check_runs(self, cases):
        for size, limit, may_run_out in cases:
            with self.subTest(size=size, limit=limit):
                expected = self.unlimited_pictures(size)
                outcome = self.run_limited(size, limit)
                self.assertEqual(outcome.stderr, b"")
                if may_run_out and outcome.stdout == console_bytes(NO_MEMORY):
                    self.assertEqual(outcome.status, 255)
                    self.assertEqual(outcome.files, {})
                    continue
                self.assertDialogue(outcome, complete_dialogue(size, size))
                self.assertEqual(outcome.status, 0)
                self.assertEqual(self.pictures(outcome), expected)

    def test_a_limit_on_processes_leaves_the_run_the_threads_it_can_have(self):
        self.check_runs(PROCESS_LIMITS)

    @unittest.skipIf(SANITIZED, "the sanitizers reserve address space of their own")
    def test_a_limit_on_the_address_space_leaves_the_run_the_threads_it_can_have(self):
        self.check_runs(ADDRESS_SPACE_LIMITS)

if __name__ == "__main__":
    unittest.main()
