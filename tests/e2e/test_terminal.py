"""The program on a real terminal, driven through tmux as a user would: the prompts show
before each answer is typed, the pause waits for one key, and the terminal's settings are the
same afterwards, also when the user presses Ctrl-C during the pause, or suspends the program
there with Ctrl-Z and brings it back with fg, or any signal that ends the program comes then,
to whichever of its threads."""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from laby_run import EXE, IN_CI, RUNNER

PAUSE_PROMPT = "Appuyez sur une touche pour continuer..."
# A size that generates on several threads (from 2^19 passages), and the threads it is given:
# the threads are still there, idle, during the pause.
THREADED_SIZE = 1501
THREADS = 4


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

    def start(self, environment=""):
        """Starts laby in the pane between two readings of the terminal's settings, taken by a
        shell of its own: the pane's interactive shell puts back the settings it had when a
        program it waits for is ended by a signal, which would hide what the program left."""
        # The trap keeps the shell going when Ctrl-C ends the program, so that it records the
        # status; the program itself starts with the default action for the signal. No core is
        # dumped for the signals that would dump one.
        script = (f"trap true INT; ulimit -c 0; stty -a > before && "
                  f"{environment} {os.path.abspath(EXE)}; echo \\$? > status; stty -a > after")
        self.tmux("send-keys", "-t", "t", f'cd {self.directory} && sh -c "{script}"', "Enter")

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
        before = self.written("before").split()
        self.assertTrue({"icanon", "echo"} <= set(before), before)
        self.assertEqual(self.written("before"), self.written("after"))

    def program(self):
        """The process of laby started in the pane, once it is there."""
        exe = os.path.realpath(EXE)
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and os.path.realpath(entry / "exe") == exe and \
                        self.in_pane(int(entry.name)):
                    return int(entry.name)
            except OSError:
                pass
        self.fail("laby's process was not found")

    def in_pane(self, process):
        pane = int(self.tmux("display-message", "-p", "-t", "t", "#{pane_pid}").stdout)
        while process > 1:
            if process == pane:
                return True
            process = parent_of(process)
        return False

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
        # Once continued, the program shows its prompt again, under the shell's `fg`.
        self.wait_for(self.prompt_shown_after_fg, "the pause's line after fg", timeout=10)
        # One key, with no Enter, ends the pause (the shell's prompt comes back), unechoed.
        self.tmux("send-keys", "-t", "t", "-l", "k")
        self.wait_for(self.shell_prompt_is_back, "the end of the run after one key")
        self.assertNotIn("k", [line.strip() for line in self.screen().splitlines()])
        self.tmux("send-keys", "-t", "t", "echo $? > status; stty -a > after", "Enter")
        self.wait_for(lambda: self.status() is not None, "the shell")
        self.assertEqual(self.status(), "0")
        self.settings_kept()

    def prompt_shown_after_fg(self):
        lines = [line.rstrip() for line in self.screen().splitlines() if line.strip()]
        after = [i for i, line in enumerate(lines) if line.endswith(("# fg", "$ fg"))]
        return bool(after) and PAUSE_PROMPT in lines[after[-1] + 1:]

    def test_a_signal_that_ends_the_program_at_the_pause_restores_the_terminal(self):
        # Sent to the process, as `kill` does: the program ends by the signal itself.
        for number in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGXCPU):
            with self.subTest(signal=number.name):
                self.fresh_terminal()
                self.start()
                self.answer(21, 21)
                self.wait_for(lambda: PAUSE_PROMPT in self.screen(), "the pause")
                os.kill(self.program(), number)
                self.wait_for(lambda: self.status() is not None, "the end of the run")
                self.assertEqual(self.status(), str(128 + number))
                self.settings_kept()

    def test_signals_on_the_threads_of_generation_at_the_pause_restore_the_terminal(self):
        # The threads that generated the maze are still there during the pause, and a signal
        # may come to any of them. Ctrl-Z comes to one: the program puts the terminal back and
        # stops. While it is stopped, Ctrl-C comes to another, and then it is continued: the
        # terminal is taken back into single-key mode and Ctrl-C puts it back again, and all of
        # that must end with the terminal as it was. Done by several threads at once, the two
        # would race; the rounds give such a race many chances to show.
        for attempt in range(8):
            with self.subTest(attempt=attempt):
                self.fresh_terminal()
                self.start(environment=f"OMP_NUM_THREADS={THREADS}")
                self.answer(THREADED_SIZE, THREADED_SIZE)
                self.wait_for(lambda: PAUSE_PROMPT in self.screen(), "the pause")
                program = self.program()
                others = [int(task) for task in os.listdir(f"/proc/{program}/task")
                          if int(task) != program]
                self.assertGreaterEqual(len(others), 2, "generation's threads at the pause")
                send_to_thread(program, others[0], signal.SIGTSTP)
                self.wait_for(lambda: state_of(program) == "T", "the program to stop")
                send_to_thread(program, others[1], signal.SIGINT)
                os.kill(program, signal.SIGCONT)
                self.wait_for(lambda: self.status() is not None, "the end of the run")
                self.assertEqual(self.status(), "130")
                self.settings_kept()

    def test_a_key_of_several_bytes_ends_the_pause_and_leaves_nothing_for_the_shell(self):
        # An arrow or a function key sends an escape sequence; the pause takes the whole of it,
        # so what reads the terminal next (here the shell's read) finds nothing there.
        exe = os.path.abspath(EXE)
        for key in ("Up", "F5"):
            with self.subTest(key=key):
                self.clear_screen()
                rest = self.directory / "rest"
                rest.unlink(missing_ok=True)
                self.tmux("send-keys", "-t", "t",
                          f"cd {self.directory} && {exe}; echo $? > status; "
                          f"read -r -t 1 -n 16 rest; printf '%s\\n' \"${{#rest}}:$rest\" > rest",
                          "Enter")
                self.answer(21, 21)
                self.wait_for(lambda: PAUSE_PROMPT in self.screen(), "the pause")
                self.tmux("send-keys", "-t", "t", key)
                self.wait_for(lambda: self.written("rest") is not None, "the shell's read")
                self.assertEqual(self.status(), "0")
                self.assertEqual(self.written("rest"), "0:\n")

    def test_an_ignored_interruption_stays_ignored_during_the_pause(self):
        # Started with Ctrl-C ignored (as a background job of a script is), the pause does not
        # end on it: only a key does.
        exe = os.path.abspath(EXE)
        self.tmux("send-keys", "-t", "t",
                  f"trap 'true' INT; cd {self.directory} && stty -a > before && "
                  f"(trap '' INT; {exe}); "
                  "echo $? > status; stty -a > after", "Enter")
        self.answer(21, 21)
        self.wait_for(lambda: PAUSE_PROMPT in self.screen(), "the pause")
        self.tmux("send-keys", "-t", "t", "C-c")
        time.sleep(0.5)
        self.assertIsNone(self.status(), "Ctrl-C was ignored when the program started")
        self.tmux("send-keys", "-t", "t", "x")
        self.wait_for(lambda: self.status() is not None, "the end of the run")
        self.assertEqual(self.status(), "0")
        self.settings_kept()

    def fresh_terminal(self):
        """A cleared screen, the terminal in its usual settings whatever the last run left, and
        none of the files the last run's shell wrote."""
        for name in ("before", "after", "status"):
            (self.directory / name).unlink(missing_ok=True)
        self.tmux("send-keys", "-t", "t", "stty sane", "Enter")
        self.clear_screen()

    def clear_screen(self):
        self.tmux("send-keys", "-t", "t", "clear", "Enter")
        self.wait_for(lambda: PAUSE_PROMPT not in self.screen() and self.shell_prompt_is_back(),
                      "a cleared screen")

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

    def test_progress_on_a_terminal_reaches_it_and_ends_on_the_screen_of_every_line(self):
        # The console leaves out progress lines on a terminal. Those that reach it are lines of
        # the whole output, in its order, from its first to its last; and the screen it leaves is
        # the one of the whole output, which a file of the same run holds.
        exe = os.path.abspath(EXE)
        self.tmux("send-keys", "-t", "t", f"cd {self.directory}", "Enter")
        self.shown_after(f"printf '1001 1001\\n' | {exe} > out.txt")
        in_file = (self.directory / "out.txt").read_bytes()
        file_lines = progress_lines(in_file)
        self.assertEqual(len(file_lines), 249999)
        received = self.directory / "received"
        self.tmux("pipe-pane", "-t", "t", "-o", f"cat > {received}")
        on_terminal = self.shown_after(f"printf '1001 1001\\n' | {exe}")
        self.tmux("pipe-pane", "-t", "t")
        self.wait_for(lambda: PAUSE_PROMPT.encode() in received.read_bytes(),
                      "what the terminal received")
        terminal_lines = progress_lines(received.read_bytes())
        self.assertGreaterEqual(len(terminal_lines), 2, "progress lines must reach a terminal")
        self.assertLess(len(terminal_lines), len(file_lines) // 100)
        self.assertEqual(terminal_lines[0], file_lines[0])
        self.assertEqual(terminal_lines[-1], file_lines[-1])
        numbers = [int(line.split(b":")[1]) for line in terminal_lines]
        self.assertEqual(numbers, sorted(set(numbers), reverse=True), "in the file's order")
        self.assertTrue(set(terminal_lines) <= set(file_lines))
        from_file = self.shown_after("cat out.txt")
        self.assertEqual(on_terminal, from_file)
        self.assertEqual(on_terminal[-2:], ["Ok...", PAUSE_PROMPT])

    def shell_prompt_is_back(self):
        lines = [line for line in self.screen().splitlines() if line.strip()]
        return bool(lines) and lines[-1].rstrip().endswith(("#", "$"))

def parent_of(process):
    """The parent of a process, from the system's table of processes."""
    stat = Path(f"/proc/{process}/stat").read_text()
    return int(stat[stat.rindex(")") + 2:].split()[1])


def state_of(process):
    """The state letter of a process: "T" while it is stopped."""
    stat = Path(f"/proc/{process}/stat").read_text()
    return stat[stat.rindex(")") + 2:].split()[0]


def send_to_thread(process, thread, number):
    """Sends a signal to one thread of another process, which takes it unless it blocks it.
    (`kill` of a thread's id sends it to the whole process, which any thread may take.)"""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.tgkill(process, thread, int(number)) != 0:
        raise OSError(ctypes.get_errno(), f"tgkill of thread {thread}")


def progress_lines(output):
    """The progress lines between "Generation..." and the next message, without their
    carriage returns."""
    start = output.index(b"Generation...")
    start = output.index(b"\n", start) + 1
    end = output.index(b"Sauvegarde", start)
    lines = output[start:end].split(b"\r")
    assert lines[-1] == b"", "the last progress line ends with a carriage return"
    return lines[:-1]


if __name__ == "__main__":
    unittest.main()
