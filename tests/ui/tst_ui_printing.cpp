// Printing a text into PDF files and reading them back with pdftotext: the
// text whole and in order, long lines wrapped, Cyrillic, page breaks and
// ranges, cancelling; the printing commands' choice of printer and dialogs,
// the message without any printer, the progress box and the preview's pages.
#include "helper_printsystem.h"

#include "app/lexoriaapp.h"
#include "app/texts.h"
#include "lexoria/core/codepage.h"
#include "support/scriptedprompter.h"
#include "ui/printing.h"

#include <QActionGroup>
#include <QApplication>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace lexoria;
using namespace lexoria::testing;
using Answer = Prompter::Answer;

// Text travels through QVariant in addColumn<Text>() and QFETCH, so it needs a metatype, and Qt
// wants this macro outside any namespace.
Q_DECLARE_METATYPE(lexoria::Text)

namespace {

// Goes through UTF-8, as q() does on the way back, so an expected text and the QString read from a
// PDF can be compared word by word.
Text t(const QString &s)
{
    return fromUtf8(s.toStdString());
}

QString q(const Text &text)
{
    return QString::fromStdString(toUtf8(text));
}

// `count` numbered lines, so a page's first and last line can be named.
Text numberedLines(int count)
{
    QString s;
    // Each line gives two words, the last one its number, and ends in CR LF, the final line too.
    // After 150 lines the last two words are therefore "строка" and "150".
    for (int i = 1; i <= count; ++i)
        s += QStringLiteral("строка %1\r\n").arg(i);
    return t(s);
}

// The jobs and the layouts the tests build for themselves share this font. Page counts agree only
// when both measure with the same face and size.
QFont testFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(11);
    return f;
}

// Printing over PDF files in a folder of its own, its questions answered
// from a script.
struct PdfPrinting
{
    // The members are built in the order they are declared, and that order matters: the folder
    // gives its path to the print system, while the prompter, the application and the system all
    // have to exist before printing takes them. Destruction runs the other way, so printing goes
    // first and the folder last.
    QTemporaryDir out;
    ScriptedPrompter prompter;
    CLexoriaApp app { nullptr };
    // Holds the system only until printing takes it over below, and is null from then on.
    std::unique_ptr<PdfPrintSystem> owned = std::make_unique<PdfPrintSystem>(out.path());
    // Taken before the move. Moving a unique_ptr hands over ownership and leaves the object at its
    // address, so a test can still set and read the system through this reference.
    PdfPrintSystem &system = *owned;
    Printing printing { prompter, previewPagesOf(app), std::move(owned) };
};

} // namespace

// Works at two levels. The first tests call printText() or TextPageLayout with a QPrinter that
// writes PDF; the later ones go through Printing, with a PdfPrintSystem that notes which dialogs
// were asked for and names the file each route prints to.
class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // QTest calls the slot ending in _data first, then runs the test of the same name once for
    // each row it added.
    void textComesOutWhole_data();
    void textComesOutWhole();
    void longLineWrapsAtTheWidth();
    void pagesBreakAndRangesHold();
    void lineThatFillsThePageStaysOnIt();
    void cancellingStopsTheJob();
    void aJobThatCannotStartFails();

    void directPrintUsesTheDefaultPrinterWithoutADialog();
    void withoutAnyPrinterTheUserIsToldAndTheDialogCanPrintToPdf();
    void printAlwaysAsksAndItsChoiceHoldsForLaterPrints();
    void printToNamesThePrinter();
    void pageSetupHoldsForLaterPrints();
    void progressBoxCancels();
    void previewOpensWithTheStoredPageCount_data();
    void previewOpensWithTheStoredPageCount();

private:
    // Shared by the tests that set up a QPrinter themselves. They use different file names, so a
    // leftover of one is not read by another; whole.pdf alone is written again for each row.
    QTemporaryDir m_dir;
};

void TestPrinting::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, so none of them has to ask for the
    // tools again.
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    QVERIFY(m_dir.isValid());
}

