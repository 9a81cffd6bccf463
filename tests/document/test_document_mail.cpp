// The two mail commands of the document through the real xdg-email and a
// recording mail program: which text goes, the questions, the attachment's
// name and bytes, the files made for it, and every outcome's message.

#include "helper_docfixture.h"

#include "../platform/helper_mailrecorder.h"

#include "document/mailsender.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

using namespace lexoria;
using namespace lexoria::Testing;
using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;
using Result = MailSystem::Result;

namespace {

const QString AskSend = QStringLiteral("Отправить транслитерированный текст?");
const QString AskSave = QStringLiteral("Сохранить как транслитерированный текст?");
const QString MailMissing
    = QStringLiteral("Невозможно загрузить систему поддержки электронной почты.");
const QString MailDamaged = QStringLiteral("Библиотека почтовой системы повреждена.");
const QString MailNotSetUp = QStringLiteral(
    "Почтовая программа не настроена. Выберите программу для электронной почты в настройках "
    "рабочего стола.");
const QString MailFailed = QStringLiteral("Почтовой системе не удалось отправить сообщение.");

// QCoreApplication keeps references to argc and argv, so these are static and outlive it. The
// object is made on the first call and shared by all the tests, since a process may have only one.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "test_document_mail";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return app;
}

// Answers every call with a fixed result and remembers what it was given.
class FakeMail : public MailSystem
{
public:
    Result check() override { return checkResult; }
    Result sendBody(const QByteArray &body) override
    {
        bodies << body;
        // Lets the body be refused as too large while a following sendAttachment() still gives
        // `sendResult`, so both steps of one command can have different outcomes.
        return bodyResult.value_or(sendResult);
    }
    Result sendAttachment(const QString &path) override
    {
        attached << path;
        // Looked up during the call, because a file that was not taken is already deleted when the
        // test gets to look.
        attachedExisted = QFile::exists(path);
        return sendResult;
    }
    bool canAttachPath(const QString &) const override { return true; }

    Result checkResult = Result::Done;
    Result sendResult = Result::Done;
    std::optional<Result> bodyResult; // for sendBody, when not sendResult
    QList<QByteArray> bodies;
    QStringList attached;
    bool attachedExisted = false;
};

class Mail : public DocTest
{
protected:
    void SetUp() override
    {
        application();
        // A skip in SetUp() keeps the test body from running, so this covers the tests with the
        // fake mail system too.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
            GTEST_SKIP() << "xdg-email (xdg-utils) is not installed";
        upper.text = u("Привет, мир!\r\nВторая строка");
        lower.text = u("Privet, mir!\r\nVtoraya stroka");
    }

    // The sender owns its mail system and puts its files under `tmp`. Destroying the sender
    // removes those files, so a test must keep it alive while it reads an attachment.
    std::unique_ptr<MailSender> realSender()
    {
        return std::make_unique<MailSender>(
            doc, prompter, std::make_unique<XdgEmailMail>(), tmp.path());
    }

    // Empty when no message arrived at all, which the tests use to tell "nothing was sent" from a
    // message with an empty body.
    std::optional<QByteArray> receivedField(const char *name) const
    {
        const std::optional<QByteArray> got = recorder.received();
        return got ? MailRecorder::field(*got, name) : std::nullopt;
    }

    MailRecorder recorder;
    QTemporaryDir tmp; // stands for the temporary folder
};

// ---------------------------------------------------------------------------
// Text in the body

TEST_F(Mail, BodyIsTheChosenPaneTextExactly)
{
    struct Row
    {
        const char *name;
        Answer answer;
        Text upper, lower;
        Text expected;
    };
    // The characters & = # % have a meaning in a mail address, and a backslash before c or n could
    // be taken for an escape. All must arrive as typed. In the last row the body must be there and
    // be empty.
    const Row rows[] = {
        { "yes sends the lower pane", Answer::Yes, u("верх"), u("niz \\c & = # %\r\n"),
            u("niz \\c & = # %\r\n") },
        { "no sends the upper pane", Answer::No, u("Ёжик\r\nв тумане\\n"), u("niz"),
            u("Ёжик\r\nв тумане\\n") },
        { "an empty pane sends an empty body", Answer::No, u(""), u("niz"), u("") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the message recorded for the row before could pass for this one's.
        recorder.forget();
        prompter.shown().clear();
        upper.text = row.upper;
        lower.text = row.lower;
        const State before = state();
        auto sender = realSender();
        answer({ row.answer });
        sender->SendTextInBody();
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.shown()[0].text, AskSend);
        EXPECT_EQ(prompter.shown()[0].buttons, Buttons::YesNo);
        EXPECT_EQ(prompter.shown()[0].icon, Icon::Question);
        const std::optional<QByteArray> body = receivedField("body");
        ASSERT_TRUE(body.has_value()) << "no message reached the mail program";
        EXPECT_EQ(*body, QByteArray::fromStdString(toUtf8(row.expected)));
        EXPECT_EQ(state(), before) << "sending changes nothing of the document";
    }
}

