#pragma once

#include "app/lexoriaapp.h"
#include "app/qtsettingsstore.h"
#include "document/lexoriadoc.h"
#include "lexoria/core/text.h"
#include "support/scriptedprompter.h"
#include "ui/mainframe.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QWidget;

namespace lexoria::testing {

/// Points the user's configuration folder at a temporary one for the whole
/// test program, so nothing reaches the real ~/.config.
void isolateUserConfig();

/// One run of the program on the settings file `storeFile`, started and shut
/// down in the program's order: StartUp (store, modes, tables, document and
/// window, first new text, first show), then on finish the window destroyed,
/// ShutDown.
class Session
{
public:
    explicit Session(const QString &storeFile);
    ~Session();

    /// Runs start-up and waits until the window is exposed.
    bool start();
    /// Closes the window (QuerySaveChanges), destroys it, runs ShutDown.
    void finish();

    CMainFrame &frame() { return *m_frame; }
    CLexoriaDoc &doc() { return *m_doc; }
    CLexoriaView &upper();
    CLexoriaView &lower();

    QtSettingsStore store;
    CLexoriaApp app;
    ScriptedPrompter prompter;

private:
    std::unique_ptr<CLexoriaDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_finished = false;
};

/// Types `text` into `widget` key by key, as a keyboard with the right layout
/// would (Cyrillic letters included); "\n" presses Enter.
void typeText(QWidget *widget, const QString &text);
/// Presses one key with modifiers (no text unless given).
void pressKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
    const QString &text = QString(), quint32 nativeScanCode = 0, quint32 nativeVirtualKey = 0);

/// Code points from UTF-8, and back for messages.
Text cps(const char *utf8);
QString show(const Text &text);

} // namespace lexoria::testing