void TestPrinting::textComesOutWhole_data()
{
    QTest::addColumn<Text>("text");
    QTest::newRow("Cyrillic") << t(
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"
                       "ЁЛКА ёлка Щука щука ЪЫЬ ъыь"));
    QTest::newRow("transliterated") << t(QStringLiteral("S'esh' zhe eshhyo etikh myagkikh\r\n"
                                                        "francuzskikh bulok, da vypej chayu."));
    QTest::newRow("bare CR and LF line ends") << t(QStringLiteral("один\rдва\nтри"));
    QTest::newRow("tabs") << t(QStringLiteral("слева\tсправа\r\n\tотступ"));
}

void TestPrinting::textComesOutWhole()
{
    QFETCH(Text, text);
    const QString pdf = m_dir.filePath(QStringLiteral("whole.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // The outcome is compared first: a failed check returns from the test, so pdfText() is not run
    // on a file that was not printed.
    QCOMPARE(printText(text, printer, testFont()), PrintOutcome::Printed);
    const QString got = pdfText(pdf);
    QCOMPARE(words(got), words(q(text)));
    // Each line of the text starts a printed line of its own.
    const QStringList printed = got.split(QLatin1Char('\n'));
    // The pattern tries CR LF before the single characters. Otherwise a CR LF would split twice
    // and leave an empty line between. "один\rдва\nтри" gives three lines.
    for (const QString &line : q(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        // value(0) gives an empty string for a line without words, where at(0) would run past the
        // list.
        const QString first = words(line).value(0);
        // Only asks whether some printed line begins with this word; the order of the lines
        // follows from the comparison of all words above.
        QVERIFY2(std::any_of(printed.begin(), printed.end(),
                     [&](const QString &p) { return words(p).value(0) == first; }),
            qPrintable(first));
    }
}

void TestPrinting::longLineWrapsAtTheWidth()
{
    QStringList many;
    // The words have 6 to 8 letters, 852 in all, and with the 119 spaces the line is 971
    // characters long, far more than a page holds across at 11 points.
    for (int i = 1; i <= 120; ++i)
        many << QStringLiteral("слово%1").arg(i);
    const QString line = many.join(QLatin1Char(' '));
    const QString unbroken = QString(400, QChar(0x0436)); // one word wider than the page
    const Text text = t(line + QStringLiteral("\r\n") + unbroken);

    const QString pdf = m_dir.filePath(QStringLiteral("wrap.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QCOMPARE(printText(text, printer, testFont()), PrintOutcome::Printed);

    const QStringList printed = pdfText(pdf).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every word is there, in order, none cut; the long line took several
    // printed lines, each shorter than the whole.
    QStringList printedWords = words(pdfText(pdf));
    // A word cut in two by a wrap would come back as two list entries and shift all that follow,
    // so comparing the first 120 entries shows both order and wholeness.
    QCOMPARE(printedWords.mid(0, many.size()), many);
    int linesOfWords = 0;
    for (const QString &p : printed) {
        if (p.contains(QStringLiteral("слово"))) {
            ++linesOfWords;
            // A printed line with all 120 words would mean that no wrapping took place.
            QVERIFY(words(p).size() < many.size());
        }
    }
    QVERIFY2(linesOfWords >= 3, qPrintable(QString::number(linesOfWords)));
    // The word wider than the page is broken anywhere, and nothing of it lost.
    QCOMPARE(printedWords.mid(many.size()).join(QString()), unbroken);
    // The 120 words plus one unbroken word would make 121 entries. More than that means the 400
    // letters came out in at least two pieces, which the join above puts together again.
    QVERIFY(printedWords.size() > many.size() + 1);
}

void TestPrinting::pagesBreakAndRangesHold()
{
    const Text text = numberedLines(150);
    const QString pdf = m_dir.filePath(QStringLiteral("pages.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QCOMPARE(printText(text, printer, testFont()), PrintOutcome::Printed);
    const int pages = pdfPages(pdf);
    // The later steps print page 2 and start at pages - 1, so with fewer than two pages they would
    // ask for pages that do not exist.
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    // Built from the same text, font, device and page size as the job, this layout must arrive at
    // the page count found in the PDF. Width and height are in the printer's own pixels, so the
    // printer also has to be the device the font is measured on.
    const TextPageLayout layout(text, testFont(), &printer, printer.width(), printer.height());
    QCOMPARE(layout.pageCount(), pages);
    QCOMPARE(words(pdfText(pdf)), words(q(text)));
    QCOMPARE(words(pdfText(pdf, 1, 1)).mid(0, 2),
        (QStringList { QStringLiteral("строка"), QStringLiteral("1") }));
    const QStringList last = words(pdfText(pdf, pages, pages));
    // Takes the last two words, so the final line must stand on the final page and not on one
    // before it.
    QCOMPARE(last.mid(last.size() - 2),
        (QStringList { QStringLiteral("строка"), QStringLiteral("150") }));

    // Page 2 alone: what the full print had on its second page.
    const QString second = pdfText(pdf, 2, 2);
    const QString rangePdf = m_dir.filePath(QStringLiteral("range.pdf"));
    printer.setOutputFileName(rangePdf);
    printer.setPrintRange(QPrinter::PageRange);
    // Pages count from 1 and both ends belong to the range, so 2 to 2 is a single page. The
    // printer keeps the range mode, and the next job only changes the numbers.
    printer.setFromTo(2, 2);
    QCOMPARE(printText(text, printer, testFont()), PrintOutcome::Printed);
    QCOMPARE(pdfPages(rangePdf), 1);
    QCOMPARE(words(pdfText(rangePdf)), words(second));

    // A range past the end: the pages there are, no empty ones after them.
    const QString lastTwo = pdfText(pdf, pages - 1, pages);
    const QString pastPdf = m_dir.filePath(QStringLiteral("past.pdf"));
    printer.setOutputFileName(pastPdf);
    // With 4 pages, for example, this asks for 3 to 9, and only pages 3 and 4 may come out.
    printer.setFromTo(pages - 1, pages + 5);
    QCOMPARE(printText(text, printer, testFont()), PrintOutcome::Printed);
    QCOMPARE(pdfPages(pastPdf), 2);
    QCOMPARE(words(pdfText(pastPdf)), words(lastTwo));
}

void TestPrinting::lineThatFillsThePageStaysOnIt()
{
    // A page exactly five lines high holds five lines: ten lines are two
    // pages, eleven three.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath(QStringLiteral("fill.pdf")));
    // One line laid out alone, in the same font and for the same device, tells how high a line is.
    // No job is started; the printer only serves as the device to measure with.
    QTextLayout one(QStringLiteral("строка 1"), testFont(), &printer);
    one.beginLayout();
    QTextLine line = one.createLine();
    // Setting the width is what lays the line out, so it has to come before the height is read.
    line.setLineWidth(printer.width());
    one.endLayout();
    qreal height = 0;
    // Five additions can differ from 5 * height in the last bits of a qreal. The page is meant to
    // be exactly full, where such a difference could move a line to the next page.
    for (int i = 0; i < 5; ++i)
        height += line.height();
    // At five lines a page, 10 lines fill two pages to the edge, 11 need a third for one line, and
    // 5 fill a single page without an empty one after it.
    for (const auto &[lines, pages] : { std::pair(10, 2), std::pair(11, 3), std::pair(5, 1) }) {
        QStringList text;
        for (int i = 1; i <= lines; ++i)
            text << QStringLiteral("строка %1").arg(i);
        // The lines are joined without a line end after the last, unlike in numberedLines(), so
        // there is no empty line at the end that might count as one more.
        const TextPageLayout layout(
            t(text.join(QLatin1Char('\n'))), testFont(), &printer, printer.width(), height);
        QCOMPARE(layout.pageCount(), pages);
    }
}

void TestPrinting::cancellingStopsTheJob()
{
    const Text text = numberedLines(200);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath(QStringLiteral("cancel.pdf")));
    QList<int> asked;
    const PrintOutcome outcome = printText(text, printer, testFont(), [&](int page, int count) {
        asked << page;
        // Page 1 is allowed and page 2 refused, which leaves exactly 1 and 2 in the list: after a
        // refusal the callback must not be asked again. A job of one page would run through, and
        // the outcome check would then show that the text was too short.
        return page < 2 || count < 2;
    });
    QCOMPARE(outcome, PrintOutcome::Cancelled);
    QCOMPARE(asked, (QList<int> { 1, 2 }));
}

void TestPrinting::aJobThatCannotStartFails()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folders in this path do not exist, so the PDF file cannot be created and the job has no
    // place to start.
    printer.setOutputFileName(m_dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
    QCOMPARE(printText(t(QStringLiteral("x")), printer), PrintOutcome::Failed);

    // Through the commands: the message, and nothing counts as printed.
    ScriptedPrompter prompter({ Answer::Ok });
    // The system's own folder is missing as well, so the default printer's file fails in the same
    // way, this time below Printing.
    auto system = std::make_unique<PdfPrintSystem>(m_dir.filePath(QStringLiteral("no/such")));
    CLexoriaApp app(nullptr);
    Printing printing(prompter, previewPagesOf(app), std::move(system));
    QVERIFY(!printing.printDirect(
        t(QStringLiteral("x")), QStringLiteral("a.txt"), testFont(), nullptr));
    // QCOMPARE returns from the test when it fails, so the entry at index 0 is read only if there
    // is one.
    QCOMPARE(prompter.shown().size(), 1);
    QCOMPARE(prompter.shown()[0].text, QStringLiteral("Could not start print job."));
}

void TestPrinting::directPrintUsesTheDefaultPrinterWithoutADialog()
{
    PdfPrinting f;
    const Text text = t(QStringLiteral("прямая печать"));
    QVERIFY(f.printing.printDirect(text, QStringLiteral("a.txt"), testFont(), nullptr));
    QCOMPARE(f.system.printDialogs, 0);
    QCOMPARE(words(pdfText(f.system.defaultPdf())), words(q(text)));
    // The first PDF has to go, or the existence check after the second print would pass on the old
    // file.
    QFile::remove(f.system.defaultPdf());
    QVERIFY(f.printing.printDirect(text, QStringLiteral("a.txt"), testFont(), nullptr));
    QCOMPARE(f.system.printDialogs, 0);
    QVERIFY(QFile::exists(f.system.defaultPdf()));
    QVERIFY(f.prompter.shown().isEmpty());
}

void TestPrinting::withoutAnyPrinterTheUserIsToldAndTheDialogCanPrintToPdf()
{
    PdfPrinting f;
    f.system.printers = false;
    // Not called text, because a local variable of that name would hide the function text() used
    // below to fetch the message.
    const Text body = t(QStringLiteral("без принтера"));

    // Declined: told, asked, nothing printed.
    f.system.dialogAnswer = false;
    // Each attempt without a printer shows the message once and uses up one answer, hence one Ok
    // before each of the two calls.
    f.prompter.addAnswer(Answer::Ok);
    QVERIFY(!f.printing.printDirect(body, QStringLiteral("a.txt"), testFont(), nullptr));
    QCOMPARE(f.prompter.shown().size(), 1);
    QCOMPARE(f.prompter.shown()[0].text, text(TXT_NO_PRINTER));
    QVERIFY(f.prompter.shown()[0].text.contains(QStringLiteral("PDF")));
    QCOMPARE(f.system.printDialogs, 1);
    QVERIFY(!QFile::exists(f.system.dialogPdf()));

    // The dialog's PDF file: printed there.
    f.system.dialogAnswer = true;
    f.prompter.addAnswer(Answer::Ok);
    QVERIFY(f.printing.printDirect(body, QStringLiteral("a.txt"), testFont(), nullptr));
    QCOMPARE(f.system.printDialogs, 2);
    QCOMPARE(words(pdfText(f.system.dialogPdf())), words(q(body)));
    // No answer left over means the message came the second time too, although that print went
    // through.
    QCOMPARE(f.prompter.answersLeft(), 0);
}

void TestPrinting::printAlwaysAsksAndItsChoiceHoldsForLaterPrints()
{
    PdfPrinting f;
    const Text text = t(QStringLiteral("в файл"));

    // Declined first, while no choice is held yet: nothing may be printed, neither to the dialog's
    // file nor to the default one.
    f.system.dialogAnswer = false;
    QVERIFY(!f.printing.print(text, QStringLiteral("a.txt"), testFont(), nullptr));
    QVERIFY(!QFile::exists(f.system.dialogPdf()));
    QVERIFY(!QFile::exists(f.system.defaultPdf()));
    f.system.dialogAnswer = true;
    QVERIFY(f.printing.print(text, QStringLiteral("a.txt"), testFont(), nullptr));
    QCOMPARE(f.system.printDialogs, 2);
    QCOMPARE(words(pdfText(f.system.dialogPdf())), words(q(text)));
    // Removed so that the file found after the direct print can only come from that print.
    QFile::remove(f.system.dialogPdf());
    // A direct print now goes where the dialog said, not to the default.
    QVERIFY(f.printing.printDirect(text, QStringLiteral("a.txt"), testFont(), nullptr));
    QCOMPARE(f.system.printDialogs, 2);
    QVERIFY(QFile::exists(f.system.dialogPdf()));
    QVERIFY(!QFile::exists(f.system.defaultPdf()));
}

void TestPrinting::printToNamesThePrinter()
{
    PdfPrinting f;
    // The names the system knows: "office" is found, while "basement" below is not.
    f.system.known = QStringList { QStringLiteral("office") };
    const Text text = t(QStringLiteral("в офис"));
    QVERIFY(f.printing.printTo(
        QStringLiteral("office"), text, QStringLiteral("a.txt"), testFont(), nullptr));
    QCOMPARE(words(pdfText(f.system.namedPdf(QStringLiteral("office")))), words(q(text)));
    QVERIFY(!QFile::exists(f.system.defaultPdf()));

    f.prompter.addAnswer(Answer::Ok);
    QVERIFY(!f.printing.printTo(
        QStringLiteral("basement"), text, QStringLiteral("a.txt"), testFont(), nullptr));
    QCOMPARE(f.prompter.shown().size(), 1);
    QCOMPARE(f.prompter.shown()[0].text, QStringLiteral("Принтер «basement» не найден."));
    // An unknown name ends with the message; no dialog is offered in its place.
    QCOMPARE(f.system.printDialogs, 0);
}

void TestPrinting::pageSetupHoldsForLaterPrints()
{
    PdfPrinting f;
    // Called for the set-up dialog and acts as the user who picks landscape.
    f.system.onPageSetup = [](QPrinter &p) { p.setPageOrientation(QPageLayout::Landscape); };
    const Text text = t(QStringLiteral("альбом"));
    QVERIFY(f.printing.printDirect(text, QStringLiteral("a.txt"), testFont(), nullptr));
    // Read before the next print, which writes to the same default PDF.
    const QString portrait = pdfInfo(f.system.defaultPdf(), QStringLiteral("Page size"));
    f.printing.pageSetup(nullptr);
    QCOMPARE(f.system.pageSetups, 1);
    QVERIFY(f.printing.printDirect(text, QStringLiteral("a.txt"), testFont(), nullptr));
    const QString landscape = pdfInfo(f.system.defaultPdf(), QStringLiteral("Page size"));
    // "595.276 x 841.89 pts (A4)" and the other way round.
    const QRegularExpression size(QStringLiteral("([0-9.]+) x ([0-9.]+)"));
    const auto p = size.match(portrait), l = size.match(landscape);
    QVERIFY2(p.hasMatch() && l.hasMatch(), qPrintable(portrait + QLatin1Char('|') + landscape));
    // Only the two sides are compared, so the check does not depend on the paper size: 595.276 is
    // less than 841.89 upright, and the other way round on its side.
    QVERIFY(p.captured(1).toDouble() < p.captured(2).toDouble());
    QVERIFY(l.captured(1).toDouble() > l.captured(2).toDouble());
}

void TestPrinting::progressBoxCancels()
{
    PdfPrinting f;
    QWidget parent;
    parent.show();
    QString label;
    bool cancelShown = false;
    // Queued before printDirect() blocks this function, so it runs as soon as the printing lets
    // events through. The box can be found then because it is a child of the parent passed in.
    QTimer::singleShot(0, [&] {
        auto *box = parent.findChild<QProgressDialog *>();
        // Without a box nothing is cancelled and the label stays empty, so the checks after the
        // print fail.
        if (!box)
            return;
        label = box->labelText();
        cancelShown = box->findChildren<QPushButton *>().size() == 1
            && box->findChild<QPushButton *>()->text() == text(TXT_PRINT_PROGRESS_CANCEL);
        box->cancel();
    });
    QVERIFY(!f.printing.printDirect(
        numberedLines(400), QStringLiteral("длинный.txt"), testFont(), &parent));
    QVERIFY(cancelShown);
    // The label has the document's name on its second line and the printer after "on the"; the
    // page number is checked on its own, as it depends on when the timer fires.
    QVERIFY2(label.startsWith(QStringLiteral("Печать\nдлинный.txt\non the\n")), qPrintable(label));
    QVERIFY2(label.contains(QStringLiteral("Стр. ")), qPrintable(label));
    QVERIFY2(f.prompter.shown().isEmpty(), "cancelling is no failure to report");
}

void TestPrinting::previewOpensWithTheStoredPageCount_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shownMode");
    QTest::addColumn<int>("chosen"); // action index the user picks, -1 none
    QTest::addColumn<int>("after");
    // 0 opens like 1, yet must still be 0 afterwards: opening the preview alone does not turn the
    // missing value into a choice.
    QTest::newRow("no value: one page, kept unwritten")
        << 0 << int(QPrintPreviewWidget::SinglePageView) << -1 << 0;
    QTest::newRow("two pages stored") << 2 << int(QPrintPreviewWidget::FacingPagesView) << -1 << 2;
    QTest::newRow("one page stored, user picks two")
        << 1 << int(QPrintPreviewWidget::SinglePageView) << 1 << 2;
    QTest::newRow("two stored, user picks one")
        << 2 << int(QPrintPreviewWidget::FacingPagesView) << 0 << 1;
    // The action at index 2 changes the view but stands for no number of pages, so the 1 stays.
    QTest::newRow("overview is no page count")
        << 1 << int(QPrintPreviewWidget::SinglePageView) << 2 << 1;
}

void TestPrinting::previewOpensWithTheStoredPageCount()
{
    QFETCH(int, stored);
    QFETCH(int, shownMode);
    QFETCH(int, chosen);
    QFETCH(int, after);
    PdfPrinting f;
    int mode = -1, previewPages = -1;
    bool groupFound = false;
    // Called with the finished dialog in place of waiting for a user. It notes what it sees in
    // locals that the test checks after preview() returns.
    f.system.onPreview = [&](QPrintPreviewDialog &dialog) {
        dialog.show();
        // The preview fills its pages while events are handled, so the page count is read only
        // after this.
        QApplication::processEvents();
        auto *widget = dialog.findChild<QPrintPreviewWidget *>();
        // Inside the lambda a failed QVERIFY leaves only the lambda. The test is marked as failed,
        // but preview() and the lines after it still run.
        QVERIFY(widget);
        mode = int(widget->viewMode());
        previewPages = widget->pageCount();
        QActionGroup *group = nullptr;
        for (QActionGroup *g : dialog.findChildren<QActionGroup *>()) {
            // The view group is recognised by its three actions: one page, two pages and overview,
            // at indexes 0 to 2, which is what the chosen column refers to.
            if (g->actions().size() == 3)
                group = g;
        }
        groupFound = group != nullptr;
        if (group && chosen >= 0)
            group->actions().at(chosen)->trigger();
        dialog.close();
    };
    // Has to come before preview(), which picks the opening view from this value.
    f.app.setPreviewPages(stored);
    f.printing.preview(numberedLines(150), QStringLiteral("a.txt"), testFont(), nullptr);
    QCOMPARE(f.system.previews, 1);
    QVERIFY(groupFound);
    QCOMPARE(mode, shownMode);
    QVERIFY2(previewPages >= 2, qPrintable(QString::number(previewPages)));
    QCOMPARE(int(f.app.PreviewPages), after);
    QCOMPARE(f.system.printDialogs, 0);
    QVERIFY2(!QFile::exists(f.system.defaultPdf()), "a preview prints nothing");
}

// The class with Q_OBJECT is defined in this source file, so the moc output is included after it;
// without that the link would lack its meta-object.
QTEST_MAIN(TestPrinting)
#include "tst_ui_printing.moc"
