/*
 * Turns a text into printed pages and runs the print, preview and page set-up commands around
 * that. A job first settles on a printer, then lays the whole text out for that device, then
 * paints page by page, asking a callback before each page whether to go on. The commands share one
 * lazily made printer and a flag saying that it has been chosen, so a choice made by one command
 * carries over to the next. Printer lookup and the dialogs are reached through a replaceable print
 * system, while layout and painting work on the printer directly.
 */
#include "ui/printing.h"

#include "app/prompter.h"
#include "app/qttext.h"
#include "app/texts.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QTextLayout>

#include <algorithm>

namespace lexoria {

namespace {

// The panes' tab stops lie every 32 dialog units, eight average characters.
constexpr int TabStopChars = 8;
// Margins for a printer nobody has set any for; the page set-up changes them.
const QMarginsF DefaultMarginsMm(20, 15, 15, 15);

// A font given in pixels would come out in printer pixels, far too small:
// the printer gets the size it has on the screen.
// Ligatures stay off where the script does not need them: the letters of a
// transliteration are the point, and a printed "fi" must be read back (and
// copied out of a PDF file) as the two letters it is.
QFont printerFont(const QFont &font)
{
    // A font set in pixels reports a point size of -1, which is what selects the conversion. At 96
    // pixels to the inch, 16 pixels become 16 * 72 / 96 = 12 points; a font that already has a
    // point size keeps it.
    QFont f = font;
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    if (f.pointSizeF() <= 0 && f.pixelSize() > 0)
        f.setPointSizeF(f.pixelSize() * 72.0 / 96.0);
    return f;
}

// A line end closes the line before it, and whatever follows the last one is a line too, even when
// empty. "a", CR LF, "b", LF gives "a", "b" and "", and an empty text gives one empty line, so the
// result is never empty.
std::vector<QString> splitLines(const Text &text)
{
    std::vector<QString> lines;
    std::size_t start = 0;
    auto take = [&](std::size_t end) {
        lines.push_back(toQString(TextView(text).substr(start, end - start)));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c != U'\r' && c != U'\n')
            continue;
        take(i);
        // The LF of a CR LF pair is stepped over here; otherwise it would count as a second line
        // end and add a blank line.
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
            ++i;
        start = i + 1;
    }
    take(text.size());
    return lines;
}

// Margins count as unset only when all four are below 5 mm. One side of 5 mm or more keeps the
// whole set, so left 20 with the rest 0 stays as it is. The commands call this again after
// selecting a printer by name or by default.
void ensureMargins(QPrinter &printer)
{
    const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
    if (m.left() < 5 && m.top() < 5 && m.right() < 5 && m.bottom() < 5)
        printer.setPageMargins(DefaultMarginsMm, QPageLayout::Millimeter);
}

// The dialog's three view-mode choices (one page, two pages, all pages)
// form the one exclusive group of three actions it has.
QActionGroup *viewModeGroup(QPrintPreviewDialog &dialog)
{
    // The group is recognised by its shape, as Qt gives no public access to it. The caller must
    // cope with null, in which case the preview opens in Qt's own mode.
    for (QActionGroup *group : dialog.findChildren<QActionGroup *>()) {
        if (group->actions().size() == 3 && group->isExclusive())
            return group;
    }
    return nullptr;
}

// Each call that shows a dialog blocks until the user closes it, and the callers rely on that:
// they read the printer's settings, or let their locals go, as soon as it returns.
class QtPrintSystem : public PrintSystem
{
public:
    bool hasPrinters() override { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

    bool selectDefaultPrinter(QPrinter &printer) override
    {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        // No default can be set although printers exist. The callers then fall back to the print
        // dialog.
        if (info.isNull())
            return false;
        return selectPrinter(printer, info.printerName());
    }

    bool selectPrinter(QPrinter &printer, const QString &name) override
    {
        // An unknown name is turned down before the printer is touched, so its earlier settings
        // survive the failure.
        if (QPrinterInfo::printerInfo(name).isNull())
            return false;
        // An earlier job may have left the printer writing to a file. Without these two resets the
        // next job would go on to that file instead of the named printer.
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(name);
        return printer.isValid();
    }

    bool printDialog(QPrinter &printer, QWidget *parent) override
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    bool pageSetupDialog(QPrinter &printer, QWidget *parent) override
    {
        QPageSetupDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    void runPreview(QPrintPreviewDialog &dialog) override { dialog.exec(); }
};

} // namespace

// ---------------------------------------------------------------------------

TextPageLayout::TextPageLayout(
    const Text &text, const QFont &font, QPaintDevice *device, qreal width, qreal height)
{
    // Metrics taken for the device give the tab distance in its own units, the same ones that
    // width and height are in.
    const QFontMetricsF metrics(font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(metrics.averageCharWidth() * TabStopChars);

    std::vector<PlacedLine> page;
    qreal y = 0;
    for (const QString &paragraph : splitLines(text)) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        std::vector<qreal> heights;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            // Every line sits at the origin of its layout; its place on the page is kept apart in
            // PlacedLine, since the lines of one paragraph may fall on different pages.
            line.setPosition(QPointF(0, 0));
            heights.push_back(line.height());
        }
        layout->endLayout();
        // With a page height of 100 and lines of 30, lines go to 0, 30 and 60; the fourth would
        // end at 120, so it opens a new page at 0.
        for (int i = 0; i < int(heights.size()); ++i) {
            // A line taller than the page still gets a page of its own.
            if (y + heights[i] > height && !page.empty()) {
                m_pages.push_back(std::move(page));
                page.clear();
                y = 0;
            }
            page.push_back({ layout.get(), i, y });
            y += heights[i];
        }
        // Moving the pointer leaves the layout itself where it is, so the raw pointers in the
        // placed lines stay good for as long as m_layouts holds it.
        m_layouts.push_back(std::move(layout));
    }
    if (!page.empty() || m_pages.empty())
        m_pages.push_back(std::move(page));
}

TextPageLayout::~TextPageLayout() = default;

void TextPageLayout::drawPage(QPainter &painter, int index) const
{
    if (index < 0 || index >= pageCount())
        return;
    for (const PlacedLine &placed : m_pages[std::size_t(index)])
        placed.layout->lineAt(placed.line).draw(&painter, QPointF(0, placed.y));
}

PrintOutcome printText(const Text &text, QPrinter &printer, const QFont &font,
    const std::function<bool(int page, int pageCount)> &beforePage)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return PrintOutcome::Failed;
    const QFont f = printerFont(font);
    painter.setFont(f);
    painter.setPen(Qt::black);
    const TextPageLayout layout(text, f, &printer, printer.width(), printer.height());

