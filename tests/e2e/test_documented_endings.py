"""The ways a run ends, as three documents tell them: the README's table, the manual page and
the Windows zip's README.txt. Each gives every ending with its status; they must agree, so
that none of them drifts when an ending changes."""

import re
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
README = ROOT / "README.md"
MANUAL = ROOT / "packaging" / "laby.6"
WINDOWS_README = ROOT / "packaging" / "README-windows.txt"

# The ending a program's message tells: a picture's failure is one ending whichever picture
# failed and why.
PICTURE_FAILURE = "Impossible d'ecrire PICTURE"
CONSOLE_LOST = "Impossible d'ecrire sur la sortie standard"
SIGNAL = "a signal"
# A status with the signal that gives it, as "130 (SIGINT)".
SIGNAL_STATUS = re.compile(r"\b(\d+) \((SIG[A-Z]+)\b")


def ending(message):
    message = message.strip()
    if message.startswith(CONSOLE_LOST):
        return CONSOLE_LOST
    if message.startswith("Impossible d'ecrire"):
        return PICTURE_FAILURE
    return message


def section(text, heading, end):
    """The text from `heading` to the first `end` after it."""
    start = text.index(heading)
    return text[start:text.index(end, start + len(heading))]


def block(text, first_line):
    """The lines from the one that begins with `first_line` to the next blank line."""
    start = text.index("\n" + first_line) + 1
    return text[start:text.index("\n\n", start)]


def readme_endings():
    """{ending: status} from the table of "How a run ends", and the signals' statuses."""
    text = section(README.read_text(encoding="utf-8"), "## How a run ends", "\n## ")
    table = block(text, "| Ending |")
    rows = [line.strip("|").split("|") for line in table.splitlines()]
    endings, signals = {}, set()
    for _, output, status in rows[2:]:
        messages = re.findall(r"`([^`]+)`", output)
        if messages:
            endings[ending(messages[0])] = int(status)
        else:
            endings[SIGNAL] = "128 + n"
            signals |= set(SIGNAL_STATUS.findall(status))
    return endings, signals


def roff_text(line):
    """The words of a roff line, without its macro and quotes."""
    line = re.sub(r"^\.[A-Z]+ ?", "", line).replace("\\-", "-").replace("\\&", "")
    return line.replace('"', "")


def manual_endings():
    """{ending: status} from the DIAGNOSTICS entries, and the signals' statuses."""
    text = section(MANUAL.read_text(encoding="ascii"), ".SH DIAGNOSTICS", "\n.SH ")
    endings, signals = {}, set()
    for entry in text.split("\n.TP\n")[1:]:
        tag, body = entry.split("\n", 1)
        body = " ".join(roff_text(line) for line in body.splitlines())
        if tag.startswith(".I "):
            endings[ending(roff_text(tag))] = "128 + n"
            signals |= set(SIGNAL_STATUS.findall(body))
        else:
            endings[ending(roff_text(tag))] = int(re.search(r"status (\d+)\.", body).group(1))
    return endings, signals


def windows_endings():
    """{ending: status} from the table of the exit statuses; -1 is 255 as Linux reads it."""
    text = block(WINDOWS_README.read_text(encoding="ascii"), "  Status  Last message")
    endings = {}
    for status, message in re.findall(r"^  (-?\d+) +(\S.*?)(?:  |$)", text, re.MULTILINE):
        endings[ending(message)] = int(status) & 0xFF
    return endings


class DocumentedEndingsTest(unittest.TestCase):
    def test_the_three_documents_give_the_same_endings_and_statuses(self):
        readme, readme_signals = readme_endings()
        manual, manual_signals = manual_endings()
        self.assertGreaterEqual(len(readme), 7, readme)
        self.assertEqual(readme["Ok..."], 0)
        self.assertEqual(manual, readme, "laby.6 against README.md")
        self.assertEqual(manual_signals, readme_signals, "laby.6 against README.md")
        # A signal's status is 128 + its number, and the common ones are named.
        for status, name in readme_signals:
            self.assertEqual(int(status), 128 + {"SIGHUP": 1, "SIGINT": 2, "SIGTERM": 15,
                                                 "SIGXFSZ": 25}[name], name)
        self.assertEqual({name for _, name in readme_signals},
                         {"SIGHUP", "SIGINT", "SIGTERM", "SIGXFSZ"})
        # Windows has console events instead of signals, told in words.
        without_signals = {key: status for key, status in readme.items() if key != SIGNAL}
        self.assertEqual(windows_endings(), without_signals, "README.txt against README.md")


if __name__ == "__main__":
    unittest.main()
