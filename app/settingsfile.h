#pragma once

// The settings file itself, under the store: values read through QSettings,
// changes written line by line on the file's own bytes. Private to the store.

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace lexoria::Internal {

// One change that a write or a batch makes: a value set, or a section
// removed.
struct SettingsChange
{
    QString key; // the full key; for a removal, the section
    QVariant value;
    bool removesSection = false;
};

/// The section part of a full key ("Modes/TerminalMode" -> "Modes").
inline QString sectionOf(const QString &key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : key.left(slash);
}

/// The value of `key` in the file at `filePath`; none when the file cannot be
/// read, holds no such key, or holds bytes there that are not UTF-8.
std::optional<QVariant> readSettingsValue(const QString &filePath, const QString &key);

/// Makes `changes` in the file at `filePath` in one replacement; false, with
/// the file as it was, when anything fails.
bool writeSettingsChanges(const QString &filePath, const std::vector<SettingsChange> &changes);

} // namespace lexoria::Internal
