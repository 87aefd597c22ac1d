"""The program on a real terminal, driven through tmux as a user would: the prompts show
before each answer is typed, the pause waits for one key, and the terminal's settings are the
same afterwards, also when the user presses Ctrl-C during the pause, or suspends the program
there with Ctrl-Z and brings it back with fg."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from laby_run import EXE, IN_CI, RUNNER

PAUSE_PROMPT = "Appuyez sur une touche pour continuer..."


@unittest.skipIf(RUNNER, "drives a native build on this machine's terminal")
class TerminalTest(unittest.TestCase):
    def setUp(self):
        if not shutil.which("tmux"):
            if IN_CI:
                self.fail("tmux is required under CI (apt-get install tmux)")
            self.skipTest("needs tmux (apt-get install tmux)")
        self.directory = Path(tempfile.mkdtemp(prefix="laby-tty-"))
        self.addCleanup(shutil.rmtree, self.directory, True)
        # A server of the test's own, so that tests never meet another's.
        self.socket = f"laby-test-{os.getpid()}-{self.id().rsplit('.', 1)[-1]}"
        started = self.tmux("new-session", "-d", "-s", "t", "-x", "150", "-y", "40",
                            "bash --norc --noprofile")
        self.assertEqual(started.returncode, 0, started.stderr)
        self.addCleanup(self.tmux, "kill-server")
        self.wait_for(lambda: "#" in self.screen() or "$" in self.screen(), "the shell's prompt")

    def tmux(self, *args):
        # tmux wants to know the kind of terminal even for a detached session.
        env = dict(os.environ, TERM=os.environ.get("TERM") or "xterm")
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True,
                              text=True, timeout=30, env=env)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t").stdout

    def wait_for(self, condition, what, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        self.fail(f"timed out waiting for {what}; screen:\n{self.screen()}")

    def start(self):
        """Starts laby in the pane between two readings of the terminal's settings."""
        # The trap keeps the shell going when Ctrl-C ends the program, so that it records the
        # status; the program itself starts with the default action for the signal.
        script = (f"trap 'true' INT; cd {self.directory} && stty -a > before && "
                  f"{os.path.abspath(EXE)}; echo $? > status; stty -a > after")
        self.tmux("send-keys", "-t", "t", script, "Enter")

    def written(self, name):
        """The content of a file the shell writes, once it is complete."""
        path = self.directory / name
        text = path.read_text() if path.exists() else ""
        return text if text.endswith("\n") else None

    def status(self):
        text = self.written("status")
        return text.strip() if text is not None else None

    def answer(self, width, height, then=""):
        self.wait_for(lambda: "largeur X" in self.screen(), "the width prompt")
        self.tmux("send-keys", "-t", "t", str(width), "Enter")
        self.wait_for(lambda: "hauteur Y" in self.screen(), "the height prompt")
        self.tmux("send-keys", "-t", "t", str(height), "Enter")
        if then:
            self.tmux("send-keys", "-t", "t", "-l", then)

    def settings_kept(self):
        self.wait_for(lambda: self.written("after") is not None, "the shell")
        self.assertEqual(self.written("before"), self.written("after"))

    def test_pause_waits_for_one_key_and_restores_the_terminal(self):
        self.start()
        # A key typed ahead, while the maze is being made, does not end the pause.
        self.answer(1001, 1001, then="q")
        self.wait_for(lambda: PAUSE_PROMPT in self.screen(), "the pause")
        time.sleep(0.5)
        self.assertIsNone(self.status(), "the pause must wait for a key")
        self.tmux("send-keys", "-t", "t", "x")
        self.wait_for(lambda: self.status() is not None, "the end of the run")
        self.assertEqual(self.status(), "0")
        self.settings_kept()
        self.assertTrue((self.directory / "sol.bmp").exists())

    def test_ctrl_c_during_the_pause_ends_the_program_and_restores_the_terminal(self):
        self.start()
        self.answer(21, 21)
        self.wait_for(lambda: PAUSE_PROMPT in self.screen(), "the pause")
        self.tmux("send-keys", "-t", "t", "C-c")
        self.wait_for(lambda: self.status() is not None, "the end of the run")
        self.assertEqual(self.status(), "130")
        self.settings_kept()

    def test_ctrl_z_and_fg_during_the_pause_keep_waiting_for_one_key(self):
        # The program is a job of its own, as when a user starts it: the shell sees it stop
        # once it has put the terminal back, and fg answers its status.
        self.tmux("send-keys", "-t", "t", f"cd {self.directory} && stty -a > before", "Enter")
        self.wait_for(lambda: self.written("before") is not None, "the shell")
        self.tmux("send-keys", "-t", "t", os.path.abspath(EXE), "Enter")
        self.answer(21, 21)
        self.wait_for(lambda: PAUSE_PROMPT in self.screen(), "the pause")
        self.tmux("send-keys", "-t", "t", "C-z")
        self.wait_for(lambda: "Stopped" in self.screen(), "the program to stop")
        self.tmux("send-keys", "-t", "t", "fg", "Enter")
        time.sleep(0.5)
        # One key, with no Enter, ends the pause (the shell's prompt comes back), unechoed.
        self.tmux("send-keys", "-t", "t", "-l", "k")
        self.wait_for(self.shell_prompt_is_back, "the end of the run after one key")
        self.assertNotIn("k", [line.strip() for line in self.screen().splitlines()])
        self.tmux("send-keys", "-t", "t", "echo $? > status; stty -a > after", "Enter")
        self.wait_for(lambda: self.status() is not None, "the shell")
        self.assertEqual(self.status(), "0")
        self.settings_kept()

    def shown_after(self, command):
        """The rows the terminal shows for what `command` writes, run on a cleared screen:
        those between the command line and the shell's next prompt."""
        self.tmux("send-keys", "-t", "t", f"clear; {command}; echo done > {self.directory}/ran",
                  "Enter")
        self.wait_for(lambda: (self.directory / "ran").exists() and self.shell_prompt_is_back(),
                      f"the end of {command}")
        (self.directory / "ran").unlink()
        rows = self.screen().rstrip("\n").splitlines()
        return [row.rstrip() for row in rows[1:-1]]

    def test_progress_on_a_terminal_ends_on_the_screen_of_every_line(self):
        # The console leaves out progress lines on a terminal; the screen it leaves is the one
        # of the whole output, which a file of the same run holds.
        exe = os.path.abspath(EXE)
        self.tmux("send-keys", "-t", "t", f"cd {self.directory}", "Enter")
        on_terminal = self.shown_after(f"printf '1001 1001\\n' | {exe}")
        self.shown_after(f"printf '1001 1001\\n' | {exe} > out.txt")
        self.assertEqual(len((self.directory / "out.txt").read_bytes().split(b"\r")), 249999 + 1)
        from_file = self.shown_after("cat out.txt")
        self.assertEqual(on_terminal, from_file)
        self.assertEqual(on_terminal[-2:], ["Ok...", PAUSE_PROMPT])

    def shell_prompt_is_back(self):
        lines = [line for line in self.screen().splitlines() if line.strip()]
        return bool(lines) and lines[-1].rstrip().endswith(("#", "$"))

if __name__ == "__main__":
    unittest.main()
