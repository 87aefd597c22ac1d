"""Runs that meet a fault: pictures that cannot be written, too little memory, sizes at the
edges of what the program accepts, and standard output that goes away."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from laby_run import (EXE, OPENING, PAUSE, RUNNER, WINDOWS, LabyTestCase, complete_dialogue,
                      console_bytes, linux_dialogue, progress)
from pictures import decode

SANITIZED = os.environ.get("LABY_SANITIZED") == "1"


def bitmap_size(width, height, bits):
    row = (width * bits + 31) // 32 * 4
    return (62 if bits == 1 else 118) + row * height


# How each way of making a picture unwritable is told, after the file's name.
DIRECTORY_CAUSE = "permission refusee" if WINDOWS else "un dossier porte ce nom"
FULL_CAUSE = "disque plein"


class PictureFailureTest(LabyTestCase):
    def check_one_picture_fails(self, how, cause):
        for failing in ["nosol.bmp", "sol.bmp"]:
            written = "sol.bmp" if failing == "nosol.bmp" else "nosol.bmp"
            with self.subTest(failing=failing):
                outcome = self.run_laby("9\n9\n", prepare=lambda d, f=failing: how(d / f))
                self.assertDialogue(outcome, complete_dialogue(9, 9))
                self.assertEqual(outcome.stderr,
                                 console_bytes(f"Impossible d'ecrire {failing} : {cause}\n"))
                self.assertEqual(outcome.status, 255)
                self.assertEqual(len(outcome.file(written)), bitmap_size(9, 9, 1 if written == "nosol.bmp" else 4))
                decode(outcome.file(written))

    def test_a_directory_in_the_way_fails_the_run_but_not_the_other_picture(self):
        self.check_one_picture_fails(lambda path: path.mkdir(), DIRECTORY_CAUSE)

    @unittest.skipIf(WINDOWS or not os.path.exists("/dev/full"),
                     "needs /dev/full, which the Windows build cannot open")
    def test_a_full_disk_fails_the_run_but_not_the_other_picture(self):
        self.check_one_picture_fails(lambda path: path.symlink_to("/dev/full"), FULL_CAUSE)

    @unittest.skipIf(WINDOWS, "folder permissions of Linux")
    def test_a_folder_without_write_permission_is_told(self):
        # Permissions do not bind root, so root runs the program as nobody, from a copy that
        # nobody may run.
        wrapper = None
        if os.geteuid() == 0:
            self.require_tool("setpriv", "util-linux")
            wrapper = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
        copy = Path(tempfile.mkdtemp(prefix="laby-exe-"))
        self.addCleanup(shutil.rmtree, copy, True)
        copy.chmod(0o755)
        shutil.copy(EXE, copy / "laby")
        outcome = self.run_laby("5 5\n", prepare=lambda d: d.chmod(0o555), wrapper=wrapper,
                                exe=copy / "laby")
        outcome.directory.chmod(0o755)
        self.assertEqual(outcome.stderr, b"Impossible d'ecrire nosol.bmp : permission refusee\n"
                                         b"Impossible d'ecrire sol.bmp : permission refusee\n")
        self.assertEqual(outcome.status, 255)


@unittest.skipIf(SANITIZED or RUNNER, "the memory limit of a native build without sanitizers: "
                 "an emulator or the sanitizers need memory of their own")
class MemoryLimitTest(LabyTestCase):
    def test_a_maze_larger_than_the_memory_allowed_is_refused(self):
        # Within 300 MB: 20001 x 20001, the grid itself (400 MB) does not fit; 15001 x 15001,
        # the grid (225 MB) does, generation's registry and marks (another 120 MB) do not.
        for answers in ["20001 20001\n", "15001 15001\n"]:
            with self.subTest(answers=answers):
                outcome = self.run_laby(answers, limit=300 * 1024 * 1024)
                self.assertDialogue(outcome, OPENING + "Memoire insuffisante\n")
                self.assertEqual(outcome.status, 255)
                self.assertEqual(outcome.files, {})


class EdgeSizeTest(LabyTestCase):
    def test_sizes_around_one_draw_of_the_generator_complete(self):
        # Up to 32769 one value of the generator draws a coordinate, from 32771 on two.
        for width, height in [(32769, 3), (3, 32769), (32771, 3), (3, 32771), (32771, 5)]:
            with self.subTest(size=(width, height)):
                outcome = self.run_laby(f"{width} {height}\n")
                self.assertEqual(outcome.status, 0)
                self.assertDialogue(outcome, complete_dialogue(width, height))
                self.assertEqual(len(outcome.file("nosol.bmp")), bitmap_size(width, height, 1))
                self.assertEqual(len(outcome.file("sol.bmp")), bitmap_size(width, height, 4))

    def test_a_thin_maze_of_ten_million_positions_completes(self):
        outcome = self.run_laby("3 3333335\n")
        self.assertEqual(outcome.status, 0)
        passages = 3333335 // 2
        shown = linux_dialogue(outcome.stdout)
        self.assertTrue(shown.endswith((
            progress(2, 2) + "Sauvegarde laby sans solution...\nResolution Laby...\n"
            "Sauvegarde laby avec solution...\nOk...\n" + PAUSE).encode()))
        self.assertIn(progress(passages, passages).encode(), shown)
        self.assertEqual(len(outcome.file("nosol.bmp")), bitmap_size(3, 3333335, 1))
        self.assertEqual(len(outcome.file("sol.bmp")), bitmap_size(3, 3333335, 4))


@unittest.skipIf(RUNNER, "the shell runs the executable itself, which needs a native build")
class LostOutputTest(LabyTestCase):
    def shell(self, directory, script, answers):
        return subprocess.run(["bash", "-c", script, "laby", os.path.abspath(EXE)],
                              input=answers.encode(), capture_output=True, cwd=directory,
                              timeout=120)

    def test_closed_standard_output_ends_the_run(self):
        outcome = self.run_laby(None)  # for a directory of its own
        completed = self.shell(outcome.directory, 'exec "$1" >&-', "21 21\n")
        self.assertEqual(completed.returncode, 255)
        self.assertEqual(completed.stderr, b"Impossible d'ecrire sur la sortie standard\n")
        self.assertEqual(sorted(p.name for p in outcome.directory.iterdir()), [])

    def test_a_reader_that_goes_away_ends_the_run_without_a_broken_picture(self):
        # The reader leaves during generation; the run stops at its next step, before it
        # begins a picture, so there is none at all, and certainly no half-written one.
        outcome = self.run_laby(None)
        completed = self.shell(outcome.directory,
                               '"$1" | head -c 10 >/dev/null; echo "${PIPESTATUS[0]}" >&2',
                               "2001 2001\n")
        self.assertEqual(completed.stderr.splitlines()[-1], b"255")
        self.assertIn(b"Impossible d'ecrire sur la sortie standard", completed.stderr)
        self.assertEqual(sorted(p.name for p in outcome.directory.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
