#include "platform/file_replacement.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <mutex>
#else
#include <pthread.h>

#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>

#include "platform/blocked_signals.h"
#include "platform/terminating_signals.h"
#endif

namespace laby {

namespace {

// Temporary names tried, one after the other, when an earlier one is taken (left by a process
// that was killed outright, which no handler can clean up after).
constexpr int TEMPORARY_ATTEMPTS = 100;

// The temporary of `final` for this process: "sol.bmp" gives "sol.bmp.<process>.tmp", then
// "sol.bmp.<process>-1.tmp" and so on.
std::string temporaryNameFor(const std::string& final, unsigned long process, int attempt) {
  // Appended piece by piece: GCC 12 warns of overlapping copies in the chained operator+.
  std::string name = final;
  name += '.';
  name += std::to_string(process);
  if (attempt > 0) {
    name += '-';
    name += std::to_string(attempt);
  }
  name += ".tmp";
  return name;
}

// The process whose temporary of `final` (a name without its directory) the file `name` is,
// 0 when temporaryNameFor gives `name` for no process and attempt: digits without a leading
// zero, the attempt 1 to TEMPORARY_ATTEMPTS - 1, a process number up to `largest`. Written
// for the narrow names of Linux and the wide ones of Windows.
template <typename Char>
unsigned long processOfTemporary(std::basic_string_view<Char> name,
                                 std::basic_string_view<Char> final, unsigned long largest) {
  static constexpr Char SUFFIX[] = {Char('.'), Char('t'), Char('m'), Char('p')};
  constexpr std::basic_string_view<Char> suffix(SUFFIX, std::size(SUFFIX));
  if (name.size() < final.size() + 1 + suffix.size() || name.substr(0, final.size()) != final ||
      name[final.size()] != Char('.') || name.substr(name.size() - suffix.size()) != suffix) {
    return 0;
  }
  name = name.substr(final.size() + 1, name.size() - final.size() - 1 - suffix.size());
  // Reads a number at the front of `name`, up to `limit`; 0 when there is none.
  const auto number = [&name](unsigned long limit) -> unsigned long {
    if (name.empty() || name.front() == Char('0')) return 0;
    unsigned long value = 0;
    while (!name.empty() && name.front() >= Char('0') && name.front() <= Char('9')) {
      const auto digit = static_cast<unsigned long>(name.front() - Char('0'));
      if (value > (limit - digit) / 10) return 0;
      value = value * 10 + digit;
      name.remove_prefix(1);
    }
    return value;
  };
  const unsigned long process = number(largest);
  if (process == 0) return 0;
  if (name.empty()) return process;
  if (name.front() != Char('-')) return 0;
  name.remove_prefix(1);
  const unsigned long attempt = number(TEMPORARY_ATTEMPTS - 1);
  return attempt != 0 && name.empty() ? process : 0;
}

}  // namespace

#ifdef _WIN32

namespace {

// The temporary the console control handler removes. The handler runs on a thread of its own,
// so the path is kept here, under a lock, rather than in the object.
constexpr size_t GUARDED_PATH_CHARS = 32768;
std::mutex guardLock;
wchar_t guardedPath[GUARDED_PATH_CHARS];
bool guardTaken = false;

// Ctrl-C, Ctrl-Break or the console closing: the temporary goes, then the next handler (the
// system's, which ends the process) takes the event. The file is open with FILE_SHARE_DELETE,
// so the deletion goes through; the name disappears once the ending process closes it.
BOOL WINAPI removeOnControl(DWORD) {
  const std::lock_guard<std::mutex> held(guardLock);
  if (guardTaken) DeleteFileW(guardedPath);
  return FALSE;
}

bool takeGuard(const std::wstring& path) {
  const std::lock_guard<std::mutex> held(guardLock);
  if (guardTaken || path.size() >= GUARDED_PATH_CHARS) return false;
  std::memcpy(guardedPath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  guardTaken = true;
  SetConsoleCtrlHandler(removeOnControl, TRUE);
  return true;
}

void releaseGuard() {
  const std::lock_guard<std::mutex> held(guardLock);
  SetConsoleCtrlHandler(removeOnControl, FALSE);
  guardTaken = false;
}

// The errno for a system error code, as the C runtime would give it.
int errnoOf(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
      return EINVAL;
    default:
      return EIO;
  }
}

// A narrow name as the C runtime reads it, in the ANSI code page; empty when it cannot be read.
std::wstring widen(const std::string& name) {
  const int size = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), size);
  wide.resize(static_cast<size_t>(size - 1));
  return wide;
}