TEST_F(Mail, ABodyTooLargeForOneArgumentIsOfferedAsAFile)
{
    // Escaped, each of these letters takes six bytes of the address.
    const Text large(XdgEmailMail::MaxArgumentBytes / 6 + 1, U'ж');
    lower.text = large;
    {
        SCOPED_TRACE("declined: nothing goes, nothing is cut");
        auto sender = realSender();
        // Yes picks the lower pane with the large text, and No then turns down sending it as a
        // file.
        answer({ Answer::Yes, Answer::No });
        sender->SendTextInBody();
        ASSERT_EQ(prompter.shown().size(), 2u);
        EXPECT_EQ(prompter.shown()[1].text, text(TXT_MAIL_BODY_TOO_LARGE));
        EXPECT_EQ(prompter.shown()[1].buttons, Buttons::YesNo);
        EXPECT_FALSE(recorder.received().has_value());
    }
    prompter.shown().clear();
    QString attached;
    {
        SCOPED_TRACE("accepted: the same text as a file");
        auto sender = realSender();
        answer({ Answer::Yes, Answer::Yes });
        sender->SendTextInBody();
        const std::optional<QByteArray> path = receivedField("attach");
        ASSERT_TRUE(path.has_value()) << "no attachment reached the mail program";
        attached = QString::fromUtf8(*path);
        // Unlike the attachment command, which names a new text .tlt and writes Windows-1251 where
        // it can, this way makes a .txt in UTF-8 holding the text that would have been the body.
        EXPECT_EQ(QFileInfo(attached).fileName(), QStringLiteral("Безымянный.txt"));
        EXPECT_EQ(readBytes(attached), QByteArray::fromStdString(toUtf8(large)));
        EXPECT_FALSE(receivedField("body").has_value());
    }
    EXPECT_FALSE(QFileInfo::exists(attached)) << "the file outlived the sender";
}

// ---------------------------------------------------------------------------
// The document as an attachment

