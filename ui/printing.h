#pragma once

#include "lexoria/core/text.h"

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

class CLexoriaApp;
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

/// What printing needs of the desktop: its printers and its dialogs. The
/// program uses the print system and Qt's dialogs; tests put printers that
/// write PDF files and dialogs that answer at once in their place.
class PrintSystem
{
public:
    virtual ~PrintSystem() = default;
    /// True when the print system knows at least one printer.
    virtual bool hasPrinters() = 0;
    /// Points `printer` at the default printer; false when there is none.
    virtual bool selectDefaultPrinter(QPrinter &printer) = 0;
    /// Points `printer` at the printer the print system names `name`;
    /// false when it knows none of that name.
    virtual bool selectPrinter(QPrinter &printer, const QString &name) = 0;
    /// The print dialog; true when the user chose to print.
    virtual bool printDialog(QPrinter &printer, QWidget *parent) = 0;
    /// The page set-up dialog; true when the user accepted a choice.
    virtual bool pageSetupDialog(QPrinter &printer, QWidget *parent) = 0;
    /// Runs the preview dialog until it closes.
    virtual void runPreview(QPrintPreviewDialog &dialog) = 0;
};

/// The print system of this desktop (CUPS through Qt) with Qt's dialogs.
std::unique_ptr<PrintSystem> createPrintSystem();

/// The printing commands of the program. One printer lives for the whole
/// run: the page set-up and the print dialog change it, and every later
/// print and preview of either pane uses it. Until something chose one, the
/// direct print and the preview take the default printer, and show the
/// print dialog only when there is none. With no printer at all the user is
/// told so first; the print dialog can still print to a PDF file.
class Printing
{
public:
    /// The preview opens on the pages that `app`'s PreviewPages says: 0 or 1
    /// on one page, 2 on two; the preview's one-page and two-page choices
    /// set it to 1 and 2.
    Printing(CLexoriaApp &app, Prompter &prompter,
        std::unique_ptr<PrintSystem> system = createPrintSystem());
    ~Printing();

    /// The print dialog, then printing; false when nothing was printed.
    bool print(const Text &text, const QString &documentName, const QFont &font, QWidget *parent);
    /// Printing without a dialog on the run's printer (the default printer
    /// at first); false when nothing was printed.
    bool printDirect(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent);
    /// Printing without a dialog on the printer the print system names
    /// `printerName`; an unknown name is reported. For the print-to switch.
    bool printTo(const QString &printerName, const Text &text, const QString &documentName,
        const QFont &font, QWidget *parent);
    void preview(const Text &text, const QString &documentName, const QFont &font, QWidget *parent);
    void pageSetup(QWidget *parent);

    /// The run's printer (made on first use).
    QPrinter &printer();
    PrintSystem &system() { return *m_system; }
    void setSystem(std::unique_ptr<PrintSystem> system) { m_system = std::move(system); }

private:
    bool choosePrinterForDirectUse(QWidget *parent);
    bool runJob(const Text &text, const QString &documentName, const QFont &font, QWidget *parent);
    void tellIfNoPrinter();

    CLexoriaApp &m_app;
    Prompter &m_prompter;
    std::unique_ptr<PrintSystem> m_system;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printerChosen = false;
};

} // namespace lexoria