// Where the name of the file in `path` begins, after its directory.
size_t baseNameStart(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

// Whether the process numbered `id` has ended: none of that number exists, or the one that
// does has exited and only its handle is left.
bool processEnded(DWORD id) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Removes the temporaries of `final` left by processes that have ended: a process ended from
// the task manager, or a power loss, runs no handler. Only plain files of exactly the names
// this program gives are removed, never a link or a junction; a temporary whose process still
// runs, or may not be looked at, is kept. What cannot be listed or removed is left: it takes
// nothing from the new content.
void removeStaleTemporaries(const std::wstring& final) {
  const size_t start = baseNameStart(final);
  const std::wstring directory = final.substr(0, start);
  const std::wstring base = final.substr(start);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((directory + base + L".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    constexpr DWORD NOT_PLAIN = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((found.dwFileAttributes & NOT_PLAIN) != 0) continue;
    const unsigned long process =
        processOfTemporary<wchar_t>(found.cFileName, base, static_cast<unsigned long>(MAXDWORD));
    if (process != 0 && processEnded(static_cast<DWORD>(process))) {
      DeleteFileW((directory + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

FileReplacement::FileReplacement(const char* name) : final_(name) {
  wideFinal_ = widen(final_);
  if (wideFinal_.empty()) {
    fail(final_.empty() ? ENOENT : EINVAL);
    return;
  }
  const DWORD attributes = GetFileAttributesW(wideFinal_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      fail(EISDIR);
      return;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      fail(EACCES);
      return;
    }
  }
  removeStaleTemporaries(wideFinal_);
  for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
    const std::string temporary = temporaryNameFor(final_, GetCurrentProcessId(), attempt);
    const std::wstring wide = widen(temporary);
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = handle;
      temporary_ = temporary;
      wideTemporary_ = wide;
      guarded_ = takeGuard(wide);
      return;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      fail(errnoOf(code));
      return;
    }
  }
  fail(EEXIST);
}

int FileReplacement::write(const uint8_t* bytes, size_t count) {
  if (error_ != 0) return error_;
  while (count > 0) {
    const DWORD part = count < (DWORD{1} << 30) ? static_cast<DWORD>(count) : DWORD{1} << 30;
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes, part, &written, nullptr)) {
      return fail(errnoOf(GetLastError()));
    }
    if (written == 0) return fail(EIO);
    bytes += written;
    count -= written;
  }
  return 0;
}

int FileReplacement::writeOut() {
  return FlushFileBuffers(static_cast<HANDLE>(handle_)) ? 0 : errnoOf(GetLastError());
}

int FileReplacement::commit() {
  if (error_ != 0) return error_;
  // The content is on the disk before the name leads to it, and the rename is written
  // through before it returns: a system crash cannot leave the name on an empty file.
  if (const int error = finishWriteOut(); error != 0) return fail(error);
  const HANDLE handle = static_cast<HANDLE>(handle_);
  handle_ = nullptr;
  if (!CloseHandle(handle)) return fail(errnoOf(GetLastError()));
  if (!MoveFileExW(wideTemporary_.c_str(), wideFinal_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(errnoOf(GetLastError()));
  }
  temporary_.clear();
  wideTemporary_.clear();
  if (guarded_) releaseGuard();
  guarded_ = false;
  return 0;
}

void FileReplacement::abandon() {
  if (writingOut_.joinable()) writingOut_.join();
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  if (!wideTemporary_.empty()) DeleteFileW(wideTemporary_.c_str());
  temporary_.clear();
  wideTemporary_.clear();
  if (guarded_) releaseGuard();
  guarded_ = false;
}

FileReplacement::~FileReplacement() { abandon(); }

#else

namespace {

constexpr const auto& GUARDED_SIGNALS = TERMINATING_SIGNALS;
constexpr size_t GUARDED_COUNT = std::size(GUARDED_SIGNALS);
// Longer paths than this cannot be opened (PATH_MAX), so they never need guarding.
constexpr size_t GUARDED_PATH_BYTES = 4096;
// How many symbolic links a name may lead through, as the system allows.
constexpr int MAX_LINKS = 40;

// The temporary the signal handlers remove. A handler cannot reach the object, so the path is
// kept here; it and the dispositions change only while the guarded signals are blocked on the
// guarding thread, the one that makes the temporary. The other threads of the program (those
// that generate and encode) do not block them, so a signal that comes meanwhile may run the
// handler on one of them: that handler passes it on to the guarding thread, which takes it once
// what the handler looks at is whole again.
char guardedPath[GUARDED_PATH_BYTES];
volatile sig_atomic_t guardTaken = 0;
HandlingThread guardingThread;
struct sigaction previousActions[GUARDED_COUNT];
bool handled[GUARDED_COUNT];

// Removes the temporary, then ends the program as the signal's default action would: the
// signal is blocked while its handler runs, so the raised one is taken as the handler returns.
// On a thread other than the guarding one it only passes the signal on. Only async-signal-safe
// calls are made here.
void removeGuarded(int signalNumber) {
  if (guardingThread.passedOn(signalNumber)) return;
  const int savedErrno = errno;
  if (guardTaken != 0) unlink(guardedPath);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

sigset_t guardedSignals() { return signalSetOf(GUARDED_SIGNALS, GUARDED_COUNT); }

// Called with the signals held, before the temporary is made, so that the handlers are in
// force from its first moment whichever thread a signal comes to. Only the signals left to
// their default action are taken over.
bool takeGuard(const std::string& path) {
  if (guardTaken != 0 || path.size() >= GUARDED_PATH_BYTES) return false;
  std::memcpy(guardedPath, path.c_str(), path.size() + 1);
  guardingThread.setToThisOne();
  guardTaken = 1;
  for (size_t i = 0; i < GUARDED_COUNT; ++i) {
    sigaction(GUARDED_SIGNALS[i], nullptr, &previousActions[i]);
    handled[i] = leftToDefault(previousActions[i]);
    if (!handled[i]) continue;
    struct sigaction action {};
    action.sa_handler = removeGuarded;
    action.sa_mask = guardedSignals();
    action.sa_flags = SA_RESTART;
    sigaction(GUARDED_SIGNALS[i], &action, nullptr);
  }
  return true;
}

// Called with the signals held.
void releaseGuard() {
  for (size_t i = 0; i < GUARDED_COUNT; ++i) {
    if (handled[i]) sigaction(GUARDED_SIGNALS[i], &previousActions[i], nullptr);
  }
  guardTaken = 0;
}

// The file `name` stands for: the name itself or, when it is a symbolic link, the end of its
// chain of links. `exists` tells whether there is a file there, described by `info`. 0, or the
// errno of why the name cannot be followed; a missing directory on the way is told when the
// temporary cannot be made in it.
int followLinks(const char* name, std::string& path, struct stat& info, bool& exists) {
  path = name;
  exists = false;
  for (int links = 0;; ++links) {
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      return 0;
    }
    if (links == MAX_LINKS) return ELOOP;
    char target[GUARDED_PATH_BYTES];
    const ssize_t size = readlink(path.c_str(), target, sizeof target);
    if (size < 0) return errno;
    if (static_cast<size_t>(size) == sizeof target) return ENAMETOOLONG;
    std::string next(target, static_cast<size_t>(size));
    const size_t slash = path.rfind('/');
    if (next.front() != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
    path = next;
  }
}

// The directory `path` is in, and its name within it.
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string baseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

using Directory = std::unique_ptr<DIR, int (*)(DIR*)>;

// Removes the temporaries of `final` left by processes that no longer exist: a process killed
// outright (SIGKILL, a power loss) runs no handler. Only regular files of exactly the names
// this program gives are removed, never a link; a temporary whose process still runs, for
// this user or another (EPERM), is kept. The processes are those this one can see: a
// directory shared with another machine, or with a container of its own process numbers, can
// lose the temporary of a run there. What cannot be read or removed is left: it takes nothing
// from the new content.
void removeStaleTemporaries(const std::string& final) {
  const Directory directory(opendir(directoryOf(final).c_str()), closedir);
  if (!directory) return;
  const std::string base = baseNameOf(final);
  const int descriptor = dirfd(directory.get());
  while (const dirent* entry = readdir(directory.get())) {
    const unsigned long process =
        processOfTemporary<char>(entry->d_name, base, static_cast<unsigned long>(INT_MAX));
    if (process == 0) continue;
    struct stat info {};
    if (fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    if (kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH) continue;
    unlinkat(descriptor, entry->d_name, 0);
  }
}

// Whether a failed fsync says only that the file system does not write out on demand.
bool cannotWriteOut(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Writes out the entry of a name just renamed in `directory`, so that after a system crash
// the name leads to the new content. Its failure is not one of the replacement: the rename is
// done and every reader already has the new content, and the content itself is on the disk,
// so after a crash the name holds either picture whole. Some file systems refuse to write out
// a directory at all (EINVAL).
void syncDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

}  // namespace

FileReplacement::FileReplacement(const char* name) {
  if (*name == '\0') {
    fail(ENOENT);
    return;
  }
  struct stat info {};
  bool exists = false;
  if (const int error = followLinks(name, final_, info, exists); error != 0) {
    fail(error);
    return;
  }
  if (exists && S_ISDIR(info.st_mode)) {
    fail(EISDIR);
    return;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    descriptor_ = open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor_ < 0) fail(errno);
    return;
  }
  // A file the program may not write is refused, as opening it would be, although the
  // directory would let the rename replace it.
  if (exists && access(final_.c_str(), W_OK) != 0) {
    fail(errno);
    return;
  }
  removeStaleTemporaries(final_);
  for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
    const std::string temporary =
        temporaryNameFor(final_, static_cast<unsigned long>(getpid()), attempt);
    if (temporary.size() >= GUARDED_PATH_BYTES) {
      fail(ENAMETOOLONG);
      return;
    }
    int error = 0;
    {
      const BlockedSignals held(guardedSignals());
      const bool guarded = takeGuard(temporary);
      descriptor_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (descriptor_ >= 0) {
        temporary_ = temporary;
        guarded_ = guarded;
      } else {
        error = errno;
        if (guarded) releaseGuard();
      }
    }
    if (descriptor_ >= 0) {
      // The new content keeps the permissions of the file it replaces. When they cannot be
      // given, the replacement fails rather than put in place a file others may read where
      // the earlier one was private.
      if (exists && fchmod(descriptor_, info.st_mode & 0777) != 0) fail(errno);
      return;
    }
    if (error != EEXIST) {
      fail(error);
      return;
    }
  }
  fail(EEXIST);
}

int FileReplacement::write(const uint8_t* bytes, size_t count) {
  if (error_ != 0) return error_;
  // Only Linux reads it, below.
  [[maybe_unused]] const auto from = static_cast<off_t>(written_);
  while (count > 0) {
    const ssize_t written = ::write(descriptor_, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return fail(errno);
    if (written == 0) return fail(EIO);
    bytes += written;
    count -= static_cast<size_t>(written);
    written_ += static_cast<int64_t>(written);
  }
#ifdef __linux__
  // The disk starts on these bytes now, while the next ones are made, so that writing the
  // content out before the rename waits only for what is left. It only asks for what the
  // write-out does anyway, whose result alone counts.
  const off_t size = static_cast<off_t>(written_) - from;
  if (!temporary_.empty()) sync_file_range(descriptor_, from, size, SYNC_FILE_RANGE_WRITE);
#endif
  return 0;
}

// A device or a pipe, written directly, has nothing to write out. A file system that cannot
// write out on demand (EINVAL, ENOSYS, ENOTSUP: some network and user-space ones) keeps the
// picture as safe as it keeps any file, which is no reason to refuse it.
int FileReplacement::writeOut() {
  if (temporary_.empty() || fsync(descriptor_) == 0 || cannotWriteOut(errno)) return 0;
  return errno;
}

int FileReplacement::commit() {
  if (error_ != 0) return error_;
  // The content is on the disk before the name leads to it: a system crash right after the
  // rename could otherwise leave the name on an empty or partly written file.
  if (const int error = finishWriteOut(); error != 0) return fail(error);
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (close(descriptor) != 0) return fail(errno);
  if (temporary_.empty()) return 0;
  {
    const BlockedSignals held(guardedSignals());
    if (rename(temporary_.c_str(), final_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    if (guarded_) releaseGuard();
    guarded_ = false;
  }
  syncDirectory(directoryOf(final_));
  return 0;
}

void FileReplacement::abandon() {
  if (writingOut_.joinable()) writingOut_.join();
  const BlockedSignals held(guardedSignals());
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  if (guarded_) releaseGuard();
  guarded_ = false;
}

FileReplacement::~FileReplacement() { abandon(); }

#endif

void FileReplacement::startWriteOut() {
  if (error_ != 0 || writingOut_.joinable()) return;
  // Without a thread, commit() writes the content out itself.
  try {
    writingOut_ = std::thread([this] { writeOutResult_ = writeOut(); });
  } catch (const std::system_error&) {
  }
}

int FileReplacement::finishWriteOut() {
  if (!writingOut_.joinable()) return writeOut();
  writingOut_.join();
  return writeOutResult_;
}

int FileReplacement::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  abandon();
  return error_;
}

}  // namespace laby
