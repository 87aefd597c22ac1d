"""Runs that meet a fault: pictures that cannot be written, too little memory, sizes at the
edges of what the program accepts, and standard output that goes away."""

import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from laby_run import (COMPLETION, EXE, FAKETIME_LIBRARY, FROZEN_CLOCK, IN_CI, OPENING, PAUSE,
                      RUNNER, WINDOWS, LabyTestCase, complete_dialogue, console_bytes,
                      frozen_clock_env, linux_dialogue, progress, run_laby)
from pictures import decode

SANITIZED = os.environ.get("LABY_SANITIZED") == "1"


def bitmap_size(width, height, bits):
    row = (width * bits + 31) // 32 * 4
    return (62 if bits == 1 else 118) + row * height


# How each way of making a picture unwritable is told, after the file's name.
DIRECTORY_CAUSE = "un dossier porte ce nom"
FULL_CAUSE = "disque plein"
MISSING_DIRECTORY_CAUSE = "dossier introuvable"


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
                self.assertEqual(sorted(outcome.files), ["nosol.bmp", "sol.bmp"])

    def test_a_directory_in_the_way_fails_the_run_but_not_the_other_picture(self):
        self.check_one_picture_fails(lambda path: path.mkdir(), DIRECTORY_CAUSE)

    @unittest.skipIf(WINDOWS or not os.path.exists("/dev/full"),
                     "needs /dev/full, which the Windows build cannot open")
    def test_a_full_disk_fails_the_run_but_not_the_other_picture(self):
        self.check_one_picture_fails(lambda path: path.symlink_to("/dev/full"), FULL_CAUSE)

    @unittest.skipIf(WINDOWS, "the links are the host's, which the Windows build replaces "
                     "rather than follows")
    def test_a_link_into_a_missing_directory_is_told(self):
        self.check_one_picture_fails(lambda path: path.symlink_to(Path("missing") / path.name),
                                     MISSING_DIRECTORY_CAUSE)

    def test_the_error_comes_after_the_dialogue_before_it(self):
        # Standard output and standard error in one file, as `laby > log 2>&1` puts them.
        outcome = self.run_laby("11 7\n", prepare=lambda d: (d / "nosol.bmp").mkdir(),
                                merge_errors=True)
        self.assertEqual(outcome.status, 255)
        self.assertDialogue(outcome, OPENING + progress(15) + "Sauvegarde laby sans solution...\n"
                            f"Impossible d'ecrire nosol.bmp : {DIRECTORY_CAUSE}\n"
                            "Resolution Laby...\nSauvegarde laby avec solution...\nOk...\n" + PAUSE)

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


@unittest.skipIf(WINDOWS or RUNNER, "faults injected by strace into the native build's calls")
class InjectedFailureTest(LabyTestCase):
    """A call that fails as the system lets it fail, but no test directory can make it:
    strace makes every such call of the run fail. Both pictures fail, the pictures of an
    earlier complete run stay as they were, and nothing else is left in the directory."""

    # The call, the error strace makes it give, and how the program tells it.
    CASES = [("fchmod", "EPERM", "permission refusee"),
             ("fsync", "EIO", "erreur d'entree-sortie")]

    def test_a_failing_call_leaves_the_earlier_pictures(self):
        self.require_tool("strace", "strace")
        for call, error, cause in self.CASES:
            with self.subTest(call=call):
                earlier = self.run_laby("9 9\n")
                self.assertEqual(earlier.status, 0)
                pictures = {name: earlier.file(name) for name in ["nosol.bmp", "sol.bmp"]}
                wrapper = ["strace", "-f", "-qq", "-o", "/dev/null",
                           "-e", f"inject={call}:error={error}"]
                # LeakSanitizer cannot work in a process that is traced, and says so.
                env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
                outcome = run_laby("21 21\n", directory=earlier.directory, wrapper=wrapper,
                                   env=env if SANITIZED else None)
                self.assertEqual(outcome.stderr, f"Impossible d'ecrire nosol.bmp : {cause}\n"
                                 f"Impossible d'ecrire sol.bmp : {cause}\n".encode())
                self.assertEqual(outcome.status, 255)
                self.assertDialogue(outcome, complete_dialogue(21, 21))
                self.assertEqual(sorted(outcome.files), ["nosol.bmp", "sol.bmp"])
                for name, content in pictures.items():
                    self.assertEqual(outcome.file(name), content, name)

    def test_a_file_system_that_cannot_write_out_still_gets_the_pictures(self):
        self.require_tool("strace", "strace")
        expected = self.run_laby("21 21\n", frozen_clock=FROZEN_CLOCK)
        for error in ["EINVAL", "ENOSYS", "EOPNOTSUPP"]:
            with self.subTest(error=error):
                wrapper = ["strace", "-f", "-qq", "-o", "/dev/null",
                           "-e", f"inject=fsync:error={error}"]
                env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
                outcome = self.run_laby("21 21\n", wrapper=wrapper, frozen_clock=FROZEN_CLOCK,
                                        env=env if SANITIZED else None)
                self.assertEqual(outcome.stderr, b"")
                self.assertEqual(outcome.status, 0)
                self.assertEqual(sorted(outcome.files), ["nosol.bmp", "sol.bmp"])
                for name in ["nosol.bmp", "sol.bmp"]:
                    self.assertEqual(outcome.file(name), expected.file(name), name)

