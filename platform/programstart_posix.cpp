#include "platform/programstart.h"

namespace lexoria {

std::vector<std::string> programArguments(int argc, char **argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useStandardStreamsForBytes()
{
    // POSIX streams carry bytes as they are.
}

} // namespace lexoria
