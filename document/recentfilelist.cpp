/*
 * Keeps an ordered list of distinct paths, moves it to and from the settings store, and builds the
 * menu text for its entries. Loading, adding and removing each prepare a new list and pass it to
 * setEntries, the one place that replaces the stored list and emits the signal. None of them
 * writes to the store; that takes a call to save.
 */
#include "document/recentfilelist.h"

#include <QDir>

#include "app/qttext.h"
#include "lexoria/core/codepage.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"

namespace lexoria {

namespace {

Text toText(const QString &s)
{
    const QList<uint> ucs4 = s.toUcs4();
    return Text(ucs4.begin(), ucs4.end());
}

} // namespace

RecentFileList::RecentFileList(int capacity, QObject *parent)
    : QObject(parent)
    , m_capacity(capacity)
{
}

void RecentFileList::load(SettingsStore &store)
{
    QStringList entries;
    for (int n = 1; n <= m_capacity; ++n) {
        const QString path = toQString(
            store.ReadString(Settings::RecentFiles, Settings::recentFileName(n), Text()));
        // Gaps and repeats are dropped and the first of equal paths stays: values a, empty, a, b
        // load as a, b.
        if (!path.isEmpty() && !entries.contains(path))
            entries.append(path);
    }
    setEntries(entries);
}

void RecentFileList::save(SettingsStore &store) const
{
    // Without this, a list that has become shorter would leave its old higher-numbered values
    // behind for the next load.
    store.DeleteSection(Settings::RecentFiles);
    int n = 1;
    for (const QString &path : m_entries) {
        if (!path.isEmpty())
            store.WriteString(Settings::RecentFiles, Settings::recentFileName(n++), toText(path));
    }
}

void RecentFileList::add(const QString &path)
{
    if (path.isEmpty())
        return;
    QStringList entries = m_entries;
    // Taking the path out first means that adding b to a, b, c gives b, a, c and pushes nothing
    // out.
    entries.removeAll(path);
    entries.prepend(path);
    while (entries.size() > m_capacity)
        entries.removeLast();
    setEntries(entries);
}

void RecentFileList::remove(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    QStringList entries = m_entries;
    entries.removeAt(index);
    setEntries(entries);
}

void RecentFileList::remove(const QString &path)
{
    QStringList entries = m_entries;
    entries.removeAll(path);
    setEntries(entries);
}

void RecentFileList::setEntries(QStringList entries)
{
    // The comparison includes the order, so an entry that merely moves up still counts as a
    // change.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    emit changed(m_entries);
}

QString RecentFileList::shortenPath(const QString &path, int maxLength)
{
    const QString p = QDir::toNativeSeparators(path);
    if (p.size() <= maxLength)
        return p;
    const QChar sep = QDir::separator();
    const QString dots = QStringLiteral("...");

    // The root stays: "C:\", "\\server\share\" or "/".
    qsizetype rootLength = 0;
    // Looks for the separators that end server and share: "\\srv\pub\a.txt" gives a root of 10
    // characters, and a path without both gives none.
    if (p.startsWith(QString(2, sep))) {
        qsizetype at = 2;
        for (int parts = 0; parts < 2 && at >= 0; ++parts) {
            at = p.indexOf(sep, at);
            if (at >= 0)
                ++at;
        }
        rootLength = at < 0 ? 0 : at;
    } else if (p.size() >= 3 && p.at(1) == QLatin1Char(':') && p.at(2) == sep) {
        rootLength = 3;
    } else if (p.startsWith(sep)) {
        rootLength = 1;
    }
    const QString root = p.left(rootLength);
    const QStringList parts = p.mid(rootLength).split(sep, Qt::SkipEmptyParts);
    const QString fileName = parts.isEmpty() ? p : parts.last();

    // As many trailing folders as fit after the root and the dots.
    QString tail = fileName;
    // For "/home/ann/work/docs/a.txt" and a limit of 20, "docs" makes 15 and "work" exactly 20,
    // while "ann" would make 24, so the result is "/.../work/docs/a.txt".
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        const QString wider = parts.at(i) + sep + tail;
        if (root.size() + dots.size() + 1 + wider.size() > maxLength)
            break;
        tail = wider;
    }
    const QString shortened = root + dots + sep + tail;
    if (shortened.size() <= maxLength)
        return shortened;
    if (fileName.size() <= maxLength)
        return fileName;
    return fileName.left(maxLength - dots.size()) + dots;
}

QString RecentFileList::menuText(int index, const QString &path, int maxLength)
{
    QString shown = shortenPath(path, maxLength);
    // Doubling after the shortening keeps a pair from being cut apart, though the text may then
    // exceed maxLength.
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QLatin1Char('&') + QString::number(index + 1) + QLatin1Char(' ') + shown;
}

} // namespace lexoria