def ended_process():
    """The number of a process that has ended and been waited for."""
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


@unittest.skipIf(WINDOWS, "the process numbers are the host's, which the processes under wine "
                 "do not share")
class StaleTemporaryTest(LabyTestCase):
    def test_a_run_removes_the_temporaries_of_ended_processes_only(self):
        ended, live = ended_process(), os.getpid()
        # Names a run gives its temporaries, of a process that has ended: removed.
        removed = [f"nosol.bmp.{ended}.tmp", f"sol.bmp.{ended}.tmp", f"sol.bmp.{ended}-1.tmp",
                   f"nosol.bmp.{ended}-99.tmp"]
        # Temporaries of a live process, and names that only look like temporaries: kept.
        kept = [f"sol.bmp.{live}.tmp", f"nosol.bmp.{live}-3.tmp", f"sol.bmp.0{ended}.tmp",
                f"sol.bmp.{ended}-0.tmp", f"sol.bmp.{ended}-01.tmp", f"sol.bmp.{ended}-100.tmp",
                f"sol.bmp.{ended}-.tmp", f"sol.bmp.{ended}.tmp.old", f"sol.bmp.{ended}.TMP",
                f"sol.bmp.{ended}x.tmp", f"xsol.bmp.{ended}.tmp", f"sol.bmp{ended}.tmp",
                "sol.bmp..tmp", "sol.bmp.-1.tmp", f"laby.bmp.{ended}.tmp",
                f"sol.bmp.{2 ** 32 + ended}.tmp"]
        # Of the right name, but a link (its target stays), a directory, or not beside the
        # picture.
        link, folder, elsewhere = (f"nosol.bmp.{ended}-2.tmp", f"sol.bmp.{ended}-3.tmp",
                                   f"inner/sol.bmp.{ended}.tmp")

        def prepare(directory):
            for name in removed + kept:
                (directory / name).write_bytes(name.encode())
            (directory / "target").write_bytes(b"target")
            (directory / link).symlink_to("target")
            (directory / folder).mkdir()
            (directory / "inner").mkdir()
            (directory / elsewhere).write_bytes(b"elsewhere")

        self.assertRaises(ProcessLookupError, os.kill, ended, 0)
        outcome = self.run_laby("9 9\n", prepare=prepare)
        self.assertEqual(outcome.status, 0)
        self.assertDialogue(outcome, complete_dialogue(9, 9))
        self.assertEqual(sorted(outcome.files),
                         sorted(kept + ["nosol.bmp", "sol.bmp", "target", link, folder, "inner"]))
        for name in kept:
            self.assertEqual(outcome.file(name), name.encode())
        self.assertEqual(os.readlink(outcome.directory / link), "target")
        self.assertEqual(outcome.file(elsewhere), b"elsewhere")

# A maze whose sol.bmp (8 MB) takes long enough to write to be caught while it is written, and
# whose nosol.bmp (2 MB) is written within the size limit that sol.bmp passes.
LARGE = 4001
SIZE_LIMIT = 3_000_000
SAVING_SOLVED = "Sauvegarde laby avec solution...\n"
UNTIL_SOLVED_PICTURE = (OPENING + progress((LARGE // 2) ** 2) + COMPLETION[: COMPLETION.index(
    SAVING_SOLVED) + len(SAVING_SOLVED)])


@unittest.skipIf(WINDOWS, "Linux signals and resource limits; wine does not pass them on as "
                 "console control events")
