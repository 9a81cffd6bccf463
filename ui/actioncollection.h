#pragma once

#include "app/commands.h"
#include "app/commandtarget.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QEvent;
class QKeyEvent;
class QApplication;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace lexoria {

struct MenuNode;

/// The one place that builds every QAction of the program, from the command
/// table: texts, keys, prompts, tool tips, icons, check marks. The window
/// wires it to the command route through the dispatcher and the state
/// provider; the collection itself carries nothing out.
///
/// Every action's objectName is its command name ("CMD_NEW_TEXT"), so tests
/// and the window find them with findChild<QAction *>(). Command 32773 has no
/// action: nothing may issue it. 57608 and 57671 have none either; they are
/// issued by the command line and the help machinery, not by the user.
class ActionCollection : public QObject
{
    Q_OBJECT

public:
    /// Builds all actions. Also installs the application-wide key filter that
    /// makes letter shortcuts independent of the keyboard layout (see
    /// installLayoutIndependentShortcuts).
    explicit ActionCollection(QObject *parent);
    ~ActionCollection() override;

    /// The action of a command, nullptr for commands the user cannot issue.
    /// The recent-file commands 57616..57619 have one action each; 57616 is
    /// the grayed placeholder while the list is empty.
    QAction *action(Command id) const;
    /// Every action, in command-table order.
    QList<QAction *> actions() const;

    /// Fills an empty menu bar with the menu tree. Opening any menu first
    /// calls updateActions(). Actions reached only by key (F1, F6, ...) are
    /// added to the bar's window when it has one; see addShortcutsTo().
    void populateMenuBar(QMenuBar *bar);
    /// The tool bar: 17 buttons and 6 separators, 16x16 icons, movable,
    /// dockable at every edge, objectName "CMD_VIEW_TOOLBAR". Also calls
    /// addShortcutsTo(parent->window()).
    QToolBar *createToolBar(QWidget *parent);
    /// Makes the key-only actions (and the keys of all others) work in
    /// `window` even while the tool bar is hidden. Safe to call repeatedly.
    void addShortcutsTo(QWidget *window);

    /// Called with the command number whenever an action triggers.
    void setDispatcher(std::function<void(Command)> dispatcher);
    /// Asked for the state of each command by updateActions().
    void setStateProvider(std::function<CmdUI(Command)> provider);
    /// Recomputes every enabled and checked state through the state provider.
    /// Called before a menu shows and after each dispatched command; the
    /// window calls it on idle and change signals for the tool bar.
    void updateActions();

    /// Rebuilds the recent-file part of the File menu from the document's
    /// list: most recent first, at most four, "&1 path" with the path
    /// shortened to 30 characters; the grayed placeholder while `paths` is
    /// empty. The list itself stays the document's.
    void setRecentFiles(const QStringList &paths);
    /// The paths the menu shows, read back from its items.
    QStringList recentFiles() const;

    /// Ctrl/Alt + letter shortcuts match the physical key, whatever layout is
    /// active: a key event whose key is not Latin is mapped by its native
    /// scan code (X11/Wayland keycodes) or virtual key (Windows) to the Latin
    /// letter, and the matching enabled action of this collection fires.
    /// The constructor already installs this filter on the running
    /// application; calling it again is harmless.
    void installLayoutIndependentShortcuts(QApplication &app);

signals:
    /// Emitted after the dispatcher ran for an action.
    void commandTriggered(lexoria::Command id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void fillMenu(QMenu *menu, const MenuNode &parent);
    void onTriggered(Command id);
    QAction *layoutIndependentMatch(QObject *receiver, const QKeyEvent &event) const;
    bool anchoredIn(QWidget *window) const;
    /// Handles a Latin letter typed on the key of a menu's Russian access key.
    bool latinAccessKey(QObject *receiver, QKeyEvent &event);
    /// An access key in an open menu; items that share it take turns.
    bool accessKeyInMenu(QMenu *menu, QKeyEvent &event);

    QHash<int, QAction *> m_actions;
    QList<QAction *> m_ordered;
    QList<QPointer<QWidget>> m_anchors; // menu bars, tool bars, windows
    std::function<void(Command)> m_dispatcher;
    std::function<CmdUI(Command)> m_stateProvider;
};

} // namespace lexoria
