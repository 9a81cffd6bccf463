#include "document/recentfilelist.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"

namespace lexoria {

namespace {

QString fromText(const Text &t)
{
    return QString::fromUcs4(t.data(), qsizetype(t.size()));
}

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
        const QString path = fromText(
            store.ReadString(Settings::RecentFiles, Settings::recentFileName(n), Text()));
        if (!path.isEmpty() && !entries.contains(path))
            entries.append(path);
    }
    setEntries(entries);
}

void RecentFileList::save(SettingsStore &store) const
{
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
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    emit changed(m_entries);
}

QString RecentFileList::shortenPath(const QString &path, int maxLength)
{
    if (path.size() <= maxLength)
        return path;
    static const QString dots = QStringLiteral("...");
    const QString sep = QStringLiteral("/");
    QStringList parts = path.split(sep);
    const QString name = parts.takeLast();
    // Keep the first folder (the root's child, as "/home") and as many of the
    // innermost folders as fit; the folders between become "...".
    const bool absolute = path.startsWith(sep);
    if (absolute && !parts.isEmpty())
        parts.removeFirst();
    const QString head = parts.isEmpty() ? QString()
                                         : (absolute ? sep : QString()) + parts.takeFirst() + sep;
    for (int keep = int(parts.size()) - 1; keep >= 0; --keep) {
        const QString tail = QStringList(parts.mid(parts.size() - keep)).join(sep);
        const QString candidate = head + dots + sep + (tail.isEmpty() ? QString() : tail + sep) + name;
        if (candidate.size() <= maxLength)
            return candidate;
    }
    const QString bare = dots + sep + name;
    if (bare.size() <= maxLength)
        return bare;
    if (name.size() <= maxLength)
        return name;
    return name.left(maxLength - dots.size()) + dots;
}

QString RecentFileList::menuText(int index, const QString &path, int maxLength)
{
    QString shown = shortenPath(path, maxLength);
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QLatin1Char('&') + QString::number(index + 1) + QLatin1Char(' ') + shown;
}

} // namespace lexoria
