#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QLineEdit;
class QTextBrowser;
class QWidget;

namespace lexoria {

/// The program's manual in a window of its own (ui/helpwindow.h), as the
/// main window holds it: the window lives in the help module, which comes
/// into the process with Qt Help only when the manual is first asked for.
class HelpViewer
{
public:
    enum class Tab { Contents, Index, Search };

    virtual ~HelpViewer() = default;
    /// The window itself.
    virtual QWidget *widget() = 0;
    /// Shows the window on its contents and the manual's first page.
    virtual void showContents() = 0;
    /// Shows the window on its index, the keyboard in the finder line.
    virtual void showIndex() = 0;
    /// Shows the window on one page ("tables.html"); the contents follow.
    virtual void showTopic(const QString &page) = 0;

    virtual Tab currentTab() const = 0;
    virtual QUrl currentUrl() const = 0;
    /// The finder line above the index; typing in it narrows the index.
    virtual QLineEdit *indexFinder() const = 0;
    /// The page area.
    virtual QTextBrowser *browser() const = 0;
};

/// The help module: its file name without the system's ending, and its
/// function that opens the manual, `HelpModuleOpen`: the first collection
/// found in `folders` (the program's own places when empty) through a copy
/// in `cacheFolder` (the user's cache when empty); null, with the reason in
/// `error`, when none can be opened.
inline constexpr char HelpModuleName[] = "lexoria-help";
inline constexpr char HelpModuleOpenFunction[] = "lexoria_open_help_viewer";
using HelpModuleOpen
    = HelpViewer *(const QStringList &folders, const QString &cacheFolder, QString *error);

} // namespace lexoria
