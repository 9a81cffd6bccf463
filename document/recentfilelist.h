#pragma once

#include <QObject>
#include <QStringList>

namespace lexoria {

class SettingsStore;

/// The most recently opened or saved files, newest first, at most four; kept
/// in the settings section "Recent File List" as File1 (newest) to File4.
class RecentFileList : public QObject
{
    Q_OBJECT

public:
    explicit RecentFileList(int capacity = 4, QObject *parent = nullptr);

    /// Reads File1..FileN; empty values are no entries.
    void load(SettingsStore &store);
    /// Removes the section, then writes one value per entry from File1 on.
    void save(SettingsStore &store) const;

    /// Puts `path` at the top; an entry for the same path moves up instead of
    /// appearing twice, and the oldest entry falls off beyond the capacity.
    void add(const QString &path);
    void remove(int index);
    void remove(const QString &path);

    QStringList entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }
    QString at(int index) const { return m_entries.value(index); }

    /// Menu text of entry `index` (0-based): "&1 " followed by the path
    /// shortened to at most `maxLength` characters, ampersands doubled so the
    /// menu shows them instead of taking them as mnemonics.
    static QString menuText(int index, const QString &path, int maxLength = 30);
    /// The path shortened to at most `maxLength` characters, in the system's
    /// separators: the root ("/", a drive, a server's share) stays, then "..."
    /// and as many of the innermost folders as fit before the file name; a
    /// file name too long on its own is cut with "...".
    static QString shortenPath(const QString &path, int maxLength = 30);

signals:
    void changed(const QStringList &entries);

private:
    void setEntries(QStringList entries);

    int m_capacity;
    QStringList m_entries;
};

} // namespace lexoria
