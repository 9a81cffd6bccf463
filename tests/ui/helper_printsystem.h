#pragma once

// A print system for the tests: its printers write PDF files into a folder,
// its dialogs answer at once, and what the PDF files hold is read back with
// pdftotext and pdfinfo (poppler-utils).

#include "ui/printservice.h"

#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

namespace lexoria::testing {

class PdfPrintSystem : public PrintSystem
{
public:
    explicit PdfPrintSystem(QString folder)
        : m_folder(std::move(folder))
    {
    }

    /// Where the default printer, a named printer and the print dialog's
    /// choice write their pages.
    QString defaultPdf() const { return m_folder + QStringLiteral("/default.pdf"); }
    QString namedPdf(const QString &name) const
    {
        return m_folder + QLatin1Char('/') + name + QStringLiteral(".pdf");
    }
    QString dialogPdf() const { return m_folder + QStringLiteral("/chosen.pdf"); }

    bool hasPrinters() override { return printers; }
    bool selectDefaultPrinter(QPrinter &printer) override
    {
        ++defaultLookups;
        if (!printers || !hasDefault)
            return false;
        toPdf(printer, defaultPdf());
        return true;
    }
    bool selectPrinter(QPrinter &printer, const QString &name) override
    {
        if (!printers || !known.contains(name))
            return false;
        toPdf(printer, namedPdf(name));
        return true;
    }
    bool printDialog(QPrinter &printer, QWidget *) override
    {
        ++printDialogs;
        if (dialogAnswer)
            toPdf(printer, dialogPdf());
        return dialogAnswer;
    }
    bool pageSetupDialog(QPrinter &printer, QWidget *) override
    {
        ++pageSetups;
        if (onPageSetup)
            onPageSetup(printer);
        return true;
    }
    void runPreview(QPrintPreviewDialog &dialog) override
    {
        ++previews;
        if (onPreview)
            onPreview(dialog);
    }

    bool printers = true;
    bool hasDefault = true;
    QStringList known;
    bool dialogAnswer = true;
    std::function<void(QPrinter &)> onPageSetup;
    std::function<void(QPrintPreviewDialog &)> onPreview;
    int defaultLookups = 0;
    int printDialogs = 0;
    int pageSetups = 0;
    int previews = 0;

private:
    static void toPdf(QPrinter &printer, const QString &path)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    }

    QString m_folder;
};

inline bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

/// The text of a PDF file (pages `first` to `last`, all when 0), as
/// pdftotext reads it: one output line per printed line.
inline QString pdfText(const QString &pdf, int first = 0, int last = 0)
{
    QStringList args;
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first);
    if (last > 0)
        args << QStringLiteral("-l") << QString::number(last);
    args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// A field of pdfinfo's report ("Pages", "Page size").
inline QString pdfInfo(const QString &pdf, const QString &field)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), { pdf });
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdfinfo failed>");
    for (const QString &line :
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(field + QLatin1Char(':')))
            return line.mid(field.size() + 1).trimmed();
    }
    return QString();
}

inline int pdfPages(const QString &pdf)
{
    bool ok = false;
    const int n = pdfInfo(pdf, QStringLiteral("Pages")).toInt(&ok);
    return ok ? n : -1;
}

/// The words of a text in order, whitespace and line breaks aside.
inline QStringList words(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace lexoria::testing
