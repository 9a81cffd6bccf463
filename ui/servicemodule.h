#pragma once

#include "ui/printservice.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lexoria {

class Prompter;

/// The modules of the program's own that a window loads only when the
/// person first asks for what they serve (printing, the manual): a start
/// pays nothing for them and the libraries they bring. A module is looked
/// for beside the program, then in the installation's module folder, and is
/// refused when it belongs to another version; once loaded it stays.
class ServiceModule
{
public:
    /// The exported function `function` of the module `name` (without the
    /// system's ending); null, with a message for the person in `why`, when
    /// the module cannot be had.
    static void *function(const char *name, const char *function, QString *why);
    /// Where modules are looked for from now on; none: the program's own
    /// places. For tests, whose programs do not lie beside the modules.
    static void setFolders(const QStringList &folders);
};

/// The window's printing: the print module's service, loaded when a command
/// first needs it. Where the module cannot be had, each command says so
/// ("Печать недоступна.", and why) and does nothing.
class PrintingOnFirstUse : public PrintService
{
public:
    PrintingOnFirstUse(Prompter &prompter, PreviewPages pages);
    ~PrintingOnFirstUse() override;

    bool print(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent) override;
    bool printDirect(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent) override;
    bool printTo(const QString &printerName, const Text &text, const QString &documentName,
        const QFont &font, QWidget *parent) override;
    void preview(
        const Text &text, const QString &documentName, const QFont &font, QWidget *parent) override;
    void pageSetup(QWidget *parent) override;
    void setSystem(std::unique_ptr<PrintSystem> system) override;

    /// The module's service, loaded now if it was not; null, once the person
    /// was told why, when it cannot be had.
    PrintService *service();

private:
    Prompter &m_prompter;
    PreviewPages m_pages;
    std::unique_ptr<PrintService> m_service;
};

} // namespace lexoria
