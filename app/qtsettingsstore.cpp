#include "app/qtsettingsstore.h"

#include "app/qttext.h"
#include "app/settingsfile.h"

#include "lexoria/core/settingskeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>

#include <map>
#include <string>
#include <vector>

#include "platform/fileio.h"

namespace lexoria {

namespace Internal {

namespace {

// A noncharacter: never part of real text, so escaping it costs nothing in
// practice.
constexpr char32_t Escape = 0xFDD0;

bool needsEscape(char32_t c)
{
    // NUL would end a string in a native store; surrogates and values past U+10FFFF do
    // not survive UTF-8 or UTF-16; QSettings drops a U+FEFF that starts a value
    // in an INI file, taking it for a byte-order mark.
    return c == 0 || c == Escape || c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

} // namespace

QString encodeSettingsText(const Text &text)
{
    QString out;
    out.reserve(qsizetype(text.size()));
    for (const char32_t c : text) {
        if (needsEscape(c)) {
            out.append(QChar(char16_t(Escape)));
            out.append(QStringLiteral("%1").arg(quint32(c), 8, 16, QLatin1Char('0')).toUpper());
        } else {
            appendCodePoint(out, c);
        }
    }
    return out;
}

bool decodeSettingsText(const QString &value, Text *out)
{
    Text t;
    t.reserve(std::size_t(value.size()));
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value.at(i).unicode();
        if (u == char16_t(Escape)) {
            const QString digits = value.mid(i + 1, 8);
            bool ok = digits.size() == 8;
            for (const QChar d : digits)
                ok = ok
                    && ((d >= QLatin1Char('0') && d <= QLatin1Char('9'))
                        || (d >= QLatin1Char('A') && d <= QLatin1Char('F')));
            const quint32 c = ok ? digits.toUInt(&ok, 16) : 0;
            if (!ok)
                return false;
            t.push_back(char32_t(c));
            i += 8;
        } else if (QChar::isHighSurrogate(u) && i + 1 < value.size()
            && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
            t.push_back(QChar::surrogateToUcs4(u, value.at(i + 1).unicode()));
            ++i;
        } else {
            t.push_back(u);
        }
    }
    *out = std::move(t);
    return true;
}

} // namespace Internal

namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString keyOf(std::string_view section, std::string_view name)
{
    return qs(section) + QLatin1Char('/') + qs(name);
}

std::optional<std::int32_t> toInt32(const QVariant &v)
{
    bool ok = false;
    qint64 n = 0;
    switch (v.typeId()) {
    case QMetaType::QString:
        n = v.toString().trimmed().toLongLong(&ok, 10);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // A store that keeps numbers as numbers (a registry's DWORD or QWORD)
        // hands them over as such; a 64-bit one must still fit.
        n = v.toLongLong(&ok);
        if (v.typeId() == QMetaType::ULongLong
            && v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            ok = false;
        break;
    default:
        break;
    }
    if (!ok || n < std::numeric_limits<std::int32_t>::min()
        || n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(n);
}

std::optional<Text> toText(const QVariant &v)
{
    // Only a plain string is a string: a list (an unquoted "a, b" in a hand-edited
    // file), a byte array or a number is of the wrong type.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    Text t;
    if (!Internal::decodeSettingsText(v.toString(), &t))
        return std::nullopt;
    return t;
}

} // namespace

QtSettingsStore::QtSettingsStore()
{
    // Where QSettings keeps the native store of this organisation and
    // application ($XDG_CONFIG_HOME or ~/.config). Only the name is worked
    // out: a QSettings object would read the file at once, and the filter
    // must not touch the settings unless it needs the table in use.
    m_filePath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + qs(Settings::Organization) + QLatin1Char('/')
        + qs(Settings::Application) + QStringLiteral(".conf");
    m_ownFolder = true;
}

QtSettingsStore::QtSettingsStore(const QString &filePath)
    : m_filePath(QFileInfo(filePath).absoluteFilePath())
{
}

QtSettingsStore::~QtSettingsStore()
{
    // A batch left open stores what it holds rather than losing it.
    if (m_batchDepth > 0) {
        m_batchDepth = 1;
        EndBatch();
    }
}

QString QtSettingsStore::fileName() const
{
    return m_filePath;
}

std::optional<QVariant> QtSettingsStore::value(const QString &key) const
{
    // What a batch holds back counts already, the latest change first.
    const QString section = Internal::sectionOf(key);
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        if (!it->removesSection && it->key == key)
            return it->value;
        if (it->removesSection && it->key == section)
            return std::nullopt;
    }
    return Internal::readSettingsValue(m_filePath, key);
}

bool QtSettingsStore::change(Internal::SettingsChange c)
{
    if (m_batchDepth > 0) {
        m_pending.push_back(std::move(c));
        return true;
    }
    return Internal::writeSettingsChanges(m_filePath, { std::move(c) });
}

void QtSettingsStore::BeginBatch()
{
    ++m_batchDepth;
}

bool QtSettingsStore::EndBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return true;
    std::vector<Internal::SettingsChange> changes;
    changes.swap(m_pending);
    return Internal::writeSettingsChanges(m_filePath, changes);
}

std::int32_t QtSettingsStore::ReadInt(
    std::string_view section, std::string_view name, std::int32_t defaultValue)
{
    const auto v = value(keyOf(section, name));
    if (!v)
        return defaultValue;
    return toInt32(*v).value_or(defaultValue);
}

Text QtSettingsStore::ReadString(
    std::string_view section, std::string_view name, const Text &defaultValue)
{
    const auto v = value(keyOf(section, name));
    if (!v)
        return defaultValue;
    return toText(*v).value_or(defaultValue);
}

bool QtSettingsStore::WriteInt(std::string_view section, std::string_view name, std::int32_t value)
{
    // Held as text, which is how the file keeps it.
    return change({ keyOf(section, name), QString::number(value) });
}

bool QtSettingsStore::WriteString(
    std::string_view section, std::string_view name, const Text &value)
{
    return change({ keyOf(section, name), Internal::encodeSettingsText(value) });
}

bool QtSettingsStore::DeleteSection(std::string_view section)
{
    if (!m_filePath.isEmpty() && m_batchDepth == 0 && !QFileInfo::exists(m_filePath))
        return true;
    return change({ qs(section), QVariant(), true });
}

bool QtSettingsStore::removeAll()
{
    const QFileInfo info(m_filePath);
    if (info.exists() && !QFile::remove(m_filePath))
        return false;
    QFile::remove(m_filePath + QStringLiteral(".lock"));
    if (m_ownFolder) {
        // rmdir refuses a folder that still holds anything, which is the rule.
        QDir().rmdir(info.absolutePath());
    }
    return !QFileInfo::exists(m_filePath);
}

} // namespace lexoria
