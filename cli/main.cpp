#include "cli/messages.h"
#include "cli/storedsettings.h"
#include "cli/translit.h"
#include "platform/descriptors.h"
#include "platform/loadablemodule.h"
#include "platform/messagecatalog.h"
#include "platform/programstart.h"

#ifndef LEXORIA_LOCALE_DIR
#error "LEXORIA_LOCALE_DIR: the message catalogues' folder relative to the executable's"
#endif

int main(int argc, char **argv)
{
    // The catalogues sit in locale/ beside the program in the build tree and
    // in share/locale of the installation, found from where the program is.
    std::string why;
    const std::string folder = lexoria::executableFolder(&why);
    if (!folder.empty()) {
        lexoria::useMessageCatalog(lexoria::Cli::Internal::MessageDomain,
            { folder + "/locale", folder + "/" LEXORIA_LOCALE_DIR });
    }
    // A reader that goes away shows up as a failed write, so that the run
    // ends at a point of its choosing; the program then ends as cat would.
    const lexoria::Internal::BrokenPipeAsError brokenPipeAsError;
    lexoria::useStandardStreamsForBytes();
    const std::vector<std::string> args = lexoria::programArguments(argc, argv);
    lexoria::Cli::StoredSettings settings;
    const int status = lexoria::Cli::runTranslit(
        args, {}, [&settings](std::string *why) { return settings.store(why); });
    if (status == lexoria::Internal::readerGoneStatus())
        lexoria::Internal::endAsReaderGone();
    return status;
}
