// The printing and mail commands in the real window: the active pane's text
// printed into a PDF file, the preview opening on the stored page count and
// the choice kept at the end of the run, the page set-up, and a text sent
// through the real xdg-email while the window takes no input.
#include "../platform/helper_mailrecorder.h"
#include "helper_printsystem.h"
#include "helper_session.h"

#include "app/qtsettingsstore.h"
#include "app/texts.h"
#include "document/mailsender.h"
#include "lexoria/core/settingskeys.h"
#include "ui/lexoriaview.h"
#include "ui/printservice.h"

#include <QActionGroup>
#include <QApplication>
#include <QPrintPreviewWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lexoria;
using namespace lexoria::testing;
using Answer = Prompter::Answer;
using lexoria::Testing::MailRecorder;

// Runs the commands through the frame's dispatch(), as the menus would, with a fresh Session for
// each test and PDF files where the printers would be.
class TestPrintMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printsTheActivePane_data();
    void printsTheActivePane();
    void commandsAreAlwaysEnabled();
    void previewOpensWithTheStoredPageCountAndKeepsTheChoice();
    void pageSetupHoldsForTheOtherPane();
    void sendInBodyGoesThroughXdgEmailWhileTheWindowWaits();

private:
    PdfPrintSystem &usePdfPrinters();

    QTemporaryDir m_dir;
    std::unique_ptr<Session> m_s;
    // Numbers the store file and the output folder, so no test finds settings or PDFs left by the
    // one before.
    int m_run = 0;
};

void TestPrintMail::initTestCase()
{
    isolateUserConfig();
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
}

void TestPrintMail::init()
{
    // QTest calls init() for each data row too, so the rows of printsTheActivePane() also start
    // from a new store and empty panes.
    m_s = std::make_unique<Session>(m_dir.filePath(QStringLiteral("store%1.conf").arg(++m_run)));
    QVERIFY(m_s->start());
    m_s->app.setTerminalMode(0);
    // Focus, and so the active pane, follows only in the active window.
    m_s->frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_s->frame()));
}

void TestPrintMail::cleanup()
{
    // Null when a test ended its session itself, as the preview test does, or when init() failed
    // early. The modified flag is cleared because the tests have put text into the panes.
    if (m_s)
        m_s->doc().SetTextModified(false);
    m_s.reset();
}

// Replaces the print system of the current session's frame. It has to be called again for a new
// Session, and the reference holds only as long as that frame keeps the system.
PdfPrintSystem &TestPrintMail::usePdfPrinters()
{
    const QString out = m_dir.filePath(QStringLiteral("out%1").arg(m_run));
    QDir().mkpath(out);
    auto system = std::make_unique<PdfPrintSystem>(out);
    PdfPrintSystem &ref = *system;
    m_s->frame().printing().setSystem(std::move(system));
    return ref;
}

void TestPrintMail::printsTheActivePane_data()
{
    QTest::addColumn<bool>("lowerActive");
    // The command travels as an int, a type QTest can store without registration, and is cast back
    // for dispatch().
    QTest::addColumn<int>("command");
    QTest::newRow("upper pane, print") << false << int(CMD_PRINT);
    QTest::newRow("lower pane, print") << true << int(CMD_PRINT);
    QTest::newRow("upper pane, direct") << false << int(CMD_PRINT_DIRECT);
    QTest::newRow("lower pane, direct") << true << int(CMD_PRINT_DIRECT);
}

void TestPrintMail::printsTheActivePane()
{
    QFETCH(bool, lowerActive);
    QFETCH(int, command);
    PdfPrintSystem &system = usePdfPrinters();
    // The panes get different texts, so the words in the PDF tell which of them was printed.
    const QString cyr = QStringLiteral("Широкая электрификация южных губерний даст мощный толчок "
                                       "подъёму сельского хозяйства.\r\nЁЖ");
    const QString lat = QStringLiteral("Shirokaya ehlektrifikaciya yuzhnykh gubernij\r\nJoZh");
    m_s->upper().SetPaneText(cps(cyr.toUtf8().constData()));
    m_s->lower().SetPaneText(cps(lat.toUtf8().constData()));
    CLexoriaView &pane = lowerActive ? m_s->lower() : m_s->upper();
    pane.setFocus(Qt::OtherFocusReason);
    // Lets the focus change arrive, so that the frame knows its active pane before the command is
    // sent.
    QApplication::processEvents();
    QCOMPARE(m_s->frame().activePane(), &pane);

    QVERIFY(m_s->frame().dispatch(Command(command)));
    // CMD_PRINT asks and prints to the dialog's file; the direct command goes to the default
    // printer without a dialog. Looking in the other file would find nothing.
    const QString pdf = command == CMD_PRINT ? system.dialogPdf() : system.defaultPdf();
    QCOMPARE(system.printDialogs, command == CMD_PRINT ? 1 : 0);
    QCOMPARE(words(pdfText(pdf)), words(lowerActive ? lat : cyr));
    QVERIFY(m_s->prompter.shown().isEmpty());
}

void TestPrintMail::commandsAreAlwaysEnabled()
{
    for (CLexoriaView *pane : { &m_s->upper(), &m_s->lower() }) {
        pane->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // Empty panes too: printing an empty text is still a print.
        for (Command id : { CMD_PRINT, CMD_PRINT_DIRECT, CMD_PRINT_PREVIEW, CMD_PRINT_SETUP,
                 CMD_SEND_IN_BODY, CMD_SEND_ATTACHMENT })
            QVERIFY2(m_s->frame().commandState(id).enabled, qPrintable(QString::number(id)));
    }
}

