#include "platform/programstart.h"

#include "platform/wintext_win.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace lexoria {

std::vector<std::string> programArguments(int, char **)
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t **wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return args;
    for (int i = 1; i < count; ++i)
        args.push_back(Internal::fromWide(wide[i]));
    ::LocalFree(wide);
    return args;
}

void useStandardStreamsForBytes()
{
    for (int fd = 0; fd <= 2; ++fd) {
        const intptr_t h = ::_get_osfhandle(fd);
        if (h != -1 && h != -2)
            ::_setmode(fd, _O_BINARY);
    }
}

} // namespace lexoria
