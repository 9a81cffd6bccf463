#include "app/settingsstore.h"

#include "lexoria/core/settingskeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lexoria {

namespace Internal {

namespace {

// A noncharacter: never part of real text, so escaping it costs nothing in
// practice.
constexpr char32_t Escape = 0xFDD0;

bool needsEscape(char32_t c)
{
    // NUL would end a registry string; surrogates and values past U+10FFFF do
    // not survive UTF-8 or UTF-16.
    return c == 0 || c == Escape || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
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
            const char32_t s[1] = { c };
            out.append(QString::fromUcs4(s, 1));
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
        // Registry DWORDs arrive as numbers; a REG_QWORD must still fit.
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

#ifndef Q_OS_WIN

using ValueMap = QMap<QString, QVariant>;

// Newest modification time this process gave a settings file. QSettings
// caches parsed files per path and skips re-reading one whose size and
// modification time (in milliseconds) are unchanged, so every new version of
// the file gets a strictly later time than any version before it.
std::atomic<qint64> lastStamp { 0 };

qint64 mtimeMs(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

bool fsyncPath(const QByteArray &path, int flags, qint64 stampMs)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    if (stampMs > 0) {
        const struct timespec times[2] = {
            { 0, UTIME_OMIT },
            { time_t(stampMs / 1000), long(stampMs % 1000) * 1000000L },
        };
        ok = ::futimens(fd, times) == 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

bool replaceFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    const QByteArray dir = QFile::encodeName(QFileInfo(to).absolutePath());
    return fsyncPath(dir, O_RDONLY | O_DIRECTORY, 0);
}

// Reads every value of the file; false when the file exists but cannot be
// read, because rewriting it from what was read would then lose the rest.
bool readAll(const QString &path, ValueMap *values)
{
    if (QFileInfo::exists(path)) {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return false;
    }
    QSettings s(path, QSettings::IniFormat);
    if (s.status() == QSettings::AccessError)
        return false;
    values->clear();
    for (const QString &key : s.allKeys()) {
        // Junk lines can make keys that hold nothing or have no name; they are
        // not carried over into the rewritten file.
        const QVariant v = s.value(key);
        if (v.isValid() && !key.isEmpty() && !key.endsWith(QLatin1Char('/')))
            values->insert(key, v);
    }
    return true;
}

// Writes `values` as the whole new content of `path`: to a temporary file in
// the same folder first, read back and compared, flushed, then renamed over
// the old file. QSettings alone may leave a short file on a nearly full disk
// without reporting it, which the comparison catches.
bool writeAll(const QString &path, const ValueMap &values)
{
    const QString dir = QFileInfo(path).absolutePath();
    QTemporaryFile temp(
        dir + QLatin1Char('/') + QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open())
        return false;
    const QString tempPath = temp.fileName();
    temp.close();
    const auto fail = [&] {
        QFile::remove(tempPath);
        QFile::remove(tempPath + QStringLiteral(".lock"));
        return false;
    };

    {
        QSettings w(tempPath, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            w.setValue(it.key(), it.value());
        w.sync();
        if (w.status() != QSettings::NoError)
            return fail();
    }
    QFile::remove(tempPath + QStringLiteral(".lock"));

    // A new time also makes the read-back below parse the file from the disk
    // rather than take QSettings' cached copy of what it meant to write.
    qint64 stamp = std::max({ QDateTime::currentMSecsSinceEpoch(), mtimeMs(path) + 1,
        mtimeMs(tempPath) + 1, lastStamp.load() + 1 });
    if (!fsyncPath(QFile::encodeName(tempPath), O_RDWR, stamp))
        return fail();
    lastStamp = std::max(lastStamp.load(), stamp);

    {
        QSettings r(tempPath, QSettings::IniFormat);
        if (r.status() != QSettings::NoError)
            return fail();
        const QStringList keys = r.allKeys();
        if (keys.size() != values.size())
            return fail();
        for (const QString &key : keys) {
            const auto it = values.constFind(key);
            if (it == values.constEnd() || r.value(key) != it.value())
                return fail();
        }
    }
    if (!replaceFile(tempPath, path))
        return fail();
    return true;
}

// One change of the file under a lock, so that two processes (the window and
// the filter) writing at once do not lose each other's values.
bool modifyFile(const QString &path, const std::function<void(ValueMap &)> &change)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000))
        return false;
    ValueMap values;
    if (!readAll(path, &values))
        return false;
    ValueMap changed = values;
    change(changed);
    if (changed == values && QFileInfo::exists(path))
        return true;
    return writeAll(path, changed);
}

std::optional<QVariant> readFileValue(const QString &path, const QString &key)
{
    QSettings s(path, QSettings::IniFormat);
    if (s.status() == QSettings::AccessError)
        return std::nullopt;
    const QVariant v = s.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

#else // Q_OS_WIN

using ValueMap = QMap<QString, QVariant>;

// Files on Windows serve tests and tools only; QSettings writes them itself.
bool modifyFile(const QString &path, const std::function<void(ValueMap &)> &change)
{
    QSettings s(path, QSettings::IniFormat);
    ValueMap values;
    for (const QString &key : s.allKeys())
        values.insert(key, s.value(key));
    ValueMap changed = values;
    change(changed);
    s.clear();
    for (auto it = changed.begin(); it != changed.end(); ++it)
        s.setValue(it.key(), it.value());
    s.sync();
    return s.status() == QSettings::NoError;
}

std::unique_ptr<QSettings> openRegistry()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        qs(Settings::Organization), qs(Settings::Application));
}

#endif

std::optional<QVariant> readValue(const QString &filePath, const QString &key)
{
#ifdef Q_OS_WIN
    if (filePath.isEmpty()) {
        auto s = openRegistry();
        const QVariant v = s->value(key);
        if (!v.isValid())
            return std::nullopt;
        return v;
    }
    QSettings s(filePath, QSettings::IniFormat);
    const QVariant v = s.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v;
#else
    return readFileValue(filePath, key);
#endif
}

} // namespace

