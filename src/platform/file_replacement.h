#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace laby {

// The new content of a named file, which takes the file's place whole or not at all. The bytes
// go to a temporary file created beside the final one (its name and a suffix of this process's
// own, created exclusively, so that nothing else is ever overwritten), and the temporary is
// renamed over the final name only once every byte is written out to the disk and the file
// closed; the directory's new entry is then written out too. Until then the file of that name,
// if there is one, stays exactly as it was, and after a system crash or a power loss the name
// holds either the earlier content or the new one, whole.
//
// A process killed outright leaves its temporary; the next replacement of the same name
// removes those whose process no longer exists before it makes its own (only regular files
// named as this class names them, beside the final file).
//
// Whatever stops the replacement first removes the temporary: a failed write, close or rename,
// the object going out of scope without commit(), and the signals that end a program from
// outside (SIGINT, SIGTERM, SIGHUP, and SIGXFSZ when a file grows past the size limit). Their
// handlers are in force only while a temporary exists; they remove it and end the program with
// the signal's own status. A signal the program was started with ignored stays ignored (a
// write past the size limit then fails with EFBIG). On Windows a console control handler
// (Ctrl-C, Ctrl-Break, a closed console) removes the temporary. One replacement at a time is
// guarded; the program writes one file at a time.
//
// A final name that is a symbolic link stands for the file the link leads to, as it would for
// a plain open: that file is replaced, and the temporary is made in its directory. A final name
// that is neither a regular file nor a directory (a device such as /dev/full, a pipe) has no
// content to keep: it is opened and written directly. A directory in the way, or a file the
// program may not write, is refused before anything is created.
class FileReplacement {
 public:
  // Prepares the replacement of `name`; error() tells whether it can go ahead.
  explicit FileReplacement(const char* name);

  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Removes the temporary unless commit() put it in place.
  ~FileReplacement();

  // 0 while the replacement can go on, otherwise the errno of what made it fail.
  int error() const { return error_; }

  // Appends `count` bytes. 0, or the errno of the failure, which also abandons the replacement.
  // On Linux the disk starts on them at once, so that the write-out waits only for the rest.
  int write(const uint8_t* bytes, size_t count);

  // Starts writing the content out to the disk on a thread of its own, so that the program
  // goes on with other work meanwhile; commit() waits for it and fails as it would have failed
  // itself. Nothing more may be written after it.
  void startWriteOut();

  // Closes the temporary and renames it over the final name. 0 once the new content is in
  // place; otherwise the errno of the first failure, the temporary removed and the earlier
  // file untouched.
  int commit();

  // Gives the replacement up: the temporary is closed and removed, the earlier file untouched.
  void abandon();

  // The name of the temporary while it exists, empty otherwise.
  const std::string& temporaryName() const { return temporary_; }

 private:
  int fail(int error);
  // Writes the content out to the disk before it takes the final name: 0, or the errno of the
  // failure.
  int writeOut();
  // The result of writeOut(), waited for when startWriteOut() began it.
  int finishWriteOut();

  std::string final_;
  std::string temporary_;
  int error_ = 0;
#ifdef _WIN32
  // The system's handle of the open file (a HANDLE), null when none is open.
  void* handle_ = nullptr;
  std::wstring wideFinal_;
  std::wstring wideTemporary_;
#else
  int descriptor_ = -1;
  // The bytes written so far.
  int64_t written_ = 0;
#endif
  bool guarded_ = false;
  std::thread writingOut_;
  // writeOut()'s result on writingOut_, read once the thread is joined.
  int writeOutResult_ = 0;
};

}  // namespace laby
