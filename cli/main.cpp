#include "cli/translit.h"

#ifdef LEXORIA_HAVE_SETTINGS
#include "app/settingsstore.h"
#endif

#include <csignal>

int main(int argc, char **argv)
{
    // A reader that goes away must give a message and a failure status, not
    // kill the filter halfway through a write.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef LEXORIA_HAVE_SETTINGS
    lexoria::QtSettingsStore store;
    return lexoria::Cli::runTranslit(args, {}, &store);
#else
    // Built without Qt: no settings, so the GOST table unless one is named.
    return lexoria::Cli::runTranslit(args, {}, nullptr);
#endif
}
