#include "app/lexoriaapp.h"

#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"

namespace lexoria {

CLexoriaApp::CLexoriaApp(SettingsStore *store, QObject *parent)
    : QObject(parent)
    , Transliterator(store)
{
}

CLexoriaApp::~CLexoriaApp() = default;

void CLexoriaApp::StartUp(SettingsStore *store)
{
    // Dialogs take the desktop's own look; there is nothing to switch on.
    setSettingsStore(store);
    if (store)
        PreviewPages = store->ReadInt(Settings::PreviewPages.section, Settings::PreviewPages.name,
                                      Settings::PreviewPages.defaultValue);
    loadModesAndTables();
}

int CLexoriaApp::ShutDown(int exitCode)
{
    storeModes();
    SettingsStore *store = settingsStore();
    if (!store || m_unregistering)
        return exitCode;
    if (PreviewPages != 0)
        store->WriteInt(Settings::PreviewPages.section, Settings::PreviewPages.name, PreviewPages);
    return exitCode;
}

void CLexoriaApp::loadModesAndTables()
{
    if (SettingsStore *s = settingsStore()) {
        using namespace Settings;
        CurrentTable = s->ReadInt(Modes, Settings::CurrentTable.name, Settings::CurrentTable.defaultValue);
        TerminalMode = s->ReadInt(Modes, Settings::TerminalMode.name, Settings::TerminalMode.defaultValue);
        DirectionCyrLat = s->ReadInt(Modes, Settings::DirectionCyrLat.name, Settings::DirectionCyrLat.defaultValue);
        DirectionLatCyr = s->ReadInt(Modes, Settings::DirectionLatCyr.name, Settings::DirectionLatCyr.defaultValue);
    } else {
        CurrentTable = Settings::CurrentTable.defaultValue;
        TerminalMode = Settings::TerminalMode.defaultValue;
        DirectionCyrLat = Settings::DirectionCyrLat.defaultValue;
        DirectionLatCyr = Settings::DirectionLatCyr.defaultValue;
    }
    BuildTables();
    InitActiveTable();
}

void CLexoriaApp::storeModes()
{
    SettingsStore *s = settingsStore();
    if (!s || m_unregistering)
        return;
    using namespace Settings;
    s->WriteInt(Modes, Settings::CurrentTable.name, CurrentTable);
    s->WriteInt(Modes, Settings::TerminalMode.name, TerminalMode);
    s->WriteInt(Modes, Settings::DirectionCyrLat.name, DirectionCyrLat);
    s->WriteInt(Modes, Settings::DirectionLatCyr.name, DirectionLatCyr);
}

bool CLexoriaApp::onCommand(Command id)
{
    switch (id) {
    case CMD_TERMINAL_TOGGLE:
        TerminalMode = TerminalMode == 0 ? 1 : 0;
        break;
    case CMD_TERMINAL_ON:
        if (TerminalMode == 0)
            TerminalMode = 1;
        break;
    case CMD_TERMINAL_OFF:
        TerminalMode = 0;
        break;
    case CMD_TERMINAL_CYR_LAT:
        if (!(DirectionCyrLat != 0 && DirectionLatCyr == 0)) {
            DirectionCyrLat = 1;
            DirectionLatCyr = 0;
        }
        break;
    case CMD_TERMINAL_LAT_CYR:
        if (!(DirectionLatCyr != 0 && DirectionCyrLat == 0)) {
            DirectionCyrLat = 0;
            DirectionLatCyr = 1;
        }
        break;
    case CMD_TERMINAL_BOTH:
        DirectionCyrLat = 1;
        DirectionLatCyr = 1;
        break;
    default:
        return false;
    }
    emit modesChanged();
    return true;
}

bool CLexoriaApp::onUpdateCommand(Command id, CmdUI &state)
{
    state.enabled = true;
    switch (id) {
    case CMD_TERMINAL_TOGGLE:
    case CMD_TERMINAL_ON:
        state.checked = TerminalMode != 0;
        return true;
    case CMD_TERMINAL_OFF:
        state.checked = TerminalMode == 0;
        return true;
    case CMD_TERMINAL_CYR_LAT:
        state.checked = DirectionCyrLat != 0 && DirectionLatCyr == 0;
        return true;
    case CMD_TERMINAL_LAT_CYR:
        state.checked = DirectionLatCyr != 0 && DirectionCyrLat == 0;
        return true;
    case CMD_TERMINAL_BOTH:
        state.checked = DirectionCyrLat != 0 && DirectionLatCyr != 0;
        return true;
    case CMD_TABLE_GOST:
        state.checked = CurrentTable == 1;
        return true;
    case CMD_TABLE_USER:
        state.checked = CurrentTable == 0;
        return true;
    default:
        return false;
    }
}

} // namespace lexoria
