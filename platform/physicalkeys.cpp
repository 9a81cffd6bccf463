#include "platform/physicalkeys.h"

#include <QByteArray>
#include <Qt>

namespace lexoria {

namespace {

[[maybe_unused]] int latinKeyFromXkbKeycode(quint32 code)
{
    static const struct
    {
        quint32 first;
        const char *letters;
    } rows[] = { { 24, "QWERTYUIOP" }, { 38, "ASDFGHJKL" }, { 52, "ZXCVBNM" } };
    for (const auto &row : rows) {
        const quint32 count = quint32(qstrlen(row.letters));
        if (code >= row.first && code < row.first + count)
            return Qt::Key_A + (row.letters[code - row.first] - 'A');
    }
    return 0;
}

} // namespace

int latinLetterOfPhysicalKey(quint32 nativeScanCode, quint32 nativeVirtualKey)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(nativeScanCode);
    return nativeVirtualKey >= 'A' && nativeVirtualKey <= 'Z'
        ? int(Qt::Key_A + (nativeVirtualKey - 'A'))
        : 0;
#elif defined(Q_OS_MACOS)
    Q_UNUSED(nativeScanCode);
    Q_UNUSED(nativeVirtualKey);
    return 0;
#else
    Q_UNUSED(nativeVirtualKey);
    return latinKeyFromXkbKeycode(nativeScanCode);
#endif
}

} // namespace lexoria
