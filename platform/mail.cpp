#include "platform/mail.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace lexoria {

namespace Internal {

QByteArray mailtoForBody(const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out("mailto:?body=");
    out.reserve(out.size() + utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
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
        return MailSystem::Result::Damaged;
    default:
        return MailSystem::Result::Failed;
    }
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
    return resolvedProgram().isEmpty() ? Result::Missing : Result::Done;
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
