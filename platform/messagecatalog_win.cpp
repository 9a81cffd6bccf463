#include "platform/messagecatalog.h"

// Windows has no gettext of its own and the Windows build ships no
// catalogues: the texts stay as written.

namespace lexoria {

void useMessageCatalog(const char *, const std::vector<std::string> &) { }

const char *translated(const char *msgid)
{
    return msgid;
}

const char *translatedPlural(const char *singular, const char *plural, unsigned long n)
{
    return n == 1 ? singular : plural;
}

} // namespace lexoria
