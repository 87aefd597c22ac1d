#pragma once

namespace laby {

class Console;

// Hands "Pause" to the command interpreter at the end of a complete run: shows the
// interpreter's prompt and waits for one key, then returns.
//
// On Windows this is the interpreter's own pause command. Elsewhere the program does the same
// itself: it prints "Appuyez sur une touche pour continuer...", and when standard input is a
// terminal it drops what was typed ahead and waits for a single key without echo. The rest of a key
// that sends several bytes (an arrow, a function key) is dropped with it, so that nothing is left
// for whatever reads the terminal next. The terminal's settings are restored on every path, also
// when a signal ends the program during the wait (Ctrl-C, SIGTERM, SIGHUP or another of the
// signals of terminating_signals.h); the program then ends by that signal, as it would have. A
// signal the program was started with ignored stays ignored. Ctrl-Z restores them and suspends the
// program; once it is continued (`fg`) the prompt is shown again (when standard output is a
// terminal) and the wait goes on for one key. Whichever of the program's threads a signal comes
// to, it is handled on the pausing thread, which blocks the handled signals while the terminal
// and the handlers change, so a signal that comes just then finds them consistent. Should the
// terminal refuse single-key mode, the wait is for one line, as the terminal stands. When
// standard input is not a terminal it returns at once, so that a script never hangs. Either way
// a line feed ends the prompt.
void pauseForKey(Console& console);

}  // namespace laby
