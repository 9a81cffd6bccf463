/*
 * Runs the application inside a test process and feeds it simulated keys. A Session starts the
 * application on its store, then builds the document and the window on it, so the panes can be
 * reached only between start and finish. Typed text becomes press and release events sent straight
 * to a widget.
 */
#include "helper_session.h"

#include "lexoria/core/codepage.h"
#include "ui/lexoriaview.h"
#include "ui/servicemodule.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace lexoria::testing {

namespace {

// The modules the window loads when first asked for lie in the build's top
// folder, not beside the test programs.
const bool modulesOfTheBuild
    = (ServiceModule::setFolders({ QStringLiteral(LEXORIA_MODULE_FOLDER) }), true);

} // namespace

void isolateUserConfig()
{
    // Static, so the folder outlasts every session and later calls reuse it.
    static QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
}

Session::Session(const QString &storeFile)
    : store(storeFile)
    , app(nullptr)
{
}

Session::~Session()
{
    finish();
}

bool Session::start()
{
    app.StartUp(&store);
    m_doc = std::make_unique<CLexoriaDoc>(app, prompter, nullptr);
    m_doc->recentFiles().load(store);
    m_frame = std::make_unique<CMainFrame>(app, *m_doc, prompter);
    if (!m_doc->StartNewText())
        return false;
    m_frame->activateFrame();
    // A minimized window is not exposed, so waiting for it would only time out.
    if (!m_frame->isMinimized() && !QTest::qWaitForWindowExposed(m_frame.get()))
        return false;
    QApplication::processEvents();
    return true;
}

void Session::finish()
{
    // The destructor calls this again after an explicit finish, and start may never have run.
    if (m_finished || !m_frame)
        return;
    m_finished = true;
    m_frame->close();
    // The window was built on the application and the document, so it goes before either.
    m_frame.reset();
    app.ShutDown();
    m_doc->recentFiles().save(store);
    m_doc.reset();
}

CLexoriaView &Session::upper()
{
    return *m_frame->upperPane();
}

CLexoriaView &Session::lower()
{
    return *m_frame->lowerPane();
}

void pressKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers, const QString &text,
    quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, nativeScanCode, nativeVirtualKey, 0, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(
        QEvent::KeyRelease, key, modifiers, nativeScanCode, nativeVirtualKey, 0, text);
    QApplication::sendEvent(widget, &release);
}

void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c == u'\n')
            pressKey(widget, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        else
            pressKey(widget, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    }
}

Text cps(const char *utf8)
{
    return fromUtf8(utf8);
}

QString show(const Text &text)
{
    QString s;
    for (char32_t c : text) {
        // Only printable ASCII stays as it is: "aж" becomes "a<436>".
        if (c >= 0x20 && c < 0x7F)
            s += QChar(char16_t(c));
        else
            s += QStringLiteral("<%1>").arg(uint(c), 0, 16);
    }
    return s;
}

} // namespace lexoria::testing
