#pragma once

#include "app/lexoriaapp.h"
#include "lexoria/core/text.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace lexoria {

class Prompter;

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

/// The printing commands of the program (ui/printing.h has the whole
/// contract): what the window holds of printing, which lives in the print
/// module and comes into the process only when first used.
class PrintService
{
public:
    virtual ~PrintService() = default;
    /// The print dialog, then printing; false when nothing was printed.
    virtual bool print(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent)
        = 0;
    /// Printing without a dialog on the run's printer (the default printer
    /// at first); false when nothing was printed.
    virtual bool printDirect(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent)
        = 0;
    /// Printing without a dialog on the printer the print system names
    /// `printerName`; an unknown name is reported. For the print-to switch.
    virtual bool printTo(const QString &printerName, const Text &text, const QString &documentName,
        const QFont &font, QWidget *parent)
        = 0;
    virtual void preview(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent)
        = 0;
    virtual void pageSetup(QWidget *parent) = 0;
    /// The printers and dialogs used from now on.
    virtual void setSystem(std::unique_ptr<PrintSystem> system) = 0;
};

/// The stored choice of one or two pages that the preview opens on.
struct PreviewPages
{
    std::function<std::int32_t()> get;
    std::function<void(std::int32_t)> set;
};

/// The choice as `app` stores it.
inline PreviewPages previewPagesOf(CLexoriaApp &app)
{
    return { [&app] { return app.PreviewPages; },
        [&app](std::int32_t pages) { app.setPreviewPages(pages); } };
}

/// The print module: its file name without the system's ending, and its
/// function that makes the service, `PrintModuleOpen`.
inline constexpr char PrintModuleName[] = "lexoria-print";
inline constexpr char PrintModuleOpenFunction[] = "lexoria_open_print_service";
using PrintModuleOpen = PrintService *(Prompter &prompter, const PreviewPages &pages);

} // namespace lexoria
