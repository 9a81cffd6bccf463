/*
 * Folds errno values into the small set of cause numbers that messages report, through one
 * stateless switch in which related errors share a number.
 */
#include "document/rawfile.h"

#include <cerrno>

namespace lexoria::Internal {

int causeOfError(int error)
{
    switch (error) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
    case EILSEQ:
    case EXDEV:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    case EBADF:
        return 6;
    case EMLINK:
        return 8;
    case ESPIPE:
        return 9;
    case EIO:
    case ENXIO:
    case ENODEV:
        return 10;
    case EBUSY:
    case ETXTBSY:
        return 11;
    case EAGAIN:
    case ENOLCK:
    case EDEADLK:
        return 12;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 13;
    case EOVERFLOW:
        return 14;
    // An errno not listed above, 0 included, becomes 1; no case yields 7.
    default:
        return 1;
    }
}

} // namespace lexoria::Internal
