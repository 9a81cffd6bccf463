#include "cli/translit.h"

#include "app/qtsettingsstore.h"

#include <csignal>

int main(int argc, char **argv)
{
    // A reader that goes away must give a message and a failure status, not
    // kill the filter halfway through a write.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    lexoria::QtSettingsStore store;
    return lexoria::Cli::runTranslit(args, {}, &store);
}
