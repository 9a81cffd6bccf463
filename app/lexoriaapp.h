#pragma once

#include "app/commandtarget.h"
#include "lexoria/core/transliterator.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace lexoria {

class SettingsStore;

/// The application object: lives for the whole run, owns the tables and the
/// table in use (through Transliterator), the three modes of immediate
/// conversion, and the binding of the settings store.
class CLexoriaApp : public QObject, public Transliterator, public CommandTarget
{
    Q_OBJECT

public:
    explicit CLexoriaApp(SettingsStore *store, QObject *parent = nullptr);
    ~CLexoriaApp() override;

    /// Start-up of the application object, in its order: the settings store
    /// bound to the maker's name, the print-preview setting, the modes,
    /// the tables and the table in use. The program layer then makes the
    /// document and the window and carries out the command line.
    void StartUp(SettingsStore *store);
    /// After the main window is gone: the modes, then (unless the run
    /// unregistered) PreviewPages when not 0. Returns `exitCode`.
    int ShutDown(int exitCode = 0);

    /// Start-up steps that need no window: the modes from section Modes,
    /// BuildTables, InitActiveTable.
    void loadModesAndTables();
    /// Writes the modes to section Modes, in their order (unless the run
    /// unregistered the program).
    void storeModes();

    /// What the table commands and the about command show belongs to the
    /// window layer: it gives the three dialogs here once its window exists,
    /// and empty ones when the window goes. A command without its dialog
    /// stays disabled.
    struct Dialogs
    {
        std::function<void()> tableGost;
        std::function<void()> tableUser;
        std::function<void()> about;
    };
    void setDialogs(Dialogs dialogs);

    bool unregistering() const { return m_unregistering; }
    void setUnregistering(bool on) { m_unregistering = on; }

    /// The three modes of immediate conversion, together; emits modesChanged.
    /// The mode commands go through here, and so may anything else that
    /// switches them (a test, a benchmark).
    void setModes(std::int32_t terminal, std::int32_t cyrLat, std::int32_t latCyr);
    void setTerminalMode(std::int32_t terminal)
    {
        setModes(terminal, m_directionCyrLat, m_directionLatCyr);
    }
    /// The faithful way between the scripts (Faithful in section Modes); a
    /// value other than 0 is on and kept as it is. Emits modesChanged.
    void setFaithfulMode(std::int32_t faithful);

    // Signed 32-bit flags; 0 off, anything else on. A stored value other than
    // 0 or 1 is used and written back unchanged. To read: they change through
    // setModes only.
    const std::int32_t &TerminalMode = m_terminalMode;
    const std::int32_t &DirectionCyrLat = m_directionCyrLat;
    const std::int32_t &DirectionLatCyr = m_directionLatCyr;
    const std::int32_t &FaithfulMode = m_faithful;
    /// Pages of the print preview, read at start-up, kept for the run and
    /// written back at its end when not 0. To read: it changes through
    /// setPreviewPages only.
    const std::int32_t &PreviewPages = m_previewPages;
    /// The preview's one-page (1) and two-page (2) choices; any value is kept
    /// as it is, like a stored one.
    void setPreviewPages(std::int32_t pages) { m_previewPages = pages; }

signals:
    /// A mode or the table in use changed; the window refreshes its states.
    void modesChanged();

protected:
    void tableChanged() override;

private:
    void declareCommands();

    std::int32_t m_terminalMode = 0;
    std::int32_t m_directionCyrLat = 0;
    std::int32_t m_directionLatCyr = 0;
    std::int32_t m_faithful = 0;
    std::int32_t m_previewPages = 0;
    bool m_unregistering = false;
};

} // namespace lexoria
