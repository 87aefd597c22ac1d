#include "app/error_text.h"

#include <cerrno>
#include <cstring>

namespace laby {

std::string writeFailureText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission refusee";
    case EISDIR:
      return "un dossier porte ce nom";
    case ENOSPC:
      return "disque plein";
    case EROFS:
      return "systeme de fichiers en lecture seule";
    case EMFILE:
    case ENFILE:
      return "trop de fichiers ouverts";
    default:
      return std::strerror(error);
  }
}

}  // namespace laby
