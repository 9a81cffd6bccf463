#pragma once

#include "app/commands.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QWidget;

namespace lexoria {

class HelpViewer;
class Prompter;

/// Serves the help commands of the main window: the manual's contents, its
/// index, the page on using the help, help on the present context (F1) and
/// context-help mode (Shift+F1), in which the next click explains the button,
/// menu item or pane clicked instead of using it.
///
/// The manual's window is made when first asked for and lives as long as
/// this object. Where no manual can be opened, each command says "Failed to
/// launch help." once and the program goes on.
class HelpController : public QObject
{
    Q_OBJECT

public:
    /// The manual is looked for in `folders` (beside the program and in the
    /// installation when empty) and copied to `cacheFolder` (a folder of the
    /// user's cache when empty), by the help module (helpviewer.h).
    HelpController(Prompter &prompter, QWidget *mainWindow, QStringList folders = {},
        QString cacheFolder = {});
    ~HelpController() override;

    /// Where the manual is looked for and copied to from now on; the window
    /// already open stays.
    void setLocations(QStringList folders, QString cacheFolder);

    /// Carries out one of the help commands; false for any other command.
    bool run(Command id);
    /// True while the next click names the item to explain.
    bool inContextHelpMode() const;

    /// Gives each action its explanation for context-help mode, made from its
    /// tool tip and its status-bar prompt, with a link to its manual page.
    static void describeActions(const QList<QAction *> &actions);
    /// Marks `widget` and everything inside it as explained by `page`.
    static void setTopic(QWidget *widget, const QString &page, const QString &explanation = {});
    /// The manual page for a command, "index.html" for one it does not name.
    static QString topicForCommand(const QString &commandName);
    /// The page for a widget: the nearest topic of it or its parents.
    static QString topicFor(const QWidget *widget);

    /// The manual's window once it has been opened, else nullptr.
    HelpViewer *window() const;

    /// Where a window of `size` goes beside `mainWindow` (frame geometries)
    /// on a screen whose free area is `screen`: where it covers the main
    /// window least, beside it when there is room.
    static QPoint placeBeside(const QRect &mainWindow, const QSize &size, const QRect &screen);
    /// Why the manual could not be opened the last time it was asked for.
    QString lastError() const { return m_error; }

signals:
    /// Context-help mode began or ended.
    void contextHelpModeChanged(bool on);
    /// A click in context-help mode explained `widget` with `text`.
    void explained(QWidget *widget, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ensureWindow();
    /// The window made and made modal exactly when it opens over a dialog.
    bool openWindow();
    void showTopic(const QString &page);
    QString presentTopic() const;

    Prompter &m_prompter;
    QPointer<QWidget> m_mainWindow;
    QStringList m_folders;
    QString m_cacheFolder;
    std::unique_ptr<HelpViewer> m_window;
    QString m_error;
    bool m_contextMode = false;
};

} // namespace lexoria
