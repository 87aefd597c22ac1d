#pragma once

// The program itself: the entry point (main.cpp), the run from the banner to the pause, and
// the reading of the answers. It sits on top of every other folder and is the only one that
// talks to the user.

#include <cstdint>
#include <cstdio>
#include <functional>

namespace laby {

class Console;

// The exit status of a complete run and of a failed one.
constexpr int32_t EXIT_OK = 0;
constexpr int32_t EXIT_FAILED = -1;

// One run of the program, from the banner to the pause: asks for the width and the height,
// generates the maze, saves "nosol.bmp" in the working directory, solves the maze and saves
// "sol.bmp". The generator is seeded with `seed` before anything else happens.
//
// Answers are read from `input`, the dialogue goes to `console`, and a picture that could not
// be written is reported on `errors`. `pause` is called at the end of a complete run. The
// result is the exit status: EXIT_OK after a complete run with both pictures written and the
// whole dialogue delivered, EXIT_FAILED otherwise. When the console stops taking output the run
// ends at the next step, saying so on `errors`.
int32_t runLaby(std::FILE* input, Console& console, std::FILE* errors, uint32_t seed,
                const std::function<void()>& pause);

}  // namespace laby