void TestPrintMail::previewOpensWithTheStoredPageCountAndKeepsTheChoice()
{
    // A run that starts with two pages stored.
    m_s.reset();
    const QString storeFile = m_dir.filePath(QStringLiteral("preview.conf"));
    {
        // In a block of its own, so this store is gone before the Session opens the same file.
        QtSettingsStore store(storeFile);
        QVERIFY(store.WriteInt(Settings::PreviewPages.section, Settings::PreviewPages.name, 2));
    }
    m_s = std::make_unique<Session>(storeFile);
    QVERIFY(m_s->start());
    // Only now, since the system belongs to the frame of the session just started.
    PdfPrintSystem &system = usePdfPrinters();
    QString lines;
    for (int i = 1; i <= 120; ++i)
        lines += QStringLiteral("строка %1\r\n").arg(i);
    m_s->upper().SetPaneText(cps(lines.toUtf8().constData()));
    int mode = -1, pages = -1;
    system.onPreview = [&](QPrintPreviewDialog &dialog) {
        dialog.show();
        QApplication::processEvents();
        auto *widget = dialog.findChild<QPrintPreviewWidget *>();
        QVERIFY(widget);
        mode = widget->viewMode();
        pages = widget->pageCount();
        for (QActionGroup *g : dialog.findChildren<QActionGroup *>()) {
            // Picks one page where two were stored, so the value written at the end must differ
            // from the one read at the start.
            if (g->actions().size() == 3)
                g->actions().at(0)->trigger(); // one page
        }
        dialog.close();
    };
    QVERIFY(m_s->frame().dispatch(CMD_PRINT_PREVIEW));
    QCOMPARE(system.previews, 1);
    QCOMPARE(mode, int(QPrintPreviewWidget::FacingPagesView));
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    m_s.reset(); // the end of the run writes the value
    // The -1 would come back if the entry were missing, which keeps "not written" apart from the
    // expected 1.
    QCOMPARE(QtSettingsStore(storeFile).ReadInt(
                 Settings::PreviewPages.section, Settings::PreviewPages.name, -1),
        1);
}

void TestPrintMail::pageSetupHoldsForTheOtherPane()
{
    PdfPrintSystem &system = usePdfPrinters();
    system.onPageSetup = [](QPrinter &p) { p.setPageOrientation(QPageLayout::Landscape); };
    // Sent before the lower pane gets the focus. The orientation must belong to the frame's
    // printing and not to the pane that was active at the time.
    QVERIFY(m_s->frame().dispatch(CMD_PRINT_SETUP));
    QCOMPARE(system.pageSetups, 1);
    m_s->lower().SetPaneText(cps("albom"));
    m_s->lower().setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QCOMPARE(m_s->frame().activePane(), &m_s->lower());
    QVERIFY(m_s->frame().dispatch(CMD_PRINT_DIRECT));
    const QString size = pdfInfo(system.defaultPdf(), QStringLiteral("Page size"));
    const QRegularExpression wh(QStringLiteral("([0-9.]+) x ([0-9.]+)"));
    const QRegularExpressionMatch m = wh.match(size);
    QVERIFY2(m.hasMatch(), qPrintable(size));
    // Wider than high means the landscape choice reached the direct print.
    QVERIFY2(m.captured(1).toDouble() > m.captured(2).toDouble(), qPrintable(size));
    QCOMPARE(words(pdfText(system.defaultPdf())), QStringList { QStringLiteral("albom") });
}

void TestPrintMail::sendInBodyGoesThroughXdgEmailWhileTheWindowWaits()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        QSKIP("xdg-email (xdg-utils) is not installed");
    MailRecorder recorder;
    // Holds what is easily damaged on the way through a mail address and a shell script: Cyrillic,
    // a CR LF, the separators & = # %, and a backslash before an n, which must not turn into a
    // line end.
    m_s->upper().SetPaneText(cps("Привет\r\nC:\\new & = # %"));
    m_s->prompter.addAnswer(Answer::No); // the upper pane's text
    // Looked at while xdg-email runs.
    bool enabledDuring = true;
    QTimer probeTimer;
    QObject::connect(&probeTimer, &QTimer::timeout, [&] {
        if (!m_s->frame().isEnabled())
            enabledDuring = false;
    });
    // The timer can fire only while dispatch() handles events, so the probe also shows that the
    // window's event loop keeps running during the wait.
    probeTimer.start(1);
    QVERIFY(m_s->frame().dispatch(CMD_SEND_IN_BODY));
    probeTimer.stop();
    QVERIFY(recorder.received().has_value());
    // Compared as bytes, so a changed line end or a character left percent-encoded would show.
    QCOMPARE(
        MailRecorder::field(*recorder.received(), "body"), QByteArray("Привет\r\nC:\\new & = # %"));
    QCOMPARE(m_s->prompter.shown().size(), 1);
    QCOMPARE(m_s->prompter.shown()[0].text, text(61449));
    QVERIFY2(!enabledDuring, "the window took input while the mail program had the message");
    // The window must take input again once the command is over.
    QVERIFY(m_s->frame().isEnabled());
}

QTEST_MAIN(TestPrintMail)
#include "tst_ui_printmail.moc"
