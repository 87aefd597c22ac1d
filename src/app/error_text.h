#pragma once

#include <string>

namespace laby {

// Why something could not be written, in the French of the program's messages: the causes a
// user meets in their own words (permission refused, a directory in the way, a full disk, a
// read-only file system, too many open files, a file past the size limit, a missing directory,
// a name too long, a loop of symbolic links, a disk quota, an input-output error), any other
// one as the system's own text.
std::string writeFailureText(int error);

}  // namespace laby
