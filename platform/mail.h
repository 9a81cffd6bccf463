#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QProcessEnvironment;

namespace lexoria {

/// The desktop's own mail program, reached through its simple interface: a
/// new message, filled in with a body text or with one attached file, opens
/// in the mail program, where the user chooses the recipients and sends or
/// abandons it. Nothing of a message is kept here. One back end per desktop:
/// xdg-email below; a Simple MAPI one fits the same calls on Windows, in a
/// source file of its own that defines createMailSystem().
class MailSystem
{
public:
    enum class Result {
        /// Handed over: sent, abandoned or still being written; nothing to say.
        Done,
        /// The mail interface itself is not there.
        Missing,
        /// The interface is there, but what it needs to reach a mail program is not.
        Damaged,
        /// The interface is there, but no mail program is set up for it to hand
        /// a message to.
        NotSetUp,
        /// The mail program or the interface reported a failure.
        Failed,
        /// The body is too large for the interface to carry; nothing was sent.
        BodyTooLarge,
    };

    virtual ~MailSystem() = default;

    /// Whether the interface can be reached at all (Missing or Damaged
    /// otherwise); asked before anything is prepared for a message.
    virtual Result check() = 0;
    /// A new message with the UTF-8 text `body` (line ends as given) as its
    /// text. An empty body is a message with an empty text.
    virtual Result sendBody(const QByteArray &body) = 0;
    /// A new message with the file at `absolutePath` attached; the recipient
    /// sees the file's own name. The file must stay until the mail program
    /// can have read it: the call may return before it has.
    virtual Result sendAttachment(const QString &absolutePath) = 0;
    /// Whether an attachment at `absolutePath` reaches the mail program under
    /// exactly that path; one that does not must be attached as a copy.
    virtual bool canAttachPath(const QString &absolutePath) const = 0;
};

/// The back end for this desktop.
std::unique_ptr<MailSystem> createMailSystem();

namespace Internal {

/// Whether the desktop has a mail program for mailto: addresses, as
/// xdg-email would look for one: $MAILER names one, or a desktop entry in
/// the XDG data folders handles x-scheme-handler/mailto (by its MimeType or
/// as the default that a mimeapps.list or defaults.list names). Reads a few
/// small files; runs nothing.
bool mailProgramSetUp(const QProcessEnvironment &environment);

} // namespace Internal

/// xdg-email from xdg-utils, run with an argument list and never through a
/// shell. Its --body option damages text (a backslash-c ends the body, CR LF
/// becomes CR CR LF, an empty body is refused, a C locale empties it), so the
/// body travels in a mailto address built here; attachments go by --attach
/// with an absolute path and --utf8, so a C locale cannot spoil the name.
class XdgEmailMail : public MailSystem
{
public:
    /// `program` is found on PATH when it holds no slash.
    explicit XdgEmailMail(QString program = QStringLiteral("xdg-email"));

    Result check() override;
    Result sendBody(const QByteArray &body) override;
    Result sendAttachment(const QString &absolutePath) override;
    bool canAttachPath(const QString &absolutePath) const override;

    /// The longest single argument the system passes to a program (Linux:
    /// 32 pages of 4 KiB, the terminating zero included).
    static constexpr qsizetype MaxArgumentBytes = 131072 - 1;

    /// The arguments each send runs the program with.
    static QStringList bodyArguments(const QByteArray &body);
    static QStringList attachmentArguments(const QString &absolutePath);

private:
    Result run(const QStringList &arguments);
    QString resolvedProgram() const;

    QString m_program;
};

namespace Internal {

/// A mailto address with no recipient and `body` (UTF-8) as its text, every
/// byte but the unreserved characters of RFC 3986 written
/// as %HH (upper-case hex), so "&", "=", "#", "%", "\" and non-ASCII letters
/// reach the mail program exactly; every line break (CR LF, CR or LF) is
/// %0D%0A, the mail's line break, as RFC 6068 asks.
QByteArray mailtoForBody(const QByteArray &body);

/// What an exit status of xdg-email means.
MailSystem::Result resultOfExitCode(int exitCode);

} // namespace Internal

} // namespace lexoria
