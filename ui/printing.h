#pragma once

#include "lexoria/core/text.h"
#include "ui/printservice.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QPrinter;
class QPrintPreviewDialog;
class QTextLayout;
class QWidget;

namespace lexoria {

class Prompter;

/// One text laid out in pages for one printer: every line of the text (CR
/// LF, CR or LF end a line) wrapped at the printable width, at word
/// boundaries where it can and anywhere where a word is wider than the page.
class TextPageLayout
{
public:
    /// `width` and `height` are the printable area in the device's units.
    TextPageLayout(
        const Text &text, const QFont &font, QPaintDevice *device, qreal width, qreal height);
    ~TextPageLayout();
    TextPageLayout(const TextPageLayout &) = delete;
    TextPageLayout &operator=(const TextPageLayout &) = delete;

    int pageCount() const { return int(m_pages.size()); }
    /// Draws page `index` (from 0) with its top left at the painter's origin.
    void drawPage(QPainter &painter, int index) const;

private:
    struct PlacedLine
    {
        const QTextLayout *layout;
        int line;
        qreal y;
    };
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    std::vector<std::vector<PlacedLine>> m_pages;
};

/// How a print job ended.
enum class PrintOutcome { Printed, Cancelled, Failed };

/// Prints `text` on `printer`, in `font` (the pane's, which is the desktop's
/// default), the pages the printer's range names or all of them.
/// `beforePage` is told each page (from 1) before it is printed; false
/// cancels the job, which is then aborted.
PrintOutcome printText(const Text &text, QPrinter &printer, const QFont &font = QFont(),
    const std::function<bool(int page, int pageCount)> &beforePage = {});

/// The print system of this desktop (CUPS through Qt) with Qt's dialogs.
std::unique_ptr<PrintSystem> createPrintSystem();

/// The printing commands of the program. One printer lives for the whole
/// run: the page set-up and the print dialog change it, and every later
/// print and preview of either pane uses it. Until something chose one, the
/// direct print and the preview take the default printer, and show the
/// print dialog only when there is none. With no printer at all the user is
/// told so first; the print dialog can still print to a PDF file.
/// The print module (printmodule.cpp) serves it to the window.
class Printing : public PrintService
{
public:
    /// The preview opens on the pages that `pages` says: 0 or 1 on one
    /// page, 2 on two; the preview's one-page and two-page choices set it to
    /// 1 and 2.
    Printing(Prompter &prompter, PreviewPages pages,
        std::unique_ptr<PrintSystem> system = createPrintSystem());
    ~Printing() override;

    bool print(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent) override;
    bool printDirect(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent) override;
    bool printTo(const QString &printerName, const Text &text, const QString &documentName,
        const QFont &font, QWidget *parent) override;
    void preview(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent) override;
    void pageSetup(QWidget *parent) override;
    void setSystem(std::unique_ptr<PrintSystem> system) override { m_system = std::move(system); }

    /// The run's printer (made on first use).
    QPrinter &printer();
    PrintSystem &system() { return *m_system; }

private:
    bool choosePrinterForDirectUse(QWidget *parent);
    bool runJob(const Text &text, const QString &documentName, const QFont &font, QWidget *parent);
    void tellIfNoPrinter();

    Prompter &m_prompter;
    PreviewPages m_pages;
    std::unique_ptr<PrintSystem> m_system;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printerChosen = false;
};

} // namespace lexoria
