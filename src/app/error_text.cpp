/*
 * Maps the errno value of a failed write to a short French phrase without accents, errors with the
 * same meaning sharing one.
 */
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
    case EFBIG:
      return "fichier trop grand";
    case ENOENT:
    case ENOTDIR:
      return "dossier introuvable";
    case ENAMETOOLONG:
      return "nom trop long";
    case ELOOP:
      return "trop de liens symboliques";
#ifdef EDQUOT
    // Guarded because EDQUOT is not defined on every platform.
    case EDQUOT:
      return "quota disque atteint";
#endif
    case EIO:
      return "erreur d'entree-sortie";
    default:
      // The text is copied into the returned string, so a later strerror call cannot change it.
      return std::strerror(error);
  }
}

}  // namespace laby