class InterruptedPictureTest(LabyTestCase):
    """A run that stops while it writes sol.bmp, with the pictures of an earlier complete run
    in place: nosol.bmp is the new one, sol.bmp the earlier one, byte for byte, and nothing
    else is left in the directory."""

    reference = None

    def setUp(self):
        if FAKETIME_LIBRARY is None:
            if IN_CI:
                self.fail("libfaketime is required under CI (apt-get install faketime)")
            self.skipTest("needs libfaketime (apt-get install faketime)")
        if InterruptedPictureTest.reference is None:
            complete = self.run_laby(f"{LARGE} {LARGE}\n", env=self.frozen())
            self.assertEqual(complete.status, 0)
            InterruptedPictureTest.reference = {name: complete.file(name)
                                                for name in ["nosol.bmp", "sol.bmp"]}

    @staticmethod
    def frozen():
        return frozen_clock_env(FROZEN_CLOCK)

    def earlier_run(self):
        """A directory holding the pictures of a complete run, and those pictures."""
        earlier = self.run_laby("9 9\n")
        self.assertEqual(earlier.status, 0)
        return earlier.directory, {name: earlier.file(name) for name in ["nosol.bmp", "sol.bmp"]}

    def assertOnlyNewUnsolvedAndEarlierSolved(self, directory, earlier):
        self.assertEqual(sorted(p.name for p in directory.iterdir()), ["nosol.bmp", "sol.bmp"])
        self.assertEqual((directory / "nosol.bmp").read_bytes(), self.reference["nosol.bmp"])
        self.assertEqual((directory / "sol.bmp").read_bytes(), earlier["sol.bmp"])

    def test_sigterm_while_sol_bmp_is_written_leaves_the_earlier_one(self):
        # The temporary of sol.bmp is looked for from the moment the new nosol.bmp is in place
        # (solving takes a while after it) until the run ends; a run whose picture was done
        # before the directory was seen with its temporary proves nothing and is run again.
        for attempt in range(5):
            directory, earlier = self.earlier_run()
            log = tempfile.TemporaryFile()
            self.addCleanup(log.close)
            run = subprocess.Popen(RUNNER + [os.path.abspath(EXE)], cwd=directory,
                                   stdin=subprocess.PIPE, stdout=log, stderr=subprocess.PIPE,
                                   env=dict(os.environ, TZ="UTC", **self.frozen()))
            run.stdin.write(f"{LARGE} {LARGE}\n".encode())
            run.stdin.close()
            earlier_unsolved = os.stat(directory / "nosol.bmp").st_ino
            while run.poll() is None and os.stat(directory / "nosol.bmp").st_ino == earlier_unsolved:
                time.sleep(0.01)
            interrupted = False
            while not interrupted and run.poll() is None:
                if any(name.startswith("sol.bmp.") for name in os.listdir(directory)):
                    run.send_signal(signal.SIGTERM)
                    interrupted = True
            errors = run.stderr.read()
            run.stderr.close()
            run.wait(timeout=600)
            if not interrupted:
                continue
            self.assertEqual(run.returncode, -signal.SIGTERM)
            self.assertEqual(errors, b"")
            log.seek(0)
            self.assertEqual(log.read(), console_bytes(UNTIL_SOLVED_PICTURE))
            self.assertOnlyNewUnsolvedAndEarlierSolved(directory, earlier)
            return
        self.fail("sol.bmp was never seen being written")

    def test_a_size_limit_too_small_for_sol_bmp_leaves_the_earlier_one(self):
        for ignored in [True, False]:
            with self.subTest(sigxfsz="ignored" if ignored else "default"):
                directory, earlier = self.earlier_run()

                def limit(ignored=ignored):
                    resource.setrlimit(resource.RLIMIT_FSIZE, (SIZE_LIMIT, resource.RLIM_INFINITY))
                    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignored else signal.SIG_DFL)

                outcome = run_laby(f"{LARGE} {LARGE}\n", directory=directory, preexec=limit,
                                   env=self.frozen())
                if ignored:
                    self.assertEqual(outcome.status, 255)
                    self.assertEqual(outcome.stderr,
                                     b"Impossible d'ecrire sol.bmp : fichier trop grand\n")
                    self.assertDialogue(outcome, complete_dialogue(LARGE, LARGE))
                else:
                    self.assertEqual(outcome.status, -signal.SIGXFSZ)
                    self.assertEqual(outcome.stderr, b"")
                    self.assertEqual(outcome.stdout, console_bytes(UNTIL_SOLVED_PICTURE))
                self.assertOnlyNewUnsolvedAndEarlierSolved(directory, earlier)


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