    int first = 1;
    int last = layout.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // Range pages count from 1. The upper end is cut to the pages there are: 2 to 9 of a text
        // of 5 pages prints 2 to 5. The callback gets this last page number as its count, not the
        // number of pages in the range.
        first = printer.fromPage();
        if (printer.toPage() > 0)
            last = std::min(last, printer.toPage());
    }
    bool firstPage = true;
    for (int page = first; page <= last; ++page) {
        if (beforePage && !beforePage(page, last)) {
            printer.abort();
            painter.end();
            return PrintOutcome::Cancelled;
        }
        // Beginning the painter already opened the first page, so a new one is asked for only
        // between pages; doing it earlier would put a blank sheet in front.
        if (!firstPage && !printer.newPage()) {
            painter.end();
            return PrintOutcome::Failed;
        }
        firstPage = false;
        layout.drawPage(painter, page - 1);
    }
    // Ending the painter finishes the job, so an error can still turn up after the last page was
    // drawn.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return PrintOutcome::Failed;
    return PrintOutcome::Printed;
}

std::unique_ptr<PrintSystem> createPrintSystem()
{
    return std::make_unique<QtPrintSystem>();
}

// ---------------------------------------------------------------------------

Printing::Printing(Prompter &prompter, PreviewPages pages, std::unique_ptr<PrintSystem> system)
    : m_prompter(prompter)
    , m_pages(std::move(pages))
    , m_system(std::move(system))
{
}

Printing::~Printing() = default;

QPrinter &Printing::printer()
{
    // Made on first use, so a run that never prints creates no printer.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        ensureMargins(*m_printer);
    }
    return *m_printer;
}

void Printing::tellIfNoPrinter()
{
    if (!m_system->hasPrinters())
        m_prompter.show(text(TXT_NO_PRINTER), Prompter::Buttons::Ok, Prompter::Icon::Information);
}

bool Printing::choosePrinterForDirectUse(QWidget *parent)
{
    // Once a printer is chosen, later calls neither look up the default nor ask again. A cancelled
    // dialog leaves the flag false, so the next command starts over.
    if (m_printerChosen)
        return true;
    if (m_system->selectDefaultPrinter(printer())) {
        ensureMargins(printer());
        m_printerChosen = true;
        return true;
    }
    tellIfNoPrinter();
    if (!m_system->printDialog(printer(), parent))
        return false;
    m_printerChosen = true;
    return true;
}

