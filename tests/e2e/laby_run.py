"""Runs the built laby executable as a user would, in a fresh directory of its own."""

import glob
import os
import shutil
import unittest
import shlex
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

EXE = os.environ.get("LABY_EXE", "")
# A command that runs the executable for us: "wine" for the Windows build, "qemu-aarch64" for
# the ARM build.
RUNNER = shlex.split(os.environ.get("LABY_RUNNER", ""))
# The Windows build, whose pause is the command interpreter's.
WINDOWS = os.environ.get("LABY_PLATFORM") == "windows"
# Line ends as the platform's console writes them: "\r\n" for the Windows build.
NEWLINE = os.environ.get("LABY_NEWLINE", "\n").encode().decode("unicode_escape").encode()

OPENING = (
    "Laby generateur et resolveur\nKOLDRAVE creation...\n"
    "Entrez la largeur X voulue (nombre impair (au moins 3)) \n"
    "Entrez la hauteur Y voulue (nombre impair (au moins 3)) \n"
    "Generation...\n"
)
COMPLETION = (
    "Sauvegarde laby sans solution...\nResolution Laby...\n"
    "Sauvegarde laby avec solution...\nOk...\n"
)
PAUSE = "Appuyez sur une touche pour continuer...\n"
FROZEN_CLOCK = "2026-01-01 00:00:00"
# The frozen clock of libfaketime, preloaded: the faketime command would run the program as a
# child of its own, which a signal could not be sent to nor its status read, and it refuses to
# start when a run killed earlier left a semaphore named for the process number it is given.
FAKETIME_LIBRARY = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), None)


def frozen_clock_env(clock):
    """The environment that stops the clock at `clock` (a date without "@" stands still) for
    the program and whatever runs it."""
    if FAKETIME_LIBRARY is None:
        raise RuntimeError("a frozen clock needs libfaketime (apt-get install faketime)")
    return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": clock}


def progress(zones_from, zones_to=2):
    return "".join(f"Zones : {n}       \r" for n in range(zones_from, zones_to - 1, -1))


def complete_dialogue(width, height):
    passages = ((width - 1) // 2) * ((height - 1) // 2)
    return OPENING + progress(passages) + COMPLETION + PAUSE


def console_bytes(text):
    """The bytes the console shows for a text written with line feeds."""
    return text.encode().replace(b"\n", NEWLINE)


@dataclass
class Outcome:
    status: int
    stdout: bytes
    stderr: bytes
    directory: Path
    files: dict = field(default_factory=dict)

    def file(self, name):
        return (self.directory / name).read_bytes()


def run_laby(answers, directory=None, frozen_clock=None, prepare=None, timeout=600, limit=None,
             wrapper=None, exe=None, merge_errors=False, preexec=None, env=None):
    """Runs laby with `answers` on standard input (bytes or str, None for no input at all).
    With `merge_errors`, standard output and standard error go to one file, as `> log 2>&1`
    sends them, and the outcome's stdout is that file; `preexec` runs in the child before the
    program starts (resource limits, signal dispositions); `env` adds to the environment."""
    exe = exe or EXE
    if not exe:
        raise RuntimeError("LABY_EXE must name the laby executable")
    if directory is None:
        directory = Path(tempfile.mkdtemp(prefix="laby-e2e-"))
    if prepare is not None:
        prepare(directory)
    command = RUNNER + [os.path.abspath(exe)]
    if wrapper is not None:
        command = list(wrapper) + command
    if limit is not None:
        command = ["prlimit", f"--as={limit}", "--"] + command
    env = dict(os.environ, TZ="UTC", **(frozen_clock_env(frozen_clock) if frozen_clock else {}),
               **(env or {}))
    feed = {"stdin": subprocess.DEVNULL} if answers is None else {
        "input": answers.encode() if isinstance(answers, str) else answers}
    if merge_errors:
        with tempfile.TemporaryFile() as log:
            completed = subprocess.run(command, stdout=log, stderr=log, cwd=directory, env=env,
                                       timeout=timeout, preexec_fn=preexec, **feed)
            log.seek(0)
            completed.stdout, completed.stderr = log.read(), b""
    else:
        completed = subprocess.run(command, capture_output=True, cwd=directory, env=env,
                                   timeout=timeout, preexec_fn=preexec, **feed)
    outcome = Outcome(completed.returncode, completed.stdout, completed.stderr, directory)
    outcome.files = {p.name: p for p in directory.iterdir()}
    return outcome


def linux_dialogue(stdout):
    """Standard output as the Linux build shows it: line feeds alone, and the program's own
    pause prompt where the Windows build hands the pause to the command interpreter, whose
    prompt is the interpreter's."""
    text = stdout.replace(NEWLINE, b"\n") if NEWLINE != b"\n" else stdout
    done = b"Ok...\n"
    if WINDOWS and done in text:
        text = text[: text.rindex(done) + len(done)] + PAUSE.encode()
    return text


# Under CI what a test needs is required: a missing tool fails the test instead of skipping it.
IN_CI = os.environ.get("CI") == "true"


class LabyTestCase(unittest.TestCase):
    """A test case whose runs each get a fresh directory, removed afterwards."""

    def require_tool(self, name, package):
        """Skips the test, saying why, when the tool `name` is missing; fails it under CI."""
        if shutil.which(name):
            return
        if IN_CI:
            self.fail(f"{name} is required under CI (apt-get install {package})")
        self.skipTest(f"needs {name} (apt-get install {package})")

    def assertDialogue(self, outcome, expected):
        """The exact dialogue; on Windows the pause prompt is the interpreter's own."""
        if WINDOWS and expected.endswith(PAUSE):
            shown = outcome.stdout
            before = console_bytes(expected[: -len(PAUSE)])
            self.assertEqual(shown[: len(before)], before)
            self.assertGreater(len(shown), len(before), "the interpreter's pause prompt")
        else:
            self.assertEqual(outcome.stdout, console_bytes(expected))

    def run_laby(self, answers, **options):
        directory = Path(tempfile.mkdtemp(prefix="laby-e2e-"))
        self.addCleanup(shutil.rmtree, directory, True)
        return run_laby(answers, directory=directory, **options)
