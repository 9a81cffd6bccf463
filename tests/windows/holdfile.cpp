// Holds a file open as an editor that has it open would (others may read it,
// but neither write nor delete it) until a second file appears, for the tests
// of a replacement refused while its target is in use. Creates the ready file
// once the file is held.
//   holdfile FILE READYFILE RELEASEFILE

#include <windows.h>

#include <shellapi.h>

int main()
{
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc != 4)
        return 2;
    const HANDLE held = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE ready = ::CreateFileW(
        argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 1;
    ::CloseHandle(ready);
    // A minute at most, should the test go away without a word.
    for (int i = 0; i < 6000 && ::GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i)
        ::Sleep(10);
    ::CloseHandle(held);
    return 0;
}
