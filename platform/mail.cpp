#include "platform/mail.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace lexoria {

namespace Internal {

QByteArray mailtoForBody(const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out("mailto:?body=");
    out.reserve(out.size() + utf8.size() * 3);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r' || c == '\n') {
            // A line break is CR LF in a mail (RFC 6068); a CR LF pair is one.
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            out += "%0D%0A";
            continue;
        }
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
            || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

MailSystem::Result resultOfExitCode(int exitCode)
{
    // xdg-email: 0 done; 3 no method to reach a mail program (no handler,
    // no tool it needs); 1, 2, 4, 5 syntax, missing file, failed action,
    // unreadable file.
    switch (exitCode) {
    case 0:
        return MailSystem::Result::Done;
    case 3:
        return MailSystem::Result::NotSetUp;
    default:
        return MailSystem::Result::Failed;
    }
}

namespace {

QStringList xdgFolders(const QProcessEnvironment &env, const char *homeVariable,
    const char *homeFallback, const char *dirsVariable, const char *dirsFallback)
{
    QStringList folders;
    const QString home = env.value(QLatin1String(homeVariable));
    folders.append(QDir::isAbsolutePath(home)
            ? home
            : QDir::homePath() + QLatin1Char('/') + QLatin1String(homeFallback));
    QString dirs = env.value(QLatin1String(dirsVariable));
    if (dirs.isEmpty())
        dirs = QLatin1String(dirsFallback);
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders.append(dir);
    }
    return folders;
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (4 << 20))
        return {};
    return file.readAll();
}

constexpr QLatin1StringView MailtoType("x-scheme-handler/mailto");

} // namespace

bool mailProgramSetUp(const QProcessEnvironment &env)
{
    if (!env.value(QStringLiteral("MAILER")).trimmed().isEmpty())
        return true;
    QStringList applications;
    for (const QString &data : xdgFolders(
             env, "XDG_DATA_HOME", ".local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        applications.append(data + QStringLiteral("/applications"));
    const auto entryExists = [&](const QString &id) {
        for (const QString &folder : applications) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + id))
                return true;
        }
        return false;
    };
    // A default named by a list, where its entry is there.
    QStringList lists;
    for (const QString &config :
        xdgFolders(env, "XDG_CONFIG_HOME", ".config", "XDG_CONFIG_DIRS", "/etc/xdg"))
        lists.append(config + QStringLiteral("/mimeapps.list"));
    for (const QString &folder : std::as_const(applications)) {
        lists.append(folder + QStringLiteral("/mimeapps.list"));
        lists.append(folder + QStringLiteral("/defaults.list"));
        lists.append(folder + QStringLiteral("/mimeinfo.cache"));
    }
    for (const QString &list : std::as_const(lists)) {
        for (const QByteArray &line : readSmallFile(list).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0 || QLatin1StringView(line.left(eq).trimmed()) != MailtoType)
                continue;
            for (const QByteArray &id : line.mid(eq + 1).split(';')) {
                if (!id.trimmed().isEmpty() && entryExists(QString::fromUtf8(id.trimmed())))
                    return true;
            }
        }
    }
    // An entry that declares the type, where no cache lists it yet.
    for (const QString &folder : std::as_const(applications)) {
        QDirIterator it(
            folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray entry = readSmallFile(it.next());
            for (const QByteArray &line : entry.split('\n')) {
                if (line.startsWith("MimeType=") && line.contains("x-scheme-handler/mailto"))
                    return true;
            }
        }
    }
    return false;
}

} // namespace Internal

std::unique_ptr<MailSystem> createMailSystem()
{
    return std::make_unique<XdgEmailMail>();
}

XdgEmailMail::XdgEmailMail(QString program)
    : m_program(std::move(program))
{
}

QString XdgEmailMail::resolvedProgram() const
{
    if (m_program.contains(QLatin1Char('/'))) {
        const QFileInfo info(m_program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(m_program);
}

MailSystem::Result XdgEmailMail::check()
{
    if (resolvedProgram().isEmpty())
        return Result::Missing;
    // Without a mail program xdg-email goes looking for one for many seconds
    // and then fails: the answer is known without running it.
    return Internal::mailProgramSetUp(QProcessEnvironment::systemEnvironment()) ? Result::Done
                                                                                : Result::NotSetUp;
}

QStringList XdgEmailMail::bodyArguments(const QByteArray &body)
{
    return { QString::fromLatin1(Internal::mailtoForBody(body)) };
}

QStringList XdgEmailMail::attachmentArguments(const QString &absolutePath)
{
    // --utf8 first: it only holds for the options after it. Without it the
    // script converts the name from the locale's encoding, and under a C
    // locale a Cyrillic name comes out empty.
    return { QStringLiteral("--utf8"), QStringLiteral("--attach"), absolutePath };
}

MailSystem::Result XdgEmailMail::sendBody(const QByteArray &body)
{
    const QStringList arguments = bodyArguments(body);
    if (arguments.constFirst().size() > MaxArgumentBytes)
        return Result::BodyTooLarge;
    return run(arguments);
}

MailSystem::Result XdgEmailMail::sendAttachment(const QString &absolutePath)
{
    if (!canAttachPath(absolutePath))
        return Result::Failed;
    return run(attachmentArguments(absolutePath));
}

bool XdgEmailMail::canAttachPath(const QString &absolutePath) const
{
    // The script echoes the path through a shell whose echo reads
    // backslashes as escapes, turns line breaks into CR LF, and resolves
    // links (the recipient would see the link target's name).
    if (!QFileInfo(absolutePath).isAbsolute())
        return false;
    for (const QChar c : absolutePath) {
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    if (QFileInfo(absolutePath).canonicalFilePath() != absolutePath)
        return false;
    return QFile::encodeName(absolutePath).size() < MaxArgumentBytes / 3;
}

MailSystem::Result XdgEmailMail::run(const QStringList &arguments)
{
    const QString program = resolvedProgram();
    if (program.isEmpty())
        return Result::Missing;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // Its complaints stay visible to someone who started us from a terminal.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    // The mail program may take its time (some wait until the message is
    // written); the caller keeps the windows from taking input meanwhile,
    // and they still repaint.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start();
    if (!process.waitForStarted(-1))
        return process.error() == QProcess::FailedToStart ? Result::Missing : Result::Failed;
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.exitStatus() != QProcess::NormalExit)
        return Result::Failed;
    return Internal::resultOfExitCode(process.exitCode());
}

} // namespace lexoria
