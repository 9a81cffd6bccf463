#include "app/settingsfile.h"

#include "lexoria/core/settingskeys.h"
#include "platform/fileio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lexoria::Internal {

namespace {

using Change = SettingsChange;

// The file back end. QSettings parses values, so that their meaning is
// exactly that of the INI format; writing is done here, line by line on the
// file's own bytes, so that every line this program does not change (a value
// it cannot decode, a comment, a line of another program) stays byte for byte
// as it was, and the whole new content replaces the old file in one step.

// Newest modification time this process gave a settings file. QSettings
// caches parsed files per path and skips re-reading one whose size and
// modification time (in milliseconds) are unchanged, so every new version of
// the file gets a strictly later time than any version before it.
std::atomic<qint64> lastStamp { 0 };

// Large enough for any settings file a person could mean; a bigger one is
// read but not rewritten.
constexpr std::size_t MaxSettingsFileSize = std::size_t(1) << 30;

qint64 mtimeMs(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A key or section name as the INI format escapes it: %UXXXX and %XX for
// characters, a backslash for a slash; other bytes are UTF-8.
QString unescapeKey(std::string_view raw)
{
    QString out;
    std::string run;
    const auto flush = [&] {
        out += QString::fromUtf8(run.data(), qsizetype(run.size()));
        run.clear();
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%' && i + 5 < raw.size() + 0 && raw[i + 1] == 'U' && isHex(raw[i + 2])
            && isHex(raw[i + 3]) && isHex(raw[i + 4]) && isHex(raw[i + 5])) {
            flush();
            out += QChar(char16_t(std::stoi(std::string(raw.substr(i + 2, 4)), nullptr, 16)));
            i += 5;
        } else if (c == '%' && i + 2 < raw.size() && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
            flush();
            out += QChar(char16_t(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (c == '\\') {
            flush();
            out += QLatin1Char('/');
        } else {
            run += c;
        }
    }
    flush();
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// One line of the file with its line end; an entry whose value ends in a lone
// backslash continues on the next line and takes it in.
struct IniLine
{
    enum class Kind { Other, Section, Entry };
    Kind kind = Kind::Other;
    std::string bytes;
    QString name; // the section of a header, the full key of an entry
};

std::string_view withoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

bool continues(std::string_view content)
{
    std::size_t backslashes = 0;
    while (backslashes < content.size() && content[content.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

std::vector<IniLine> parseIni(std::string_view bytes)
{
    std::vector<IniLine> lines;
    QString section;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        IniLine line;
        line.bytes.assign(bytes.substr(pos, end - pos));
        pos = end;
        const std::string_view content = trimmed(withoutLineEnd(line.bytes));
        if (content.empty() || content.front() == ';' || content.front() == '#') {
            lines.push_back(std::move(line));
            continue;
        }
        if (content.front() == '[') {
            const std::size_t close = content.find(']');
            std::string_view name = content.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            name = trimmed(name);
            // [General] holds the keys without a section; [%General] is a
            // section of that name.
            section = name == "General" ? QString() : unescapeKey(name);
            line.kind = IniLine::Kind::Section;
            line.name = section;
            lines.push_back(std::move(line));
            continue;
        }
        const std::size_t equals = content.find('=');
        if (equals != std::string_view::npos && equals > 0) {
            line.kind = IniLine::Kind::Entry;
            const QString key = unescapeKey(trimmed(content.substr(0, equals)));
            line.name = section.isEmpty() ? key : section + QLatin1Char('/') + key;
            // Each line taken in says for itself whether the next one is
            // too: an empty one ends the value.
            std::string_view last = line.bytes;
            while (continues(withoutLineEnd(last)) && pos < bytes.size()) {
                std::size_t next = bytes.find('\n', pos);
                next = next == std::string_view::npos ? bytes.size() : next + 1;
                last = bytes.substr(pos, next - pos);
                line.bytes.append(last);
                pos = next;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

struct Rendered
{
    std::map<QString, std::string> entries; // full key -> its line
    std::map<QString, std::string> headers; // section -> its header line
};

// The lines of the values being set, in the INI format exactly as QSettings
// writes it (so that QSettings reads them back unchanged): written by
// QSettings into a file of their own and taken from there.
bool render(const std::vector<Change> &changes, const QString &besideFolder, Rendered *out)
{
    QMap<QString, QVariant> values;
    for (const Change &c : changes) {
        if (!c.removesSection)
            values.insert(c.key, c.value);
    }
    if (values.isEmpty())
        return true;
    // In the temporary folder, or beside the settings when that one cannot
    // be used: a full or missing temporary folder must not stop the store.
    std::optional<QTemporaryDir> dir;
    dir.emplace();
    if (!dir->isValid())
        dir.emplace(besideFolder + QStringLiteral("/.lexoria-values-XXXXXX"));
    if (!dir->isValid())
        return false;
    const QString path = dir->filePath(QStringLiteral("values.ini"));
    {
        QSettings w(path, QSettings::IniFormat);
        // A scratch file: neither the safety of a replacement nor a sync.
        w.setAtomicSyncRequired(false);
        for (auto it = values.begin(); it != values.end(); ++it)
            w.setValue(it.key(), it.value());
        w.sync();
        if (w.status() != QSettings::NoError)
            return false;
    }
    std::string bytes;
    if (!Internal::readRegularFile(native(path), bytes, MaxSettingsFileSize).ok())
        return false;
    for (IniLine &line : parseIni(bytes)) {
        std::string text(withoutLineEnd(line.bytes));
        if (line.kind == IniLine::Kind::Entry)
            out->entries[line.name] = text;
        else if (line.kind == IniLine::Kind::Section)
            out->headers[line.name] = text;
    }
    // Every value must have come out as one line that the reading above
    // recognises; anything else would be written where it cannot be found.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!out->entries.count(it.key())
            || (!sectionOf(it.key()).isEmpty() && !out->headers.count(sectionOf(it.key()))))
            return false;
    }
    return true;
}

std::string lineEndOf(const std::string &line)
{
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return "\r\n";
    return "\n";
}

void ensureLineEnd(std::vector<IniLine> &lines)
{
    if (!lines.empty() && !lines.back().bytes.empty() && lines.back().bytes.back() != '\n')
        lines.back().bytes += '\n';
}

void apply(std::vector<IniLine> &lines, const Change &change, const Rendered &rendered)
{
    using Kind = IniLine::Kind;
    if (change.removesSection) {
        // The section's headers and every line after them up to the next
        // header; its entries elsewhere (under a repeated header) likewise.
        std::vector<IniLine> kept;
        bool inSection = false;
        for (IniLine &line : lines) {
            if (line.kind == Kind::Section)
                inSection = line.name == change.key;
            if (!inSection)
                kept.push_back(std::move(line));
        }
        lines = std::move(kept);
        return;
    }
    const std::string &text = rendered.entries.at(change.key);
    // QSettings takes the last of repeated keys: that one is changed, the
    // others go, so that nothing older can come back.
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Entry && lines[i].name == change.key)
            last = std::ptrdiff_t(i);
    }
    if (last >= 0) {
        lines[std::size_t(last)].bytes = text + lineEndOf(lines[std::size_t(last)].bytes);
        for (std::ptrdiff_t i = last - 1; i >= 0; --i) {
            if (lines[std::size_t(i)].kind == Kind::Entry
                && lines[std::size_t(i)].name == change.key)
                lines.erase(lines.begin() + i);
        }
        return;
    }
    const QString section = sectionOf(change.key);
    IniLine entry;
    entry.kind = Kind::Entry;
    entry.name = change.key;
    // After the last entry of the section's last header, or right after that
    // header; keys without a section go before the first header.
    std::ptrdiff_t header = -1;
    bool sawHeader = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section) {
            sawHeader = true;
            if (lines[i].name == section)
                header = std::ptrdiff_t(i);
        }
    }
    if (section.isEmpty() && !sawHeader) {
        ensureLineEnd(lines);
        entry.bytes = text + "\n";
        lines.push_back(std::move(entry));
        return;
    }
    if (header < 0 && section.isEmpty()) {
        entry.bytes = text + "\n";
        std::size_t first = 0;
        while (lines[first].kind != Kind::Section)
            ++first;
        lines.insert(lines.begin() + std::ptrdiff_t(first), std::move(entry));
        return;
    }
    if (header < 0) {
        ensureLineEnd(lines);
        IniLine head;
        head.kind = Kind::Section;
        head.name = section;
        head.bytes = rendered.headers.at(section) + "\n";
        if (!lines.empty() && !trimmed(withoutLineEnd(lines.back().bytes)).empty()) {
            IniLine blank;
            blank.bytes = "\n";
            lines.push_back(std::move(blank));
        }
        lines.push_back(std::move(head));
        entry.bytes = text + "\n";
        lines.push_back(std::move(entry));
        return;
    }
    std::size_t at = std::size_t(header) + 1;
    for (std::size_t i = at; i < lines.size() && lines[i].kind != Kind::Section; ++i) {
        if (lines[i].kind == Kind::Entry)
            at = i + 1;
    }
    if (at == lines.size())
        ensureLineEnd(lines);
    entry.bytes = text + lineEndOf(lines[at - 1].bytes);
    lines.insert(lines.begin() + std::ptrdiff_t(at), std::move(entry));
}

// Everything QSettings reads from an INI file, by full key; what a damaged
// file yields is what every reader of it gets.
QMap<QString, QVariant> readAll(const QString &path)
{
    QSettings s(path, QSettings::IniFormat);
    QMap<QString, QVariant> all;
    for (const QString &key : s.allKeys())
        all.insert(key, s.value(key));
    return all;
}

// QSettings does not read every file line by line as parseIni does: a quote
// left open runs on over the line ends and takes the lines after it in. So
// the new content must read, through QSettings, as the old one with the
// changes made; otherwise the write would report values that the next read
// does not find, or lose others. A reader reads the whole file
// (readFileValue), so comparing the whole readings is the check.
bool readsAsIntended(const std::string &old, const std::string &bytes,
    const std::vector<Change> &changes, const QString &besideFolder)
{
    std::optional<QTemporaryDir> dir;
    dir.emplace();
    if (!dir->isValid())
        dir.emplace(besideFolder + QStringLiteral("/.lexoria-check-XXXXXX"));
    if (!dir->isValid())
        return false;
    const auto copy = [&](const QString &name, const std::string &content) {
        QFile f(dir->filePath(name));
        return f.open(QIODevice::WriteOnly)
            && f.write(content.data(), qint64(content.size())) == qint64(content.size());
    };
    // Copies only: QSettings keeps what it read of a file for the next
    // object on it, which would then not read it as a reader does.
    if (!copy(QStringLiteral("old.ini"), old))
        return false;
    QMap<QString, QVariant> expected = readAll(dir->filePath(QStringLiteral("old.ini")));
    for (const Change &c : changes) {
        if (!c.removesSection) {
            expected.insert(c.key, c.value);
            continue;
        }
        const QString prefix = c.key + QLatin1Char('/');
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().startsWith(prefix) ? expected.erase(it) : std::next(it);
    }
    if (!copy(QStringLiteral("check.ini"), bytes))
        return false;
    const QMap<QString, QVariant> got = readAll(dir->filePath(QStringLiteral("check.ini")));
    if (got.size() != expected.size())
        return false;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const auto found = got.find(it.key());
        // A value set here reads back as text (the INI file keeps no type).
        if (found == got.end() || (*found != *it && found->toString() != it->toString()))
            return false;
    }
    return true;
}

// Applies `changes` to the file at `path` under a lock, so that two processes
// (the window and the filter) writing at once do not lose each other's
// values. False, with the file as it was, when anything fails.
bool modifyFile(const QString &path, const std::vector<Change> &changes)
{
    using Internal::PathKind;
    const std::string target = native(path);
    const PathKind kind = Internal::pathKind(target);
    // A FIFO, device or folder in the file's place is never written.
    if (kind != PathKind::Regular && kind != PathKind::Missing)
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The lock goes with the process, however it ends: a writer killed
    // halfway leaves nothing that would hold up the next one.
    Internal::FolderLock lock;
    if (!lock.lock(native(QFileInfo(path).absolutePath()), 10000))
        return false;

    std::string old;
    if (kind == PathKind::Regular) {
        // Rewriting from a file that could not be read would lose the rest.
        if (!Internal::readRegularFile(target, old, MaxSettingsFileSize).ok())
            return false;
    }
    Rendered rendered;
    if (!render(changes, QFileInfo(path).absolutePath(), &rendered))
        return false;
    std::vector<IniLine> lines = parseIni(old);
    for (const Change &change : changes)
        apply(lines, change, rendered);
    std::string bytes;
    bytes.reserve(old.size() + 256);
    for (const IniLine &line : lines)
        bytes += line.bytes;
    // Nothing changed, or nothing to write where there was no file; a file
    // that only this parse reads as holding the values must read so through
    // QSettings too, or nothing was stored.
    if (bytes == old && (kind == PathKind::Regular || bytes.empty()))
        return bytes.empty() || readsAsIntended(old, old, changes, QFileInfo(path).absolutePath());
    if (!readsAsIntended(old, bytes, changes, QFileInfo(path).absolutePath()))
        return false;

    Internal::ReplaceOptions options;
    // The file holds the names of the person's files: private when new.
    options.newFileMode = 0600;
    const qint64 stamp = std::max(
        { QDateTime::currentMSecsSinceEpoch(), mtimeMs(path) + 1, lastStamp.load() + 1 });
    options.modifiedTimeMs = stamp;
    if (!Internal::replaceFile(target, bytes, options).ok())
        return false;
    lastStamp = std::max(lastStamp.load(), stamp);
    return true;
}

// True when the entry of `key` in the file holds bytes that are not UTF-8:
// QSettings reads them as U+FFFD, which is not what the person wrote.
bool storedUndecodable(const QString &path, const QString &key)
{
    std::string bytes;
    if (!Internal::readRegularFile(native(path), bytes, MaxSettingsFileSize).ok())
        return true;
    const std::vector<IniLine> lines = parseIni(bytes);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->kind == IniLine::Kind::Entry && it->name == key) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The decoding happens when the result becomes a string.
            const QString decoded
                = utf8.decode(QByteArrayView(it->bytes.data(), qsizetype(it->bytes.size())));
            return utf8.hasError();
        }
    }
    return false;
}

std::optional<QVariant> readFileValue(const QString &path, const QString &key)
{
    // Only a regular file is read: QSettings would wait for a writer on a
    // FIFO, and a device is nothing to read settings from.
    if (Internal::pathKind(native(path)) != Internal::PathKind::Regular)
        return std::nullopt;
    QSettings s(path, QSettings::IniFormat);
    if (s.status() == QSettings::AccessError)
        return std::nullopt;
    // Asked for one key, QSettings parses only the section it takes the key
    // to be in: the greatest section name not above the key, which on a
    // damaged file is not always the key's own ("[Window\\L]" is a section
    // "Window/L" between "Window" and "Window/Left"); and it keeps what it
    // parsed for the next object on the same file, so one value would read
    // one way or another after what was read before it. Parsed whole first,
    // the file gives every key the value the whole file holds for it, the
    // reading the writer checks against (readsAsIntended).
    (void)s.allKeys();
    const QVariant v = s.value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString && v.toString().contains(QChar::ReplacementCharacter)
        && storedUndecodable(path, key))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<QVariant> readSettingsValue(const QString &filePath, const QString &key)
{
    return readFileValue(filePath, key);
}

bool writeSettingsChanges(const QString &filePath, const std::vector<SettingsChange> &changes)
{
    if (changes.empty())
        return true;
    return modifyFile(filePath, changes);
}

} // namespace lexoria::Internal