QtSettingsStore::QtSettingsStore()
{
#ifndef Q_OS_WIN
    // Where QSettings itself keeps the native store of this organisation and
    // application (it honours XDG_CONFIG_HOME); only its name is taken here.
    m_filePath = QSettings(QSettings::NativeFormat, QSettings::UserScope,
        qs(Settings::Organization), qs(Settings::Application))
                     .fileName();
    m_ownFolder = true;
#endif
}

QtSettingsStore::QtSettingsStore(const QString &filePath)
    : m_filePath(QFileInfo(filePath).absoluteFilePath())
{
}

QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::fileName() const
{
    return m_filePath;
}

std::int32_t QtSettingsStore::ReadInt(
    std::string_view section, std::string_view name, std::int32_t defaultValue)
{
    const auto v = readValue(m_filePath, keyOf(section, name));
    if (!v)
        return defaultValue;
    return toInt32(*v).value_or(defaultValue);
}

Text QtSettingsStore::ReadString(
    std::string_view section, std::string_view name, const Text &defaultValue)
{
    const auto v = readValue(m_filePath, keyOf(section, name));
    if (!v)
        return defaultValue;
    return toText(*v).value_or(defaultValue);
}

bool QtSettingsStore::WriteInt(std::string_view section, std::string_view name, std::int32_t value)
{
    const QString key = keyOf(section, name);
#ifdef Q_OS_WIN
    if (m_filePath.isEmpty()) {
        auto s = openRegistry();
        s->setValue(key, int(value));
        s->sync();
        return s->status() == QSettings::NoError;
    }
#endif
    // Held as text, which is how the file keeps it and how a read-back compares.
    return modifyFile(
        m_filePath, [&](ValueMap &values) { values.insert(key, QString::number(value)); });
}

bool QtSettingsStore::WriteString(
    std::string_view section, std::string_view name, const Text &value)
{
    const QString key = keyOf(section, name);
    const QString encoded = Internal::encodeSettingsText(value);
#ifdef Q_OS_WIN
    if (m_filePath.isEmpty()) {
        auto s = openRegistry();
        s->setValue(key, encoded);
        s->sync();
        return s->status() == QSettings::NoError;
    }
#endif
    return modifyFile(m_filePath, [&](ValueMap &values) { values.insert(key, encoded); });
}

bool QtSettingsStore::DeleteSection(std::string_view section)
{
    const QString prefix = qs(section) + QLatin1Char('/');
#ifdef Q_OS_WIN
    if (m_filePath.isEmpty()) {
        auto s = openRegistry();
        s->remove(qs(section));
        s->sync();
        return s->status() == QSettings::NoError;
    }
#endif
    if (!QFileInfo::exists(m_filePath))
        return true;
    return modifyFile(m_filePath, [&](ValueMap &values) {
        for (auto it = values.begin(); it != values.end();) {
            if (it.key().startsWith(prefix))
                it = values.erase(it);
            else
                ++it;
        }
    });
}

bool QtSettingsStore::removeAll()
{
#ifdef Q_OS_WIN
    if (m_filePath.isEmpty()) {
        QSettings maker(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\") + qs(Settings::Organization),
            QSettings::NativeFormat);
        maker.remove(qs(Settings::Application));
        maker.sync();
        if (maker.status() != QSettings::NoError)
            return false;
        if (maker.childGroups().isEmpty() && maker.childKeys().isEmpty()) {
            QSettings software(
                QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat);
            software.remove(qs(Settings::Organization));
            software.sync();
        }
        return true;
    }
#endif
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
