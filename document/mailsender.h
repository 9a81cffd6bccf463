#pragma once

#include "lexoria/core/text.h"
#include "platform/mail.h"
#include "platform/privatefolder.h"

#include <QString>

#include <functional>
#include <memory>

namespace lexoria {

class CLexoriaDoc;
class Prompter;

/// The document's two mail commands: either text as the body of a new
/// message, or the document as an attached file, through the desktop's mail
/// program. Files made for an attachment live in a private folder until this
/// object goes (the end of the run), since the mail program may read them
/// after the send has returned; folders left by a run that crashed are
/// removed by removeLeftovers, which the program calls once its window is
/// shown (reading a large temporary folder is no work for the start).
class MailSender
{
public:
    MailSender(CLexoriaDoc &doc, Prompter &prompter,
        std::unique_ptr<MailSystem> mail = createMailSystem(),
        const QString &folderBase = QString());
    ~MailSender();

    /// CMD_SEND_IN_BODY: asks which text, then SendMailNote.
    void SendTextInBody();
    /// `text` as the body of a new message. A text too large for the mail
    /// interface to carry is offered as an attached file instead.
    void SendMailNote(const Text &text);
    /// CMD_SEND_ATTACHMENT: the document's own file when it has one and is
    /// not modified, otherwise a save into the private folder.
    void SendTextAsAttachment();

    /// The name the recipient sees for the document: the file's name, or the
    /// title with ".tlt" appended when it holds no dot.
    QString attachmentName() const;

    /// Keeps the program's windows from taking input while the mail program
    /// has the message (a second send, or closing the window under the call,
    /// would act on a state the call relies on); they are given back when
    /// the returned object goes. The window layer sets it.
    using ModalGuard = std::function<std::shared_ptr<void>()>;
    void setModalGuard(ModalGuard guard) { m_modalGuard = std::move(guard); }

    MailSystem &mailSystem() { return *m_mail; }
    void setMailSystem(std::unique_ptr<MailSystem> mail) { m_mail = std::move(mail); }
    /// The folder of this run's attachments (empty until the first one).
    QString folderPath() const { return m_folder.path(); }

    /// Removes the folders that earlier runs which crashed left behind.
    void removeLeftovers();

    /// Prefix of the private folders' names below the temporary folder.
    static constexpr const char *FolderPrefix = "lexoria-mail";

private:
    bool reportUnavailable(MailSystem::Result check);
    void reportResult(MailSystem::Result result);
    MailSystem::Result attach(const QString &path);
    void sendAsFile(const Text &text);

    CLexoriaDoc &m_doc;
    Prompter &m_prompter;
    std::unique_ptr<MailSystem> m_mail;
    PrivateFolder m_folder;
    QString m_folderBase;
    ModalGuard m_modalGuard;
};

} // namespace lexoria
