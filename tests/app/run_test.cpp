/*
 * Drives a whole run from typed answers to saved pictures and checks the dialogue, the error
 * stream, the returned status and the files against exact expectations. runWith feeds the answers
 * through a stream, captures the console, counts the calls of the pause callback and hands it all
 * back as a RunOutcome. The pictures are looked up by bare names such as nosol.bmp, so a TempDir
 * has to be alive from before the run until the last look at its files. A separate test goes
 * through the French texts for the error numbers a failed save can report.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/error_text.h"
#include "platform/console.h"

#include "support/captured_console.h"
#include "support/temp_dir.h"

namespace laby {
namespace {

using testing::CapturedConsole;
using testing::TempDir;

// Ends with the generation line because a refused size is only reported after it: both prompts and
// this line appear even when the first answer is unusable.
constexpr const char OPENING[] =
    "Laby generateur et resolveur\nKOLDRAVE creation...\n"
    "Entrez la largeur X voulue (nombre impair (au moins 3)) \n"
    "Entrez la hauteur Y voulue (nombre impair (au moins 3)) \n"
    "Generation...\n";

constexpr const char COMPLETION[] =
    "Sauvegarde laby sans solution...\nResolution Laby...\n"
    "Sauvegarde laby avec solution...\nOk...\n";

struct RunOutcome {
  int32_t status;
  std::string output;
  std::string errors;
  // 1 for a run that gets past the size check, even if a picture fails, and 0 for a refused size.
  int pauses;
};

RunOutcome runWith(const std::string& answers, uint32_t seed = 12345) {
  const testing::Stream input = testing::streamWith(answers);
  const testing::Stream errors(std::tmpfile(), &std::fclose);
  CapturedConsole captured;
  int pauses = 0;
  const int32_t status =
      runLaby(input.get(), captured.console(), errors.get(), seed, [&pauses] { ++pauses; });
  return {status, captured.text(), testing::readStream(errors.get()), pauses};
}

TEST(RunTest, CompleteRunSavesBothPicturesAndPauses) {
  TempDir dir;
  const RunOutcome run = runWith("5\n5\n");
  EXPECT_EQ(run.status, EXIT_OK);
  // A 5 x 5 maze has 2 x 2 = 4 passages, so three walls open. Each line gives the count before its
  // opening, hence 4, 3, 2 and never 1.
  EXPECT_EQ(run.output, std::string(OPENING) +
                            "Zones : 4       \rZones : 3       \rZones : 2       \r" + COMPLETION);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.pauses, 1);
  // Headers and two colours take 62 bytes. Five one-bit positions fit one byte, padded to 4, so 5
  // rows make 82 bytes in all.
  EXPECT_EQ(std::filesystem::file_size("nosol.bmp"), 62u + 5 * 4);
  // Sixteen colours bring the start of the pixels to 118. Five half-byte positions take 3 bytes,
  // padded to 4, for 138 in all.
  EXPECT_EQ(std::filesystem::file_size("sol.bmp"), 118u + 5 * 4);
}

TEST(RunTest, RefusedSizesEndAtTheirMessageWithNoFileNorPause) {
  struct Case {
    const char* answers;
    const char* message;
  };
  // 2147483649 does not fit int32_t and counts as a bad size. 2147483647 fits and is odd, so it
  // fails only for being too large, as does 46341 x 46341 = 2147488281, just above the int32_t
  // maximum.
  const Case cases[] = {
      {"4 5", "Mauvaise taille\n"},
      {"5 4", "Mauvaise taille\n"},
      {"1 3", "Mauvaise taille\n"},
      {"0 0", "Mauvaise taille\n"},
      {"-3 5", "Mauvaise taille\n"},
      {"-3 -5", "Mauvaise taille\n"},
      {"abc", "Mauvaise taille\n"},
      {"", "Mauvaise taille\n"},
      {"7", "Mauvaise taille\n"},
      {"2147483649 3", "Mauvaise taille\n"},
      {"2147483647 3", "Taille trop grande\n"},
      {"46341 46341", "Taille trop grande\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    // A new directory for each case, so that the emptiness check speaks for this case alone.
    TempDir dir;
    const RunOutcome run = runWith(c.answers);
    EXPECT_EQ(run.status, EXIT_FAILED);
    EXPECT_EQ(run.output, std::string(OPENING) + c.message);
    EXPECT_EQ(run.pauses, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(RunTest, SameSeedGivesSamePictures) {
  std::string pictures[2][2];
  for (std::string(&run)[2] : pictures) {
    TempDir dir;
    ASSERT_EQ(runWith("31 21", 777).status, EXIT_OK);
    run[0] = testing::readFile("nosol.bmp");
    run[1] = testing::readFile("sol.bmp");
    // 31 bits fill 4 bytes a row, and 31 half-bytes fill 16.
    ASSERT_EQ(run[0].size(), 62u + 21 * 4);
    ASSERT_EQ(run[1].size(), 118u + 21 * 16);
  }
  EXPECT_EQ(pictures[0][0], pictures[1][0]);
  EXPECT_EQ(pictures[0][1], pictures[1][1]);
}

TEST(RunTest, PictureThatCannotBeWrittenFailsTheRunButNotTheOther) {
  {
    TempDir dir;
    // A directory under the picture's own name makes that one save fail while the other can still
    // succeed.
    std::filesystem::create_directory("nosol.bmp");
    const RunOutcome run = runWith("5 5");
    EXPECT_EQ(run.status, EXIT_FAILED);
    EXPECT_EQ(run.errors, "Impossible d'ecrire nosol.bmp : un dossier porte ce nom\n");
    EXPECT_EQ(run.pauses, 1);
    EXPECT_EQ(std::filesystem::file_size("sol.bmp"), 138u);
  }
  {
    TempDir dir;
    std::filesystem::create_directory("sol.bmp");
    const RunOutcome run = runWith("5 5");
    EXPECT_EQ(run.status, EXIT_FAILED);
    EXPECT_EQ(run.errors, "Impossible d'ecrire sol.bmp : un dossier porte ce nom\n");
    EXPECT_EQ(std::filesystem::file_size("nosol.bmp"), 82u);
    // The closing line is printed even though the status reports a failure.
    EXPECT_NE(run.output.find("Ok...\n"), std::string::npos);
  }
}

TEST(RunTest, AnErrorComesAfterTheDialogueBeforeIt) {
  // Standard output and standard error taken by one file, as `> log 2>&1` does.
  TempDir dir;
  std::filesystem::create_directory("nosol.bmp");
  const testing::Stream input = testing::streamWith("5 5");
  const testing::Stream log(std::tmpfile(), &std::fclose);
  int32_t status = 0;
  {
    // The inner block ends the console's life before the shared log is read.
    Console console(log.get(), false);
    status = runLaby(input.get(), console, log.get(), 12345, [] {});
  }
  EXPECT_EQ(status, EXIT_FAILED);
  EXPECT_EQ(testing::readStream(log.get()),
            std::string(OPENING) +
                "Zones : 4       \rZones : 3       \rZones : 2       \r"
                "Sauvegarde laby sans solution...\n"
                "Impossible d'ecrire nosol.bmp : un dossier porte ce nom\n"
                "Resolution Laby...\nSauvegarde laby avec solution...\nOk...\n");
}

TEST(RunTest, AMissingDirectoryIsToldInFrench) {
  TempDir dir;
  // The link points into a directory that does not exist, so the save fails with ENOENT; the link
  // itself must survive the attempt.
  std::filesystem::create_symlink("missing/nosol.bmp", "nosol.bmp");
  const RunOutcome run = runWith("5 5");
  EXPECT_EQ(run.status, EXIT_FAILED);
  EXPECT_EQ(run.errors, "Impossible d'ecrire nosol.bmp : dossier introuvable\n");
  EXPECT_TRUE(std::filesystem::is_symlink("nosol.bmp"));
  EXPECT_EQ(std::filesystem::file_size("sol.bmp"), 138u);
}

TEST(ErrorTextTest, TheCausesAUserMeetsAreInFrench) {
  struct Case {
    int error;
    const char* text;
  };
  // ENOENT is worded as a missing directory because a missing picture is simply created: only its
  // directory can be what was not found.
  const Case cases[] = {
      {EACCES, "permission refusee"},
      {EPERM, "permission refusee"},
      {EISDIR, "un dossier porte ce nom"},
      {ENOSPC, "disque plein"},
      {EROFS, "systeme de fichiers en lecture seule"},
      {EMFILE, "trop de fichiers ouverts"},
      {ENFILE, "trop de fichiers ouverts"},
      {EFBIG, "fichier trop grand"},
      {ENOENT, "dossier introuvable"},
      {ENOTDIR, "dossier introuvable"},
      {ENAMETOOLONG, "nom trop long"},
      {ELOOP, "trop de liens symboliques"},
      {EDQUOT, "quota disque atteint"},
      {EIO, "erreur d'entree-sortie"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(writeFailureText(c.error), c.text);
  }
}

}  // namespace
}  // namespace laby
