#include "platform/physicalkeys.h"

#include <QByteArray>
#include <Qt>

namespace lexoria {

int latinLetterOfPhysicalKey(quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    Q_UNUSED(nativeVirtualKey);
    static const struct
    {
        quint32 first;
        const char *letters;
    } rows[] = { { 24, "QWERTYUIOP" }, { 38, "ASDFGHJKL" }, { 52, "ZXCVBNM" } };
    for (const auto &row : rows) {
        const quint32 count = quint32(qstrlen(row.letters));
        if (nativeScanCode >= row.first && nativeScanCode < row.first + count)
            return Qt::Key_A + (row.letters[nativeScanCode - row.first] - 'A');
    }
    return 0;
}

} // namespace lexoria
