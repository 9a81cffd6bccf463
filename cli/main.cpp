#include "cli/storedsettings.h"
#include "cli/translit.h"
#include "platform/descriptors.h"
#include "platform/programstart.h"

int main(int argc, char **argv)
{
    // A reader that goes away must give a message and a failure status, not
    // kill the filter halfway through a write.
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
