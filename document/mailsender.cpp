#include "document/mailsender.h"

#include "app/prompter.h"
#include "app/texts.h"
#include "document/lexoriadoc.h"
#include "document/waitcursor.h"
#include "lexoria/core/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lexoria {

namespace {

QString baseName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

MailSender::MailSender(CLexoriaDoc &doc, Prompter &prompter, std::unique_ptr<MailSystem> mail,
    const QString &folderBase)
    : m_doc(doc)
    , m_prompter(prompter)
    , m_mail(std::move(mail))
    , m_folder(QString::fromLatin1(FolderPrefix), folderBase)
    , m_folderBase(folderBase)
{
}

void MailSender::removeLeftovers()
{
    PrivateFolder::removeLeftovers(QString::fromLatin1(FolderPrefix), m_folderBase);
}

MailSender::~MailSender() = default;

QString MailSender::attachmentName() const
{
    const QString path = m_doc.path();
    if (!path.isEmpty()) {
        qsizetype cut = -1;
        for (const QChar sep : { QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':') })
            cut = std::max(cut, path.lastIndexOf(sep));
        return path.mid(cut + 1);
    }
    QString name = m_doc.title();
    if (!name.contains(QLatin1Char('.')))
        name += documentTypeField(DocumentTypeField::FilterExtension);
    return name;
}

bool MailSender::reportUnavailable(MailSystem::Result check)
{
    if (check == MailSystem::Result::Missing) {
        m_prompter.show(text(TXT_MAIL_MISSING), Prompter::Buttons::Ok, Prompter::Icon::None);
        return true;
    }
    if (check == MailSystem::Result::Damaged) {
        m_prompter.show(text(TXT_MAIL_DAMAGED), Prompter::Buttons::Ok, Prompter::Icon::None);
        return true;
    }
    if (check == MailSystem::Result::NotSetUp) {
        m_prompter.show(text(TXT_MAIL_NOT_SET_UP), Prompter::Buttons::Ok, Prompter::Icon::None);
        return true;
    }
    return false;
}

void MailSender::reportResult(MailSystem::Result result)
{
    // Sent and abandoned look the same from here; neither is news to the user.
    if (result == MailSystem::Result::Done || reportUnavailable(result))
        return;
    m_prompter.show(text(TXT_MAIL_FAILED), Prompter::Buttons::Ok, Prompter::Icon::None);
}

void MailSender::SendTextInBody()
{
    const bool transliterated = m_prompter.show(text(TXT_ASK_TRANSLITERATED_SEND),
                                    Prompter::Buttons::YesNo, Prompter::Icon::Question)
        == Prompter::Answer::Yes;
    SendMailNote(m_doc.paneText(transliterated));
}

void MailSender::SendMailNote(const Text &body)
{
    MailSystem::Result result;
    {
        WaitCursor wait;
        if (reportUnavailable(m_mail->check()))
            return;
        const std::string utf8 = encodeUtf8(body);
        const auto modal = m_modalGuard ? m_modalGuard() : nullptr;
        result = m_mail->sendBody(QByteArray(utf8.data(), qsizetype(utf8.size())));
    }
    if (result != MailSystem::Result::BodyTooLarge) {
        reportResult(result);
        return;
    }
    // Cutting the text would send something else than the user chose, and
    // failing would leave no way to send it: the same text can go as a file.
    if (m_prompter.show(
            text(TXT_MAIL_BODY_TOO_LARGE), Prompter::Buttons::YesNo, Prompter::Icon::Question)
        == Prompter::Answer::Yes)
        sendAsFile(body);
}

void MailSender::sendAsFile(const Text &body)
{
    WaitCursor wait;
    // The same UTF-8 text the body would have carried, readable as it is in
    // any mail program.
    const QString path = m_folder.newFilePath(baseName(attachmentName()) + QLatin1String(".txt"));
    const std::string utf8 = encodeUtf8(body);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)
        || file.write(utf8.data(), qint64(utf8.size())) != qint64(utf8.size()) || !file.flush()) {
        file.close();
        if (!path.isEmpty())
            QDir(QFileInfo(path).absolutePath()).removeRecursively();
        m_prompter.show(text(TXT_SAVE_FAILED), Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        return;
    }
    file.close();
    const MailSystem::Result result = attach(path);
    if (result != MailSystem::Result::Done)
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
    reportResult(result);
}

MailSystem::Result MailSender::attach(const QString &path)
{
    const auto modal = m_modalGuard ? m_modalGuard() : nullptr;
    return m_mail->sendAttachment(path);
}

void MailSender::SendTextAsAttachment()
{
    WaitCursor wait;
    if (reportUnavailable(m_mail->check()))
        return;

    const QString shownName = attachmentName();
    const QString ownFile = m_doc.path();
    QString attachPath;
    bool made = false;
    if (ownFile.isEmpty() || m_doc.IsTextModified()) {
        // The file bears the shown name, but is saved under one that ends
        // in neither txt nor tlt first, so the save asks which text to send.
        attachPath = m_folder.newFilePath(shownName);
        if (attachPath.isEmpty()) {
            m_prompter.show(
                text(TXT_SAVE_FAILED), Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
            return;
        }
        const QString folder = QFileInfo(attachPath).absolutePath();
        const QString saveName = folder + QLatin1String("/lexoria.tmp");
        const bool wasModified = m_doc.IsTextModified();
        const bool saved = m_doc.SaveDocument(saveName, false);
        m_doc.SetTextModified(wasModified);
        if (!saved || !QFile::rename(saveName, attachPath)) {
            if (saved)
                m_prompter.show(
                    text(TXT_SAVE_FAILED), Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
            QDir(folder).removeRecursively();
            return;
        }
        made = true;
    } else if (QFileInfo(ownFile).fileName() == shownName && m_mail->canAttachPath(ownFile)) {
        attachPath = ownFile;
    } else {
        // A path the interface would spoil (a link, a backslash), or a name
        // with a colon, of which the recipient sees only the part after it:
        // the file goes as a copy under the shown name.
        attachPath = m_folder.newFilePath(shownName);
        if (attachPath.isEmpty() || !QFile::copy(ownFile, attachPath)) {
            if (!attachPath.isEmpty())
                QDir(QFileInfo(attachPath).absolutePath()).removeRecursively();
            m_prompter.show(text(TXT_MAIL_FAILED), Prompter::Buttons::Ok, Prompter::Icon::None);
            return;
        }
        made = true;
    }

    const MailSystem::Result result = attach(attachPath);
    // A file the mail program took stays until the run ends; one it did not
    // take goes now.
    if (made && result != MailSystem::Result::Done)
        QDir(QFileInfo(attachPath).absolutePath()).removeRecursively();
    reportResult(result);
}

} // namespace lexoria