TEST_F(Mail, ANewTextIsSavedAsTheChosenTextAndSentAsUntitledTlt)
{
    struct Row
    {
        const char *name;
        Answer answer;
        QByteArray expected; // Windows-1251
    };
    const Row rows[] = {
        { "yes: transliterated", Answer::Yes, "Privet, mir!\r\nVtoraya stroka" },
        { "no: Cyrillic", Answer::No,
            "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!\r\n\xC2\xF2\xEE\xF0\xE0\xFF "
            "\xF1\xF2\xF0\xEE\xEA\xE0" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        recorder.forget();
        prompter.shown().clear();
        doc.SetTextModified(true);
        const State before = state();
        // Declared outside the block, so both paths can still be checked once the sender has been
        // destroyed.
        QString attached, folder;
        {
            auto sender = realSender();
            answer({ row.answer });
            sender->SendTextAsAttachment();
            EXPECT_EQ(prompter.texts(), QStringList { AskSave });
            const std::optional<QByteArray> path = receivedField("attach");
            ASSERT_TRUE(path.has_value()) << "no attachment reached the mail program";
            attached = QString::fromUtf8(*path);
            folder = sender->folderPath();
            // The name ends in .tlt even when the answer picks the Cyrillic text; the answer
            // changes the content only.
            EXPECT_EQ(QFileInfo(attached).fileName(), QStringLiteral("Безымянный.tlt"));
            // With the slash added, a neighbouring folder whose name merely begins the same way
            // does not pass.
            EXPECT_TRUE(attached.startsWith(folder + QLatin1Char('/')));
            EXPECT_TRUE(folder.startsWith(tmp.path()));
            EXPECT_EQ(readBytes(attached), row.expected)
                << "the file must still be there for the mail program to read";
            EXPECT_EQ(state(), before) << "path, title and modified flag stay as they were";
            EXPECT_TRUE(doc.recentFiles().entries().isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(attached));
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(Mail, AnUnmodifiedFileIsAttachedFromTheDiskWithoutAQuestion)
{
    writeBytes(file("notes.tlt"), "on disk");
    ASSERT_TRUE(doc.OpenNamedFile(file("notes.tlt")));
    // Both panes now hold text, so there would be something to choose between, yet no question may
    // come as long as the document counts as unmodified.
    doc.ConvertLatToCyr(); // a conversion does not modify the document
    ASSERT_FALSE(doc.IsTextModified());
    auto sender = realSender();
    sender->SendTextAsAttachment();
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(receivedField("attach"), file("notes.tlt").toUtf8());
    EXPECT_TRUE(sender->folderPath().isEmpty()) << "nothing needed a private copy";
    EXPECT_EQ(readBytes(file("notes.tlt")), "on disk");
}

TEST_F(Mail, AModifiedFileIsSentAsAFreshSaveUnderItsOwnNameLeavingTheFileAlone)
{
    writeBytes(file("notes.txt"), "\xEE\xED");
    ASSERT_TRUE(doc.OpenNamedFile(file("notes.txt")));
    // Only the lower pane is edited, and Yes picks it. The attachment keeps the name notes.txt,
    // although it now holds the transliterated text.
    lower.text = u("edited latin");
    doc.SetTextModified(true);
    prompter.shown().clear();
    const State before = state();
    auto sender = realSender();
    answer({ Answer::Yes });
    sender->SendTextAsAttachment();
    EXPECT_EQ(prompter.texts(), QStringList { AskSave });
    const std::optional<QByteArray> path = receivedField("attach");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(QString::fromUtf8(*path)).fileName(), QStringLiteral("notes.txt"));
    EXPECT_NE(QString::fromUtf8(*path), file("notes.txt"));
    EXPECT_EQ(readBytes(QString::fromUtf8(*path)), "edited latin");
    EXPECT_EQ(readBytes(file("notes.txt")), "\xEE\xED") << "the document's own file was written";
    EXPECT_EQ(state(), before);
}

TEST_F(Mail, AFileUnderALinkGoesAsACopyUnderItsOwnName)
{
    writeBytes(file("real.tlt"), "linked");
    // The first argument is the existing file and the second the new link. The document is then
    // opened through the link, so its own name is shown.tlt.
    ASSERT_TRUE(QFile::link(file("real.tlt"), file("shown.tlt")));
    ASSERT_TRUE(doc.OpenNamedFile(file("shown.tlt")));
    auto sender = realSender();
    sender->SendTextAsAttachment();
    const std::optional<QByteArray> path = receivedField("attach");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(QString::fromUtf8(*path)).fileName(), QStringLiteral("shown.tlt"));
    EXPECT_EQ(readBytes(QString::fromUtf8(*path)), "linked");
}

TEST_F(Mail, AFailedTemporarySaveSendsNothingAndLeavesNoFile)
{
    // A Windows-1251 file edited to hold letters that code page lacks: the
    // save into the attachment asks whether UTF-8 will do, and No fails it.
    writeBytes(file("notes.txt"), "\xEE\xED");
    ASSERT_TRUE(doc.OpenNamedFile(file("notes.txt")));
    upper.text = u("日本");
    doc.SetTextModified(true);
    prompter.shown().clear();
    const State before = state();
    auto sender = realSender();
    // The first No picks the upper pane with the Japanese letters; the second declines UTF-8,
    // which makes the save fail.
    answer({ Answer::No, Answer::No });
    sender->SendTextAsAttachment();
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].text, AskSave);
    EXPECT_TRUE(prompter.shown()[1].text.contains(QStringLiteral("UTF-8")))
        << prompter.shown()[1].text.toStdString();
    EXPECT_FALSE(recorder.received().has_value());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(readBytes(file("notes.txt")), "\xEE\xED");
    // The folder may not have been made at all. If it was, only its .lock may remain while the
    // sender lives; a half-made attachment would show up in this list.
    QStringList left
        = sender->folderPath().isEmpty() ? QStringList() : folderEntries(sender->folderPath());
    left.removeAll(QStringLiteral(".lock"));
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// ---------------------------------------------------------------------------
// Outcomes

TEST_F(Mail, WithoutXdgEmailTheBodyCommandAsksFirstTheAttachmentCommandNot)
{
    QTemporaryDir empty;
    const QByteArray savedPath = qgetenv("PATH");
    // An empty folder as the whole search path makes xdg-email impossible to find, although
    // SetUp() has just found it.
    qputenv("PATH", QFile::encodeName(empty.path()));
    auto sender = realSender();
    answer({ Answer::Yes });
    sender->SendTextInBody();
    const QStringList afterBody = prompter.texts();
    prompter.shown().clear();
    // A modified document would normally bring the save question, so its absence below shows that
    // the mail system is checked before anything is asked or written.
    doc.SetTextModified(true);
    sender->SendTextAsAttachment();
    const QStringList afterAttachment = prompter.texts();
    // Put back before the checks, and with no ASSERT in between, so that an early return cannot
    // leave later tests without their programs.
    qputenv("PATH", savedPath);

    EXPECT_EQ(afterBody, (QStringList { AskSend, MailMissing }));
    EXPECT_EQ(afterAttachment, QStringList { MailMissing }) << "no question before the message";
    EXPECT_EQ(prompter.shown()[0].buttons, Buttons::Ok);
    EXPECT_EQ(prompter.shown()[0].icon, Icon::None);
    EXPECT_FALSE(recorder.received().has_value());
    EXPECT_TRUE(sender->folderPath().isEmpty());
}

TEST_F(Mail, EachOutcomeOfTheInterfaceHasItsMessageAndAFileNotTakenGoesAtOnce)
{
    struct Row
    {
        const char *name;
        Result check, send;
        QStringList messages; // after the save question
        bool fileKept;
    };
    const Row rows[] = {
        { "done", Result::Done, Result::Done, {}, true },
        { "interface damaged", Result::Damaged, Result::Done, { MailDamaged }, false },
        { "no mail program", Result::NotSetUp, Result::Done, { MailNotSetUp }, false },
        { "no mail program found while sending", Result::Done, Result::NotSetUp, { MailNotSetUp },
            false },
        { "failed", Result::Done, Result::Failed, { MailFailed }, false },
        { "missing while sending", Result::Done, Result::Missing, { MailMissing }, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prompter.shown().clear();
        auto fake = std::make_unique<FakeMail>();
        // The sender takes over the fake below. This pointer still reaches it to set results and
        // read calls, but is good only while `sender` exists, which is to the end of the loop
        // turn.
        FakeMail *mail = fake.get();
        mail->checkResult = row.check;
        mail->sendResult = row.send;
        MailSender sender(doc, prompter, std::move(fake), tmp.path());
        doc.SetTextModified(true);
        // When the check fails, the message comes without the save question, so an answer queued
        // for it would be left over.
        if (row.check == Result::Done)
            answer({ Answer::Yes });
        sender.SendTextAsAttachment();
        QStringList expected = row.messages;
        if (row.check == Result::Done)
            expected.prepend(AskSave);
        EXPECT_EQ(prompter.texts(), expected);
        if (row.check != Result::Done) {
            EXPECT_TRUE(mail->attached.isEmpty());
            continue;
        }
        ASSERT_EQ(mail->attached.size(), 1);
        EXPECT_TRUE(mail->attachedExisted);
        // A file the mail program took must stay for it to read, while one it did not take goes at
        // once. Since the sender is still alive here, its destructor cannot be what removed the
        // file.
        EXPECT_EQ(QFile::exists(mail->attached[0]), row.fileKept);

        // The body command answers the same way.
        prompter.shown().clear();
        answer({ Answer::No });
        sender.SendTextInBody();
        EXPECT_EQ(prompter.texts(), QStringList { AskSend } + row.messages);
        EXPECT_EQ(mail->bodies.value(0), QByteArray::fromStdString(toUtf8(upper.text)));

        // A body too large for the mail program goes as a file when asked;
        // a file it did not take goes at once here too.
        prompter.shown().clear();
        // Only the body is refused; the attachment still ends with the row's own result. In the
        // "failed" row the prompts are therefore the send question, the offer of a file and the
        // failure message.
        mail->bodyResult = Result::BodyTooLarge;
        answer({ Answer::No, Answer::Yes });
        sender.SendTextInBody();
        mail->bodyResult.reset();
        EXPECT_EQ(prompter.texts(),
            QStringList({ AskSend, text(TXT_MAIL_BODY_TOO_LARGE) }) + row.messages);
        // The first entry comes from the attachment command above and the second from this body
        // sent as a file, so index 1 is the one to check.
        ASSERT_EQ(mail->attached.size(), 2);
        EXPECT_TRUE(mail->attachedExisted);
        EXPECT_EQ(QFile::exists(mail->attached[1]), row.fileKept);
    }
}

// The program asks for it once its window is shown (tst_ui_program).
TEST_F(Mail, FoldersLeftByACrashedRunGoWhenTheNextSenderClearsLeftovers)
{
    const QString left = tmp.filePath(QStringLiteral("lexoria-mail-Ab12Cd"));
    ASSERT_TRUE(QDir().mkpath(left + QStringLiteral("/1")));
    // The lock file exists, but no process holds it, as after a crash. The folder also has a
    // subfolder with a file in it, so the removal has to go all the way down.
    writeBytes(left + QStringLiteral("/.lock"), "");
    writeBytes(left + QStringLiteral("/1/Безымянный.tlt"), "old");
    auto sender = realSender();
    sender->removeLeftovers();
    EXPECT_FALSE(QFileInfo::exists(left));
}

} // namespace