bool Printing::runJob(
    const Text &content, const QString &documentName, const QFont &font, QWidget *parent)
{
    QPrinter &p = printer();
    p.setDocName(documentName);

    // Where the job goes, as the progress box names it.
    const bool toFile = !p.outputFileName().isEmpty();
    const QString device = toFile ? QStringLiteral("PDF") : p.printerName();
    const QString port = toFile
        ? formatText(TXT_PRINT_TO_FILE, { QFileInfo(p.outputFileName()).fileName() })
        : formatText(TXT_PRINT_TO_PORT, { p.printerName() });
    QProgressDialog progress(parent);
    progress.setWindowTitle(text(TXT_APP_TITLE));
    progress.setCancelButtonText(text(TXT_PRINT_PROGRESS_CANCEL));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // The box would otherwise reset or hide itself on reaching its maximum; it stays until the job
    // closes it below.
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    const PrintOutcome outcome = printText(content, p, font, [&](int page, int pageCount) {
        progress.setMaximum(pageCount);
        progress.setLabelText(text(TXT_PRINT_PROGRESS_TITLE) + QLatin1Char('\n') + documentName
            + QLatin1Char('\n') + text(TXT_PRINT_PROGRESS_ON) + QLatin1Char('\n') + device
            + QLatin1Char('\n') + port + QLatin1Char('\n') + formatText(TXT_PAGE, {}, { page }));
        // The value counts the pages already done: before page 3 of 5 it is 2.
        progress.setValue(page - 1);
        // The job runs inside the event loop's thread, so a click on Cancel is only noticed if
        // events are handled between pages.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.close();
    if (outcome == PrintOutcome::Failed)
        m_prompter.show(
            text(TXT_PRINT_JOB_FAILED), Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
    // A cancelled job also returns false, but without a message, as the user asked for it.
    return outcome == PrintOutcome::Printed;
}

bool Printing::print(
    const Text &content, const QString &documentName, const QFont &font, QWidget *parent)
{
    // The default printer is only a preselection for the dialog here; the flag is set once the
    // user accepts.
    if (!m_printerChosen) {
        if (m_system->selectDefaultPrinter(printer()))
            ensureMargins(printer());
        else
            tellIfNoPrinter();
    }
    if (!m_system->printDialog(printer(), parent))
        return false;
    m_printerChosen = true;
    return runJob(content, documentName, font, parent);
}

bool Printing::printDirect(
    const Text &content, const QString &documentName, const QFont &font, QWidget *parent)
{
    if (!choosePrinterForDirectUse(parent))
        return false;
    return runJob(content, documentName, font, parent);
}

bool Printing::printTo(const QString &printerName, const Text &content, const QString &documentName,
    const QFont &font, QWidget *parent)
{
    if (!m_system->selectPrinter(printer(), printerName)) {
        m_prompter.show(formatText(TXT_PRINTER_NOT_FOUND, { printerName }), Prompter::Buttons::Ok,
            Prompter::Icon::Exclamation);
        return false;
    }
    ensureMargins(printer());
    // The named printer becomes the run's printer, so later direct prints and previews go to it as
    // well.
    m_printerChosen = true;
    return runJob(content, documentName, font, parent);
}

void Printing::preview(
    const Text &content, const QString &documentName, const QFont &font, QWidget *parent)
{
    if (!choosePrinterForDirectUse(parent))
        return;
    QPrinter &p = printer();
    p.setDocName(documentName);
    QPrintPreviewDialog dialog(&p, parent);
    // Qt may ask for the pages repeatedly, for instance after a change of page set-up, and each
    // request lays the text out anew for the target. The captured references hold because the
    // dialog runs and ends within this method.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        if (printText(content, *target, font) == PrintOutcome::Failed)
            m_prompter.show(
                text(TXT_PRINT_JOB_FAILED), Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
    });
    if (QActionGroup *modes = viewModeGroup(dialog)) {
        const QList<QAction *> actions = modes->actions();
        actions.at(m_pages.get() == 2 ? 1 : 0)->trigger();
        // Only a choice of the user's sets the value; opening does not.
        QObject::connect(modes, &QActionGroup::triggered, &dialog, [this, actions](QAction *a) {
            // Indexes 0 and 1 are stored as 1 and 2; the all-pages choice, index 2, leaves the
            // stored value alone.
            const qsizetype index = actions.indexOf(a);
            if (index == 0 || index == 1)
                m_pages.set(std::int32_t(index + 1));
        });
    }
    m_system->runPreview(dialog);
}

void Printing::pageSetup(QWidget *parent)
{
    // Paper sizes are those of the printer the page is set up for.
    if (!m_printerChosen && m_system->selectDefaultPrinter(printer())) {
        ensureMargins(printer());
        m_printerChosen = true;
    }
    m_system->pageSetupDialog(printer(), parent);
}

} // namespace lexoria
