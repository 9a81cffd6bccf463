#pragma once

// Stand-ins for the window's parts: panes that keep their text exactly and
// file dialogs; with the shared prompter and store, the document rig.

#include "support/memorystore.h"
#include "support/scriptedprompter.h"

#include "app/lexoriaapp.h"
#include "document/filedialogs.h"
#include "document/lexoriadoc.h"
#include "document/panelink.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace lexoria::Testing {

class FakePane : public PaneLink
{
public:
    Text GetPaneText() const override { return text; }
    void SetPaneText(const Text &t) override
    {
        text = t;
        ++sets;
    }
    bool isPaneEmpty() const override { return text.empty(); }

    Text text;
    int sets = 0;
};

class FakeDialogs : public FileDialogs
{
public:
    QString getOpenFileName(const QString &folder) override
    {
        ++opens;
        openFolders << folder;
        return openAnswer;
    }
    QString getSaveFileName(const QString &folder, const QString &p) override
    {
        saveFolders << folder;
        proposed << p;
        return saveAnswer;
    }

    QString openAnswer;
    QString saveAnswer;
    QStringList proposed;
    QStringList openFolders;
    QStringList saveFolders;
    int opens = 0;
};

/// The document with everything it reaches faked: settings in memory, two
/// panes that keep their text exactly, questions answered from the script
/// (plain messages answer themselves), file dialogs. Terminal mode is off
/// unless `terminalMode` keeps what the settings say.
struct DocumentRig
{
    explicit DocumentRig(bool terminalMode = false)
        : app(&store)
        , doc(app, prompter, &dialogs)
    {
        app.loadModesAndTables();
        if (!terminalMode)
            app.setTerminalMode(0);
        doc.attachPane(&upper);
        doc.attachPane(&lower);
    }

    MemoryStore store;
    ScriptedPrompter prompter { ScriptedPrompter::Rule::Lenient };
    FakeDialogs dialogs;
    CLexoriaApp app;
    FakePane upper, lower;
    CLexoriaDoc doc;
};

} // namespace lexoria::Testing
