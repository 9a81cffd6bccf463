#pragma once

#include "app/commandtarget.h"
#include "ui/colors.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QShowEvent;
class QSplitter;
class QTimer;
class QToolBar;

namespace lexoria {

class ActionCollection;
class CLexoriaApp;
class CLexoriaDoc;
class CLexoriaView;
class CLexoriaViewCyr;
class CLexoriaViewLat;
class FindBar;
class HelpController;
class PrintService;
class Prompter;
class SettingsStore;
class StatusBar;

/// The program's only top-level window: menu bar, tool bar and status bar
/// from the action collection, and a split of the Cyrillic pane above the
/// Latin pane. It holds the pane colours, enables the two conversion
/// commands, serves the help commands, and stores its placement and the split
/// when it is destroyed. Commands go through it to the route: active pane,
/// document, this window, the application object.
class CMainFrame : public QMainWindow, public CommandTarget
{
    Q_OBJECT

public:
    /// Makes the client area (colours and split position from the store, the
    /// split, the upper pane, then the lower pane, both attached to `doc` in
    /// that order), then the tool bar and the status bar.
    CMainFrame(CLexoriaApp &app, CLexoriaDoc &doc, Prompter &prompter, QWidget *parent = nullptr);
    /// Stores the placement and the split position (section Window).
    ~CMainFrame() override;

    /// Background colours of the upper and the lower pane.
    const PaneColors &colors() const { return m_colors; }

    CLexoriaViewCyr *upperPane() const { return m_upper; }
    CLexoriaViewLat *lowerPane() const { return m_lower; }
    /// The pane that last had the keyboard focus; the upper pane at first.
    CLexoriaView *activePane() const;
    QSplitter *splitter() const { return m_split; }
    ActionCollection &actions() const { return *m_actions; }
    /// The help commands, F1 and context-help mode.
    HelpController &help() const { return *m_help; }
    QToolBar *toolBar() const { return m_toolBar; }
    /// The search bar below the panes, made when first asked for.
    FindBar *findBar();
    /// The printing of both panes and the page set-up, with the run's printer.
    PrintService &printing() const { return *m_printing; }

    /// Carries a command out along the route; false when nobody handled it.
    bool dispatch(Command id);
    /// The state of a command, asked along the same route.
    CmdUI commandState(Command id) const;
    /// Active pane, document, window, application.
    CommandRoute route() const;

    /// The first show: the stored placement decides, not `requested` (the
    /// show command the program was started with). Later calls only show.
    void activateFrame(Qt::WindowStates requested = Qt::WindowNoState);
    /// From here on files dropped onto the window (panes included) are opened
    /// one after another, in the order given, each as by the Open command.
    void acceptDroppedFiles();

    /// Restores a minimised window and puts it in front of the others: the
    /// document's own file was asked for again, or another start handed a
    /// file over.
    void bringToFront();

    /// The colour dialog: returns the chosen colour or nothing when cancelled.
    /// The default shows QColorDialog; tests put a script in its place.
    using ColorChooser = std::function<std::optional<QColor>(QWidget *parent)>;
    void setColorChooser(ColorChooser chooser);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void declareCommands();
    void createClientArea();
    void chooseColor(Command id);
    void applyColors();
    void describeForHelp();
    void storePlacement();
    void updateCaption();
    void updateFileFormat();
    void scheduleStateUpdate();
    std::optional<QColor> runColorDialog(QWidget *parent);
    bool takeFileDrag(QEvent *event);
    void openDroppedFiles();

    CLexoriaApp &m_app;
    CLexoriaDoc &m_doc;
    Prompter &m_prompter;
    std::unique_ptr<PrintService> m_printing;
    QSplitter *m_split = nullptr;
    CLexoriaViewCyr *m_upper = nullptr;
    CLexoriaViewLat *m_lower = nullptr;
    QPointer<CLexoriaView> m_active;
    ActionCollection *m_actions = nullptr;
    HelpController *m_help = nullptr;
    QToolBar *m_toolBar = nullptr;
    FindBar *m_findBar = nullptr;
    StatusBar *m_statusBar = nullptr;
    QTimer *m_stateTimer = nullptr;
    ColorChooser m_colorChooser;
    PaneColors m_colors;
    bool m_firstActivation = true;
    bool m_everShown = false;
    bool m_placementStored = false;
    QStringList m_droppedFiles;
};

} // namespace lexoria
