#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/blocked_signals.h"
#include "platform/terminating_signals.h"
#include "support/size_limit.h"
#include "support/temp_dir.h"

namespace laby {
namespace {

using testing::readFile;
using testing::SizeLimit;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string CONTENT = "the new picture";

int writeAll(FileReplacement& file, const std::string& text) {
  return file.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The names in the working directory.
std::set<std::string> names() {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(".")) found.insert(entry.path().filename());
  return found;
}

void writeFile(const char* name, const std::string& text) { std::ofstream(name) << text; }

// The handler of a signal as it stands now.
void (*disposition(int signalNumber))(int) {
  struct sigaction action {};
  sigaction(signalNumber, nullptr, &action);
  return action.sa_handler;
}

// The two ways a replacement is written out: in the commit, or started ahead of it on a
// thread of its own, of which nothing shows until the commit.
struct WriteOut {
  bool early;
  const char* name;
};
constexpr WriteOut WRITE_OUTS[] = {{false, "written out in the commit"},
                                   {true, "written out early"}};

// Writes CONTENT, then starts the write-out if `writeOut` is the early one.
int writeContent(FileReplacement& file, const WriteOut& writeOut) {
  const int error = writeAll(file, CONTENT);
  if (error == 0 && writeOut.early) file.startWriteOut();
  return error;
}

TEST(FileReplacementTest, TakesTheNameOnlyOnceCommitted) {
  for (const WriteOut& writeOut : WRITE_OUTS) {
    SCOPED_TRACE(writeOut.name);
    TempDir dir;
    writeFile("p.bmp", "earlier");
    FileReplacement file("p.bmp");
    ASSERT_EQ(file.error(), 0);
    const std::string temporary = file.temporaryName();
    EXPECT_EQ(temporary.rfind("p.bmp.", 0), 0u) << temporary;
    ASSERT_EQ(writeContent(file, writeOut), 0);
    EXPECT_EQ(names(), (std::set<std::string>{"p.bmp", temporary}));
    EXPECT_EQ(readFile("p.bmp"), "earlier");
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(names(), std::set<std::string>{"p.bmp"});
    EXPECT_EQ(readFile("p.bmp"), CONTENT);
    EXPECT_EQ(file.temporaryName(), "");
  }
}

TEST(FileReplacementTest, NotCommittedLeavesTheEarlierFileAndNoTemporary) {
  for (const WriteOut& writeOut : WRITE_OUTS) {
    SCOPED_TRACE(writeOut.name);
    TempDir dir;
    writeFile("p.bmp", "earlier");
    {
      FileReplacement file("p.bmp");
      ASSERT_EQ(writeContent(file, writeOut), 0);
    }
    {
      FileReplacement file("p.bmp");
      ASSERT_EQ(writeContent(file, writeOut), 0);
      file.abandon();
    }
    EXPECT_EQ(names(), std::set<std::string>{"p.bmp"});
    EXPECT_EQ(readFile("p.bmp"), "earlier");
  }
}

TEST(FileReplacementTest, AFailedRenameRemovesTheTemporary) {
  TempDir dir;
  FileReplacement file("p.bmp");
  ASSERT_EQ(writeAll(file, CONTENT), 0);
  // Something takes the name while the file is written: a directory, with a file of its own.
  fs::create_directory("p.bmp");
  writeFile("p.bmp/inside", "kept");
  EXPECT_EQ(file.commit(), EISDIR);
  EXPECT_EQ(file.error(), EISDIR);
  EXPECT_EQ(names(), std::set<std::string>{"p.bmp"});
  EXPECT_EQ(readFile("p.bmp/inside"), "kept");
}

TEST(FileReplacementTest, AFailedWriteRemovesTheTemporary) {
  TempDir dir;
  writeFile("p.bmp", "earlier");
  {
    const SizeLimit limit(1000);
    FileReplacement file("p.bmp");
    EXPECT_EQ(writeAll(file, std::string(4000, 'x')), EFBIG);
    EXPECT_EQ(file.error(), EFBIG);
    EXPECT_EQ(writeAll(file, CONTENT), EFBIG) << "nothing is written after a failure";
    EXPECT_EQ(file.commit(), EFBIG);
  }
  EXPECT_EQ(names(), std::set<std::string>{"p.bmp"});
  EXPECT_EQ(readFile("p.bmp"), "earlier");
}

TEST(FileReplacementTest, WhatCannotBeReplacedIsRefusedBeforeAnythingIsCreated) {
  TempDir dir;
  fs::create_directory("folder.bmp");
  fs::create_symlink("missing/p.bmp", "broken.bmp");
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {
      {"folder.bmp", EISDIR}, {"missing/p.bmp", ENOENT},
      {"broken.bmp", ENOENT}, {"folder.bmp/../missing/p.bmp", ENOENT},
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileReplacement file(c.name);
    EXPECT_EQ(file.error(), c.error);
    EXPECT_EQ(file.commit(), c.error);
    EXPECT_EQ(names(), (std::set<std::string>{"folder.bmp", "broken.bmp"}));
    EXPECT_TRUE(fs::is_empty("folder.bmp"));
  }
}

TEST(FileReplacementTest, ALinkStandsForTheFileItLeadsTo) {
  TempDir dir;
  fs::create_directory("pictures");
  writeFile("pictures/p.bmp", "earlier");
  fs::create_symlink("pictures/p.bmp", "link.bmp");
  fs::create_symlink("link.bmp", "link-to-link.bmp");
  FileReplacement file("link-to-link.bmp");
  ASSERT_EQ(file.error(), 0);
  EXPECT_EQ(file.temporaryName().rfind("pictures/p.bmp.", 0), 0u) << file.temporaryName();
  ASSERT_EQ(writeAll(file, CONTENT), 0);
  ASSERT_EQ(file.commit(), 0);
  EXPECT_TRUE(fs::is_symlink("link.bmp"));
  EXPECT_TRUE(fs::is_symlink("link-to-link.bmp"));
  EXPECT_EQ(readFile("pictures/p.bmp"), CONTENT);
  EXPECT_EQ(std::distance(fs::directory_iterator("pictures"), fs::directory_iterator()), 1);
}

// The number of a process that has ended and been waited for.
pid_t endedProcess() {
  const pid_t child = fork();
  if (child == 0) std::_Exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(FileReplacementTest, StaleTemporariesGoFromBesideTheFileALinkLeadsTo) {
  TempDir dir;
  const std::string ended = std::to_string(endedProcess());
  ASSERT_EQ(kill(std::stoi(ended), 0), -1);
  fs::create_directory("pictures");
  writeFile("pictures/p.bmp", "earlier");
  fs::create_symlink("pictures/p.bmp", "p.bmp");
  const std::string stale = "pictures/p.bmp." + ended + ".tmp";
  const std::string besideTheLink = "p.bmp." + ended + ".tmp";
  writeFile(stale.c_str(), "left");
  writeFile(besideTheLink.c_str(), "left");
  FileReplacement file("p.bmp");
  ASSERT_EQ(file.error(), 0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(readFile(besideTheLink), "left");
}

TEST(FileReplacementTest, ADeviceIsWrittenDirectly) {
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "this system has no /dev/null";
  FileReplacement file("/dev/null");
  ASSERT_EQ(file.error(), 0);
  EXPECT_EQ(file.temporaryName(), "");
  EXPECT_EQ(writeAll(file, CONTENT), 0);
  EXPECT_EQ(file.commit(), 0);
}

TEST(FileReplacementTest, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir dir;
  writeFile("p.bmp", "earlier");
  fs::permissions("p.bmp", fs::perms::owner_read | fs::perms::owner_write);
  FileReplacement file("p.bmp");
  ASSERT_EQ(writeAll(file, CONTENT), 0);
  ASSERT_EQ(file.commit(), 0);
  EXPECT_EQ(fs::status("p.bmp").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Every signal that would end the program while a picture is written.
constexpr const auto& GUARDED = TERMINATING_SIGNALS;

TEST(FileReplacementTest, HandlersAreInForceOnlyWhileATemporaryExists) {
  TempDir dir;
  for (const int signalNumber : GUARDED) {
    SCOPED_TRACE(signalNumber);
    ASSERT_EQ(disposition(signalNumber), SIG_DFL);
    {
      FileReplacement committed("p.bmp");
      EXPECT_NE(disposition(signalNumber), SIG_DFL);
      ASSERT_EQ(committed.commit(), 0);
      EXPECT_EQ(disposition(signalNumber), SIG_DFL);
    }
    {
      FileReplacement abandoned("p.bmp");
      EXPECT_NE(disposition(signalNumber), SIG_DFL);
    }
    EXPECT_EQ(disposition(signalNumber), SIG_DFL);
    FileReplacement refused("missing/p.bmp");
    EXPECT_EQ(disposition(signalNumber), SIG_DFL);
  }
}

// What the death tests run in their child process, which dumps no core.
void noCore() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

[[noreturn]] void writeThenRaise(int signalNumber) {
  noCore();
  FileReplacement file("p.bmp");
  writeAll(file, CONTENT);
  raise(signalNumber);
  std::_Exit(0);
}

[[noreturn]] void writePastTheSizeLimit() {
  noCore();
  const rlimit small{1000, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &small);
  FileReplacement file("p.bmp");
  writeAll(file, std::string(4000, 'x'));
  std::_Exit(0);
}

volatile sig_atomic_t timesCaught = 0;

void countSignal(int) { timesCaught = timesCaught + 1; }

// Exits with 0 when the signal, given the disposition `kept` beforehand (ignored, or caught by
// a handler of someone else's), keeps it during the replacement, that disposition takes the
// signal, and the replacement completes.
[[noreturn]] void keepThenRaise(int signalNumber, void (*kept)(int)) {
  noCore();
  std::signal(signalNumber, kept);
  FileReplacement file("p.bmp");
  const bool unchanged = disposition(signalNumber) == kept;
  writeAll(file, CONTENT);
  raise(signalNumber);
  const bool taken = kept == SIG_IGN || timesCaught == 1;
  std::_Exit(unchanged && taken && file.commit() == 0 ? 0 : 1);
}

sigset_t guardedSet() { return signalSetOf(GUARDED, std::size(GUARDED)); }

bool pendingHere(int signalNumber) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signalNumber) == 1;
}

// The signal lands on a thread of the program's own that does not block it, while the thread
// that writes the file holds it back (as it does while it changes what the handler reads). The
// handler there only passes it on: it waits on the writing thread, which says so on standard
// error, with the temporary still in place, then lets it through and is ended by it. Exits
// with 2 when the signal never comes to the writing thread.
[[noreturn]] void writeThenSignalAnotherThread(int signalNumber) {
  noCore();
  FileReplacement file("p.bmp");
  writeAll(file, CONTENT);
  {
    const BlockedSignals held(guardedSet());
    std::atomic<bool> unblocked{false};
    std::thread taker([&unblocked] {
      const sigset_t set = guardedSet();
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      unblocked = true;
      for (;;) pause();
    });
    while (!unblocked) std::this_thread::yield();
    pthread_kill(taker.native_handle(), signalNumber);
    taker.detach();
    // A bound on the wait, not a measure: the signal comes in microseconds or not at all.
    for (int polls = 0; polls < 10000 && !pendingHere(signalNumber); ++polls) usleep(1000);
    if (!pendingHere(signalNumber)) std::_Exit(2);
    std::fprintf(stderr, "passed on, temporary %s\n",
                 fs::exists(file.temporaryName()) ? "in place" : "gone");
  }
  std::_Exit(0);
}

// A signal while the file is written removes the temporary and ends the process with the
// signal's own status; the earlier file stays as it was. The death tests fork, so the child
// works in the test's own directory.
TEST(FileReplacementDeathTest, ASignalWhileWritingRemovesTheTemporary) {
  for (const int signalNumber : GUARDED) {
    SCOPED_TRACE(signalNumber);
    TempDir dir;
    writeFile("p.bmp", "earlier");
    EXPECT_EXIT(writeThenRaise(signalNumber), ::testing::KilledBySignal(signalNumber), "");
    EXPECT_EQ(names(), std::set<std::string>{"p.bmp"});
    EXPECT_EQ(readFile("p.bmp"), "earlier");
  }
}

TEST(FileReplacementDeathTest, ASignalOnAnotherThreadIsPassedToTheWritingOne) {
  for (const int signalNumber : GUARDED) {
    SCOPED_TRACE(signalNumber);
    TempDir dir;
    writeFile("p.bmp", "earlier");
    EXPECT_EXIT(writeThenSignalAnotherThread(signalNumber), ::testing::KilledBySignal(signalNumber),
                "passed on, temporary in place");
    EXPECT_EQ(names(), std::set<std::string>{"p.bmp"});
    EXPECT_EQ(readFile("p.bmp"), "earlier");
  }
}

TEST(FileReplacementDeathTest, TheSizeLimitEndsTheProcessWithoutATemporary) {
  TempDir dir;
  writeFile("p.bmp", "earlier");
  EXPECT_EXIT(writePastTheSizeLimit(), ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(names(), std::set<std::string>{"p.bmp"});
  EXPECT_EQ(readFile("p.bmp"), "earlier");
}

TEST(FileReplacementDeathTest, ASignalIgnoredOrCaughtElsewhereKeepsItsDisposition) {
  for (const auto kept : {SIG_IGN, &countSignal}) {
    for (const int signalNumber : GUARDED) {
      SCOPED_TRACE(::testing::Message()
                   << signalNumber << (kept == SIG_IGN ? " ignored" : " caught"));
      TempDir dir;
      writeFile("p.bmp", "earlier");
      EXPECT_EXIT(keepThenRaise(signalNumber, kept), ::testing::ExitedWithCode(0), "");
      EXPECT_EQ(names(), std::set<std::string>{"p.bmp"});
      EXPECT_EQ(readFile("p.bmp"), CONTENT);
    }
  }
}

}  // namespace
}  // namespace laby
