/*
 * Loads the program's own modules on demand and runs the printing commands through one of them. A
 * printing command asks for the service; the first request finds the module's file, loads it,
 * looks up its opening function and calls that to make the service, to which the command is then
 * passed on. Loaded modules are shared by the whole process, while each printing object keeps its
 * own service. Failures come back as a text for the user and leave nothing stored, so the next
 * command tries again.
 */
#include "ui/servicemodule.h"

#include "app/prompter.h"
#include "app/texts.h"
#include "platform/programmodule.h"
#include "ui/moduleexport.h"

#include <QFile>

#include <map>
#include <string>

#ifndef LEXORIA_MODULE_DIR
#error "LEXORIA_MODULE_DIR: the modules' folder relative to the executable's"
#endif

namespace lexoria {

namespace {

QStringList &chosenFolders()
{
    static QStringList folders;
    return folders;
}

// Loaded modules by name, for the rest of the run.
std::map<std::string, std::unique_ptr<LoadableModule>> &loaded()
{
    static std::map<std::string, std::unique_ptr<LoadableModule>> modules;
    return modules;
}

// For messages only: bytes that are not valid UTF-8 turn into replacement characters, so the
// result must not be used to open a file.
QString fromSystem(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// Affects only modules not loaded yet, since a loaded one is found by name before any folder is
// considered. An empty list brings back the program's own places.
void ServiceModule::setFolders(const QStringList &folders)
{
    chosenFolders() = folders;
}

// `why` must not be null: the failure paths write through it unchecked. On success it is left
// untouched.
void *ServiceModule::function(const char *name, const char *function, QString *why)
{
    const std::string file = std::string(name) + loadableModuleSuffix();
    auto it = loaded().find(name);
    if (it == loaded().end()) {
        std::vector<std::string> places;
        std::string where;
        if (chosenFolders().isEmpty()) {
            places = programModulePlaces(file, LEXORIA_MODULE_DIR, &where);
        } else {
            // With the folder "/a" and the module "lexoria-print", the place is "/a/lexoria-print"
            // plus the system's ending.
            for (const QString &folder : std::as_const(chosenFolders()))
                places.push_back(QFile::encodeName(folder).toStdString() + "/" + file);
        }
        if (places.empty()) {
            *why = formatText(TXT_MODULE_NOT_FOUND, { fromSystem(file), fromSystem(where) });
            return nullptr;
        }
        ProgramModuleFailure failure;
        std::unique_ptr<LoadableModule> module = loadProgramModule(places, SettingsModuleNoteName,
            ServiceModuleVersionFunction, LEXORIA_VERSION, &failure);
        if (!module) {
            using Kind = ProgramModuleFailure::Kind;
            const QString path = fromSystem(failure.path);
            const QString reason = fromSystem(failure.reason);
            QStringList looked;
            for (const std::string &place : places)
                looked << fromSystem(place);
            switch (failure.kind) {
            case Kind::NotFound:
                *why = formatText(
                    TXT_MODULE_NOT_FOUND, { fromSystem(file), looked.join(QStringLiteral(", ")) });
                break;
            case Kind::CannotLoad:
                *why = formatText(TXT_MODULE_NOT_LOADED, { path, reason });
                break;
            case Kind::OtherVersion:
                *why = formatText(
                    TXT_MODULE_OTHER_VERSION, { path, reason, QStringLiteral(LEXORIA_VERSION) });
                break;
            case Kind::NotOurs:
                *why = formatText(TXT_MODULE_NOT_OURS, { path, reason });
                break;
            }
            return nullptr;
        }
        // Stored only after loading succeeded, so a failure is not remembered. Nothing here erases
        // an entry, which keeps the module object alive while services made by its code are in
        // use.
        it = loaded().emplace(name, std::move(module)).first;
    }
    std::string symbolWhy;
    // A missing function fails this call only; the module stays loaded, and asking for another of
    // its functions needs no new search.
    void *f = it->second->function(function, &symbolWhy);
    if (!f)
        *why = formatText(TXT_MODULE_NOT_OURS, { fromSystem(file), fromSystem(symbolWhy) });
    return f;
}

// ---------------------------------------------------------------------------

PrintingOnFirstUse::PrintingOnFirstUse(Prompter &prompter, PreviewPages pages)
    : m_prompter(prompter)
    , m_pages(std::move(pages))
{
}

PrintingOnFirstUse::~PrintingOnFirstUse() = default;

PrintService *PrintingOnFirstUse::service()
{
    if (m_service)
        return m_service.get();
    QString why;
    const auto open = reinterpret_cast<PrintModuleOpen *>(
        ServiceModule::function(PrintModuleName, PrintModuleOpenFunction, &why));
    // Both arguments are references to what this object holds. `m_service` is declared after
    // `m_pages`, so it is destroyed first and can use them until its end.
    if (open)
        m_service.reset(open(m_prompter, m_pages));
    if (!m_service)
        m_prompter.show(text(TXT_PRINTING_UNAVAILABLE) + QStringLiteral("\n\n") + why,
            Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
    return m_service.get();
}

bool PrintingOnFirstUse::print(
    const Text &content, const QString &documentName, const QFont &font, QWidget *parent)
{
    PrintService *s = service();
    // Without a service the result is false, the same as when nothing was printed; `service()` has
    // already shown the reason.
    return s && s->print(content, documentName, font, parent);
}

bool PrintingOnFirstUse::printDirect(
    const Text &content, const QString &documentName, const QFont &font, QWidget *parent)
{
    PrintService *s = service();
    return s && s->printDirect(content, documentName, font, parent);
}

bool PrintingOnFirstUse::printTo(const QString &printerName, const Text &content,
    const QString &documentName, const QFont &font, QWidget *parent)
{
    PrintService *s = service();
    return s && s->printTo(printerName, content, documentName, font, parent);
}

void PrintingOnFirstUse::preview(
    const Text &content, const QString &documentName, const QFont &font, QWidget *parent)
{
    if (PrintService *s = service())
        s->preview(content, documentName, font, parent);
}

void PrintingOnFirstUse::pageSetup(QWidget *parent)
{
    if (PrintService *s = service())
        s->pageSetup(parent);
}

void PrintingOnFirstUse::setSystem(std::unique_ptr<PrintSystem> system)
{
    // Loads the module even if nothing has been printed yet. If that fails, `system` is destroyed
    // on return and a later service will not get it.
    if (PrintService *s = service())
        s->setSystem(std::move(system));
}

} // namespace lexoria
