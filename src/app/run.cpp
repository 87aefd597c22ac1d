#include "app/run.h"

#include <string>
#include <string_view>

#include "app/answer_reader.h"
#include "app/error_text.h"
#include "bitmap/bitmap_file.h"
#include "generation/generation.h"
#include "maze/maze.h"
#include "maze/result.h"
#include "platform/console.h"
#include "platform/random.h"

namespace laby {

namespace {

constexpr std::string_view BANNER = "Laby generateur et resolveur\nKOLDRAVE creation...\n";
constexpr std::string_view WIDTH_PROMPT =
    "Entrez la largeur X voulue (nombre impair (au moins 3)) \n";
constexpr std::string_view HEIGHT_PROMPT =
    "Entrez la hauteur Y voulue (nombre impair (au moins 3)) \n";
constexpr std::string_view GENERATING = "Generation...\n";
constexpr std::string_view SAVING_UNSOLVED = "Sauvegarde laby sans solution...\n";
constexpr std::string_view SOLVING = "Resolution Laby...\n";
constexpr std::string_view SAVING_SOLVED = "Sauvegarde laby avec solution...\n";
constexpr std::string_view DONE = "Ok...\n";

constexpr std::string_view BAD_SIZE = "Mauvaise taille\n";
constexpr std::string_view TOO_LARGE = "Taille trop grande\n";
constexpr std::string_view NO_MEMORY = "Memoire insuffisante\n";
constexpr std::string_view NOT_SOLVED = "Echec resolution\n";

constexpr const char CONSOLE_LOST[] = "Impossible d'ecrire sur la sortie standard\n";

constexpr const char UNSOLVED_PICTURE[] = "nosol.bmp";
constexpr const char SOLVED_PICTURE[] = "sol.bmp";

int32_t askDimension(std::FILE* input, Console& console, std::string_view prompt) {
  console.message(prompt);
  console.flush();
  int32_t value = 0;
  readAnswer(input, value);
  return value;
}

std::string_view generationFailure(int32_t result) {
  switch (result) {
    case RESULT_TOO_LARGE:
      return TOO_LARGE;
    case RESULT_NO_MEMORY:
      return NO_MEMORY;
    default:
      return BAD_SIZE;
  }
}

// Writes `text` on `errors` once the dialogue written so far has gone out, so that a log taking
// both streams reads in the order things happened.
void tellError(Console& console, std::FILE* errors, const char* text) {
  console.flush();
  std::fputs(text, errors);
  std::fflush(errors);
}

// Tells the user on `errors` when a picture could not be written, and why. True when it was.
bool checkSaved(int32_t result, const char* name, Console& console, std::FILE* errors) {
  if (result >= 0) return true;
  const std::string text = std::string("Impossible d'ecrire ") + name + " : " +
                           writeFailureText(saveFailureCause(result)) + "\n";
  tellError(console, errors, text.c_str());
  return false;
}

// Once the dialogue cannot reach the user (standard output closed, a reader that went away),
// the run stops at the next step: a picture already begun is always finished first.
bool consoleLost(Console& console, std::FILE* errors) {
  if (!console.failed()) return false;
  tellError(console, errors, CONSOLE_LOST);
  return true;
}

// The dialogue goes out before a picture is begun: a run interrupted while it writes one has
// told, up to the picture it was writing, what it did, and a console that is gone is found
// before the picture rather than after it.
bool readyToSave(Console& console, std::FILE* errors) {
  console.flush();
  return !consoleLost(console, errors);
}

}  // namespace

int32_t runLaby(std::FILE* input, Console& console, std::FILE* errors, uint32_t seed,
                const std::function<void()>& pause) {
  seedRandom(seed);
  console.message(BANNER);
  const int32_t width = askDimension(input, console, WIDTH_PROMPT);
  const int32_t height = askDimension(input, console, HEIGHT_PROMPT);
  if (consoleLost(console, errors)) return EXIT_FAILED;
  // A size generation refuses is told apart before the grid obtains any storage: the dialogue
  // is the same, but a refused answer never costs memory.
  const int32_t refused = refuseSize(width, height);
  if (refused != RESULT_OK) {
    console.message(GENERATING);
    console.message(generationFailure(refused));
    return EXIT_FAILED;
  }
  Maze maze(width, height);

  console.message(GENERATING);
  const int32_t generated = maze.generate(console);
  if (generated != RESULT_OK) {
    console.message(generationFailure(generated));
    return EXIT_FAILED;
  }

  console.message(SAVING_UNSOLVED);
  if (!readyToSave(console, errors)) return EXIT_FAILED;
  // Where the dialogue goes out only as it is flushed (a file, a pipe), the maze is solved
  // while the unsolved picture, whose bytes are all written, goes out to the disk: the picture
  // takes its name, and its failure is told, before the solving is, so the output is the same
  // as one after the other. A terminal shows the solving's message as it comes: there the
  // picture is finished first, and the maze solved after the message.
  const bool solveWhileWritingOut = !console.interactive();
  BegunPicture unsolved = beginMonochrome(UNSOLVED_PICTURE, maze);
  int32_t solved = solveWhileWritingOut ? maze.solve() : RESULT_OK;
  bool picturesSaved = checkSaved(unsolved.finish(), UNSOLVED_PICTURE, console, errors);

  console.message(SOLVING);
  if (!solveWhileWritingOut) solved = maze.solve();
  if (solved != RESULT_OK) {
    console.message(solved == RESULT_NO_MEMORY ? NO_MEMORY : NOT_SOLVED);
    return EXIT_FAILED;
  }

  console.message(SAVING_SOLVED);
  if (!readyToSave(console, errors)) return EXIT_FAILED;
  picturesSaved &=
      checkSaved(maze.saveColour(SOLVED_PICTURE, nullptr), SOLVED_PICTURE, console, errors);

  console.message(DONE);
  if (consoleLost(console, errors)) return EXIT_FAILED;
  pause();
  console.flush();
  if (consoleLost(console, errors)) return EXIT_FAILED;
  return picturesSaved ? EXIT_OK : EXIT_FAILED;
}

}  // namespace laby
