/*
 * Registers the program with an XDG desktop for one user, and takes that registration back.
 * Registration first looks for an installed copy the desktop already reads; failing that, it
 * writes the embedded files below the data folder, refreshes the caches whose sources changed, and
 * adds a default to mimeapps.list. Unregistering walks the same table of files and reverses these
 * steps. The text functions in Internal work on byte arrays alone and return their input unchanged
 * when there is nothing to do, which is how the callers know not to write. A separate part keeps
 * accessibility start-up from looking for a session bus that cannot start.
 */
#include "platform/desktopintegration.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/fileio.h"

namespace lexoria {

namespace {

const QString resourceRoot = QStringLiteral(":/lexoria/desktop/");

// Where each written file comes from in the embedded resources; the desktop
// entry is rewritten on the way.
struct OwnedFile
{
    const char *target; // below the data folder
    const char *source; // below resourceRoot
};

// Registration, unregistering and ownedDataFiles all run over this table. A target dropped from it
// is no longer removed by unregisterApplication, so copies written earlier would stay behind.
const OwnedFile ownedFiles[] = {
    { "applications/lexoria.desktop", "linux/lexoria.desktop" },
    { "mime/packages/lexoria.xml", "linux/lexoria.xml" },
    { "icons/hicolor/scalable/apps/lexoria.svg", "icons/lexoria.svg" },
    { "icons/hicolor/scalable/mimetypes/lexoria-document.svg", "icons/lexoria-document.svg" },
    { "icons/hicolor/16x16/apps/lexoria.png", "icons/hicolor/16x16/apps/lexoria.png" },
    { "icons/hicolor/32x32/apps/lexoria.png", "icons/hicolor/32x32/apps/lexoria.png" },
    { "icons/hicolor/48x48/apps/lexoria.png", "icons/hicolor/48x48/apps/lexoria.png" },
    { "icons/hicolor/64x64/apps/lexoria.png", "icons/hicolor/64x64/apps/lexoria.png" },
    { "icons/hicolor/128x128/apps/lexoria.png", "icons/hicolor/128x128/apps/lexoria.png" },
    { "icons/hicolor/16x16/mimetypes/lexoria-document.png",
        "icons/hicolor/16x16/mimetypes/lexoria-document.png" },
    { "icons/hicolor/32x32/mimetypes/lexoria-document.png",
        "icons/hicolor/32x32/mimetypes/lexoria-document.png" },
    { "icons/hicolor/48x48/mimetypes/lexoria-document.png",
        "icons/hicolor/48x48/mimetypes/lexoria-document.png" },
    { "icons/hicolor/64x64/mimetypes/lexoria-document.png",
        "icons/hicolor/64x64/mimetypes/lexoria-document.png" },
    { "icons/hicolor/128x128/mimetypes/lexoria-document.png",
        "icons/hicolor/128x128/mimetypes/lexoria-document.png" },
};

// This and mimePackage are compared with the targets in ownedFiles to choose the content and the
// tool to run, so the spelling has to match there exactly.
const char desktopFile[] = "applications/lexoria.desktop";
const char mimePackage[] = "mime/packages/lexoria.xml";
const char defaultGroup[] = "[Default Applications]";

// Gives an empty array when the resource cannot be opened; writeIfChanged takes empty data as a
// failure, so no empty file gets written.
QByteArray readResource(const char *source)
{
    QFile file(resourceRoot + QLatin1String(source));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A base directory from the environment counts only when absolute; otherwise
// the XDG rules fall back to the folder below $HOME.
QString xdgFolder(const char *variable, const char *fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

// The text before the first equals sign; a line without one gives an empty key, which matches no
// MIME type.
QByteArray trimmedKey(const QByteArray &line)
{
    const int eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.left(eq).trimmed();
}

// The value as a list, with blanks and empty pieces dropped: "a/b=x.desktop; y.desktop;" gives
// x.desktop and y.desktop, and "a/b=;" gives an empty list. A line without an equals sign would be
// taken whole, so callers check the key first.
QList<QByteArray> desktopIds(const QByteArray &line)
{
    QList<QByteArray> ids;
    const int eq = line.indexOf('=');
    for (const QByteArray &id : line.mid(eq + 1).split(';')) {
        if (!id.trimmed().isEmpty())
            ids.append(id.trimmed());
    }
    return ids;
}

bool isGroupHeader(const QByteArray &line)
{
    return line.trimmed().startsWith('[');
}

// Lines without their line feeds; the file's last line feed is restored on join.
QList<QByteArray> splitLines(const QByteArray &text)
{
    // A final line feed leaves an empty last piece, "a\nb\n" giving "a", "b" and "", which is not
    // a line of its own. Empty text ends up as no lines at all.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray joinLines(const QList<QByteArray> &lines)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    return text;
}

// [begin, end) of the default-applications group's body, or begin -1.
std::pair<qsizetype, qsizetype> defaultGroupBody(const QList<QByteArray> &lines)
{
    // The first group of that name counts. With its header at index 2 and the next header at 5 the
    // result is {3, 5}; without a next header the body runs to the end of the file.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == defaultGroup) {
            qsizetype end = i + 1;
            while (end < lines.size() && !isGroupHeader(lines[end]))
                ++end;
            return { i + 1, end };
        }
    }
    return { -1, -1 };
}

} // namespace

namespace Internal {

// Makes one argument of an Exec line. A percent sign starts a field code there, so it is doubled,
// even when no quotes are needed: /opt/a%b becomes /opt/a%%b. An empty argument has to become a
// pair of quotes, or it would vanish from the command line.
QString quoteExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = argument;
    arg.replace(QLatin1Char('%'), QLatin1String("%%"));
    bool needsQuotes = arg.isEmpty();
    for (const QChar c : std::as_const(arg))
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return arg;
    QString quoted = QStringLiteral("\"");
    // Inside the quotes these four characters keep a special meaning and need a backslash; the
    // other reserved ones are covered by the quotes.
    for (const QChar c : std::as_const(arg)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The escaping that string values in a desktop file need, on top of any quoting and applied after
// it. The path /a$b is first quoted as "/a\$b" and then written as "/a\\$b"; a reader undoes the
// two layers in the opposite order.
QString escapeDesktopString(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Adds the default only where none is set. The array passed in comes back untouched when a default
// exists, so the caller can compare the two and leave the file alone.
QByteArray withDefaultApplication(
    const QByteArray &mimeApps, const QByteArray &mimeType, const QByteArray &desktopId)
{
    QList<QByteArray> lines = splitLines(mimeApps);
    const QByteArray entry = mimeType + '=' + desktopId + ';';
    const auto [begin, end] = defaultGroupBody(lines);
    // Without the group, a new one goes at the end, set off by a blank line unless the file is
    // empty or already ends in one. Empty input thus gives just the header and the entry.
    if (begin < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(defaultGroup);
        lines.append(entry);
        return joinLines(lines);
    }
    // The whole group is searched before anything changes, because a row with an empty value may
    // be followed by another for the same type that has one.
    for (qsizetype i = begin; i < end; ++i) {
        // Any default the user or another program set stays as it is; an
        // empty value is no default.
        if (trimmedKey(lines[i]) == mimeType && !desktopIds(lines[i]).isEmpty())
            return mimeApps;
    }
    // The place for a new row is before the blank lines that end the group, so that they go on
    // separating it from the next one.
    qsizetype at = end;
    while (at > begin && lines[at - 1].trimmed().isEmpty())
        --at;
    // A row for this type that is still here has an empty value; it is filled in rather than
    // joined by a second row with the same key.
    for (qsizetype i = begin; i < end; ++i) {
        if (trimmedKey(lines[i]) == mimeType) {
            lines[i] = entry;
            return joinLines(lines);
        }
    }
    lines.insert(at, entry);
    return joinLines(lines);
}

// The counterpart of withDefaultApplication. A row goes only when our id is its sole value: one
// that lists another program as well was not left as registration writes it, and stays.
QByteArray withoutDefaultApplication(
    const QByteArray &mimeApps, const QByteArray &mimeType, const QByteArray &desktopId)
{
    QList<QByteArray> lines = splitLines(mimeApps);
    const auto [begin, end] = defaultGroupBody(lines);
    if (begin < 0)
        return mimeApps;
    qsizetype found = -1;
    for (qsizetype i = begin; i < end; ++i) {
        if (trimmedKey(lines[i]) == mimeType
            && desktopIds(lines[i]) == QList<QByteArray> { desktopId })
            found = i;
    }
    if (found < 0)
        return mimeApps;
    lines.removeAt(found);
    bool groupEmpty = true;
    // The body is one line shorter after the removal, hence end - 1. With begin 3 and end 5, only
    // index 3 remains to be looked at.
    for (qsizetype i = begin; i < end - 1; ++i)
        groupEmpty = groupEmpty && lines[i].trimmed().isEmpty();
    // The header and the end - begin - 1 blank lines left make end - begin lines, counted from the
    // header at begin - 1.
    if (groupEmpty) {
        // The header goes with its last entry, and the blank line that
        // registration put before it.
        lines.remove(begin - 1, end - begin);
        // Only when the group was the last in the file; further up, the blank line still separates
        // the groups on either side.
        if (begin - 1 == lines.size() && !lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
    }
    return joinLines(lines);
}

bool writeFileAtomically(const QString &path, const QByteArray &data)
{
    // Registration files are read by the whole desktop: a new one is
    // world-readable like those the package installs.
    ReplaceOptions options;
    options.newFileMode = 0644;
    return replaceFile(QFile::encodeName(path).toStdString(),
        std::string_view(data.constData(), std::size_t(data.size())), options)
        .ok();
}

} // namespace Internal

std::unique_ptr<DesktopIntegration> createDesktopIntegration(const QString &executablePath)
{
    return std::make_unique<XdgDesktopIntegration>(
        XdgDesktopIntegration::defaultOptions(executablePath));
}

// Looks only for signs of a session bus, an address in the environment or a socket in the runtime
// folder; no connection is tried.
bool XdgDesktopIntegration::mayShowGlobalMenu() const
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool XdgDesktopIntegration::sessionBusCanStart() const
{
    // Without an address, the D-Bus library can still start a bus through dbus-launch, so finding
    // that program counts too.
    return mayShowGlobalMenu()
        || !QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty();
}

void XdgDesktopIntegration::skipSessionBusThatCannotStart() const
{
    if (sessionBusCanStart())
        return;
    // An address D-Bus refuses at once, only while the bridge is made; it
    // asks for the bus once.
    const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    // The variable is unset or empty at this point, since an address would have ended the function
    // above. wasSet tells the two cases apart, so that the environment ends as it began.
    const QByteArray was = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Called for its side effect, the result being of no interest; it has to stay between the
    // change of the variable and its restoration.
    QAccessible::isActive();
    if (wasSet)
        qputenv("DBUS_SESSION_BUS_ADDRESS", was);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

XdgDesktopIntegration::Options XdgDesktopIntegration::defaultOptions(const QString &executablePath)
{
    Options options;
    options.executablePath = executablePath;
    options.dataHome = xdgFolder("XDG_DATA_HOME", ".local/share");
    options.configHome = xdgFolder("XDG_CONFIG_HOME", ".config");
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // An unset or empty variable means the two standard folders. Relative entries are dropped, as
    // xdgFolder does for the single folders.
    for (const QString &dir :
        (dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dirs)
            .split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            options.dataDirs.append(QDir::cleanPath(dir));
    }
    return options;
}

XdgDesktopIntegration::XdgDesktopIntegration(Options options)
    : m_options(std::move(options))
{
}

QStringList XdgDesktopIntegration::ownedDataFiles()
{
    QStringList files;
    for (const OwnedFile &file : ownedFiles)
        files.append(QLatin1String(file.target));
    return files;
}

// The shipped entry with its command pointed at this executable. It is empty when the resource or
// the path is missing, which writeIfChanged then reports as a failure.
QByteArray XdgDesktopIntegration::desktopEntry() const
{
    const QByteArray shipped = readResource("linux/lexoria.desktop");
    if (shipped.isEmpty() || m_options.executablePath.isEmpty())
        return {};
    // The field code %F, which stands for the files to open, is added after quoting, as
    // quoteExecArgument would double its percent sign. For /opt/my app/lexoria the line reads
    // Exec="/opt/my app/lexoria" %F.
    const QByteArray exec = "Exec="
        + Internal::escapeDesktopString(Internal::quoteExecArgument(m_options.executablePath))
              .toUtf8()
        + " %F";
    // TryExec holds a plain path rather than a command line, so it gets the string escaping
    // without quotes or doubled percent signs.
    const QByteArray tryExec
        = "TryExec=" + Internal::escapeDesktopString(m_options.executablePath).toUtf8();
    QList<QByteArray> lines = splitLines(shipped);
    // Only the first Exec line is rewritten. The break is essential: the insertion moves the new
    // line to i + 1, where the next pass would match it again and insert without end.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith("Exec=")) {
            lines[i] = exec;
            lines.insert(i, tryExec);
            break;
        }
    }
    lines.insert(1,
        "# Registered for this user by Lexoria at start-up; lexoria --unregister "
        "removes it.");
    return joinLines(lines);
}

// True means that the file now holds the data, whether or not it had to be written. The flag is
// set on a write and never cleared, so one flag can gather the outcome of several files.
bool XdgDesktopIntegration::writeIfChanged(
    const QString &relativePath, const QByteArray &data, bool *changed) const
{
    if (data.isEmpty())
        return false;
    const QString path = m_options.dataHome + QLatin1Char('/') + relativePath;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == data)
        return true;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (!Internal::writeFileAtomically(path, data))
        return false;
    *changed = true;
    return true;
}

// Best effort: a tool that is missing, does not start or takes too long is no failure of the
// registration, so nothing is returned. The caller may be held up for the timeout once at the
// start and once more for the run.
void XdgDesktopIntegration::runTool(const QString &tool, const QString &folder) const
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QProcess process;
    // Their advice on search paths is of no use to the user of this program.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, { folder });
    if (!process.waitForStarted(m_options.toolTimeoutMs))
        return;
    if (!process.waitForFinished(m_options.toolTimeoutMs)) {
        // Its caches are rebuilt at the next start that finds them stale.
        process.kill();
        // A short wait lets the killed process be collected before the QProcess object is
        // destroyed.
        process.waitForFinished(100);
    }
}

// Derives the share folder from the program's own place: /usr/bin/lexoria leads to
// /usr/bin/../share, that is /usr/share. That folder has to be among the data folders and hold
// both the desktop entry and the MIME package. Canonical paths on both sides let symbolic links
// compare equal, and are empty for a path that does not exist.
bool XdgDesktopIntegration::installedForTheDesktop() const
{
    const QString program = QFileInfo(m_options.executablePath).canonicalFilePath();
    if (program.isEmpty())
        return false;
    const QString share = QFileInfo(QFileInfo(program).absolutePath() + QStringLiteral("/../share"))
                              .canonicalFilePath();
    if (share.isEmpty())
        return false;
    for (const QString &dir : m_options.dataDirs) {
        if (QFileInfo(dir).canonicalFilePath() != share)
            continue;
        return QFileInfo::exists(share + QLatin1Char('/') + QLatin1String(desktopFile))
            && QFileInfo::exists(share + QLatin1Char('/') + QLatin1String(mimePackage));
    }
    return false;
}

bool XdgDesktopIntegration::registerApplication()
{
    // The package (or the prefix) has put its files where the desktop reads
    // them and its triggers have updated the caches: a copy in the home
    // folder would only shadow them, and the person's files stay untouched.
    if (installedForTheDesktop())
        return true;
    if (m_options.dataHome.isEmpty() || m_options.configHome.isEmpty())
        return false;
    // The calls below stand to the left of "&& ok", so that an earlier failure is remembered but
    // does not keep the remaining files from being written.
    bool ok = true;
    bool desktopChanged = false;
    bool mimeChanged = false;
    bool iconsChanged = false;
    for (const OwnedFile &file : ownedFiles) {
        const QString target = QLatin1String(file.target);
        if (target == QLatin1String(desktopFile))
            ok = writeIfChanged(target, desktopEntry(), &desktopChanged) && ok;
        else if (target == QLatin1String(mimePackage))
            ok = writeIfChanged(target, readResource(file.source), &mimeChanged) && ok;
        else
            ok = writeIfChanged(target, readResource(file.source), &iconsChanged) && ok;
    }
    const QString mimeFolder = m_options.dataHome + QStringLiteral("/mime");
    // A missing mime.cache also counts, so that a run of the tool that failed or was cut short is
    // made up for at a later start although no file changes then.
    if (mimeChanged || !QFile::exists(mimeFolder + QStringLiteral("/mime.cache")))
        runTool(QStringLiteral("update-mime-database"), mimeFolder);
    if (desktopChanged)
        runTool(QStringLiteral("update-desktop-database"),
            m_options.dataHome + QStringLiteral("/applications"));

    const QString mimeApps = m_options.configHome + QStringLiteral("/mimeapps.list");
    QFile current(mimeApps);
    QByteArray text;
    if (current.exists()) {
        // An existing file that cannot be read ends the work here. Going on with empty text would
        // replace the user's other defaults with ours alone. A file that does not exist leaves the
        // text empty, and a new one is made.
        if (!current.open(QIODevice::ReadOnly))
            return false;
        text = current.readAll();
        current.close();
    }
    const QByteArray updated = Internal::withDefaultApplication(text, mimeType, desktopId);
    if (updated != text) {
        ok = QDir().mkpath(m_options.configHome) && Internal::writeFileAtomically(mimeApps, updated)
            && ok;
    }
    return ok;
}

// Works on the home folder whether or not an installed copy exists. Files already gone are passed
// over, so a second call succeeds as well.
bool XdgDesktopIntegration::unregisterApplication()
{
    if (m_options.dataHome.isEmpty() || m_options.configHome.isEmpty())
        return false;
    bool ok = true;
    bool desktopRemoved = false;
    bool mimeRemoved = false;
    for (const OwnedFile &file : ownedFiles) {
        const QString path = m_options.dataHome + QLatin1Char('/') + QLatin1String(file.target);
        // exists() follows links and is false for one whose target is gone; the second test still
        // finds such a link, so that it is removed too.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            continue;
        if (!QFile::remove(path)) {
            ok = false;
            continue;
        }
        desktopRemoved = desktopRemoved || qstrcmp(file.target, desktopFile) == 0;
        mimeRemoved = mimeRemoved || qstrcmp(file.target, mimePackage) == 0;
        // Folders that held only our icons go with them; the data folder's
        // own top-level folders (applications, mime, icons) stay.
        QDir dir = QFileInfo(path).absoluteDir();
        const QString iconsRoot = m_options.dataHome + QStringLiteral("/icons/hicolor");
        // Climbs from the removed file's folder while it is empty: hicolor/16x16/apps goes, then
        // hicolor/16x16 if nothing else is in it. The slash after iconsRoot stops the climb before
        // hicolor itself, and files outside the icon tree never enter the loop.
        while (dir.absolutePath().startsWith(iconsRoot + QLatin1Char('/'))
            && dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // The name is taken before cdUp, since the parent folder is what removes it.
            const QString name = dir.dirName();
            if (!dir.cdUp() || !dir.rmdir(name))
                break;
        }
    }
    // After the loop, so that each tool runs at most once and finds the files already gone.
    if (mimeRemoved)
        runTool(
            QStringLiteral("update-mime-database"), m_options.dataHome + QStringLiteral("/mime"));
    if (desktopRemoved)
        runTool(QStringLiteral("update-desktop-database"),
            m_options.dataHome + QStringLiteral("/applications"));

    const QString mimeApps = m_options.configHome + QStringLiteral("/mimeapps.list");
    QFile current(mimeApps);
    if (current.exists()) {
        // As in registration, a file that cannot be read is left alone and reported.
        if (!current.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = current.readAll();
        current.close();
        const QByteArray updated = Internal::withoutDefaultApplication(text, mimeType, desktopId);
        if (updated != text) {
            // A file that held nothing but our default goes as a whole.
            if (updated.trimmed().isEmpty())
                ok = QFile::remove(mimeApps) && ok;
            else
                ok = Internal::writeFileAtomically(mimeApps, updated) && ok;
        }
    }
    return ok;
}

} // namespace lexoria
