#pragma once

#include "lexoria/core/settingsstore.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace lexoria {

namespace Internal {
struct SettingsChange;
}

/// The settings store in an INI file read through QSettings: by default
/// Quorvane/Lexoria.conf in the user's configuration folder
/// ($XDG_CONFIG_HOME, by default ~/.config). A store for a system that keeps
/// settings elsewhere (the Windows registry key
/// HKEY_CURRENT_USER\Software\Quorvane\Lexoria) is one more SettingsStore
/// of its own, in its own source file, that provides removeAll() as well.
///
/// Nothing is cached: every read opens the store afresh, so a value written
/// is what the next read yields, also across processes. Only a regular file
/// is read or written: anything else in its place (a FIFO, a device) reads as
/// every default and is never written. A symbolic link is written through.
///
/// A write on the file back end never damages what the file already holds:
/// only the lines of the values that change are rewritten, every other byte
/// stays (a value that is not UTF-8 reads as its default but is kept), and
/// the whole new content replaces the old file in one step through the
/// file-I/O module. When any step fails the old file stays byte for byte as
/// it was and the write returns false. A batch stores all its changes in one
/// such replacement.
class QtSettingsStore final : public SettingsStore
{
public:
    /// The user's own store of the program.
    QtSettingsStore();
    /// A store in the given file (INI format); for tests and tools.
    explicit QtSettingsStore(const QString &filePath);
    ~QtSettingsStore() override;

    std::int32_t ReadInt(
        std::string_view section, std::string_view name, std::int32_t defaultValue) override;
    bool WriteInt(std::string_view section, std::string_view name, std::int32_t value) override;
    Text ReadString(
        std::string_view section, std::string_view name, const Text &defaultValue) override;
    bool WriteString(std::string_view section, std::string_view name, const Text &value) override;
    bool DeleteSection(std::string_view section) override;
    void BeginBatch() override;
    bool EndBatch() override;

    /// Removes the whole store: every section, the file itself, and the
    /// maker's folder (key) when nothing else is left in it. True when nothing
    /// of the store remains afterwards, also when there was nothing to remove.
    bool removeAll();

    /// The file that holds the settings.
    QString fileName() const;

private:
    std::optional<QVariant> value(const QString &key) const;
    bool change(Internal::SettingsChange c);

    QString m_filePath;
    int m_batchDepth = 0;
    std::vector<Internal::SettingsChange> m_pending; // held back by a batch
    bool m_ownFolder = false; // the maker's folder, removed by removeAll when empty
};

namespace Internal {

/// Encoding of string values for the store: code points that a QString
/// cannot carry intact through the store (lone surrogates, values past
/// U+10FFFF) and the escape character itself are written as escapes, so that
/// every code point comes back unchanged. Exposed for tests.
QString encodeSettingsText(const Text &text);
/// Inverse of encodeSettingsText; nothing when `value` holds a malformed
/// escape.
bool decodeSettingsText(const QString &value, Text *out);

} // namespace Internal

} // namespace lexoria
