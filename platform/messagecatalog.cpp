#include "platform/messagecatalog.h"

#include <clocale>

#include <libintl.h>
#include <sys/stat.h>

namespace lexoria {

namespace {

// Null until a catalogue is bound: lookups then never reach gettext, so an
// in-process caller keeps the texts as written whatever its environment.
const char *g_domain = nullptr;

bool isFolder(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void useMessageCatalog(const char *domain, const std::vector<std::string> &folders)
{
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    for (const std::string &folder : folders) {
        if (isFolder(folder)) {
            ::bindtextdomain(domain, folder.c_str());
            g_domain = domain;
            return;
        }
    }
}

const char *translated(const char *msgid)
{
    return g_domain ? ::dgettext(g_domain, msgid) : msgid;
}

const char *translatedPlural(const char *singular, const char *plural, unsigned long n)
{
    if (g_domain)
        return ::dngettext(g_domain, singular, plural, n);
    return n == 1 ? singular : plural;
}

} // namespace lexoria
