#include "app/lexoriaapp.h"

#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"

namespace lexoria {

CLexoriaApp::CLexoriaApp(SettingsStore *store, QObject *parent)
    : QObject(parent)
    , Transliterator(store)
{
    declareCommands();
}

CLexoriaApp::~CLexoriaApp() = default;

void CLexoriaApp::StartUp(SettingsStore *store)
{
    // Dialogs take the desktop's own look; there is nothing to switch on.
    setSettingsStore(store);
    if (store)
        m_previewPages = store->ReadInt(Settings::PreviewPages.section, Settings::PreviewPages.name,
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
    const auto read = [s = settingsStore()](const Settings::Key &key) {
        return s ? s->ReadInt(key.section, key.name, key.defaultValue) : key.defaultValue;
    };
    m_terminalMode = read(Settings::TerminalMode);
    m_directionCyrLat = read(Settings::DirectionCyrLat);
    m_directionLatCyr = read(Settings::DirectionLatCyr);
    m_faithful = read(Settings::Faithful);
    BuildTables();
    // The same choice as the filter's.
    UseStoredTable();
    UseFaithful(m_faithful != 0);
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
    s->WriteInt(Modes, Settings::Faithful.name, FaithfulMode);
}

void CLexoriaApp::setModes(std::int32_t terminal, std::int32_t cyrLat, std::int32_t latCyr)
{
    m_terminalMode = terminal;
    m_directionCyrLat = cyrLat;
    m_directionLatCyr = latCyr;
    emit modesChanged();
}

void CLexoriaApp::setFaithfulMode(std::int32_t faithful)
{
    m_faithful = faithful;
    UseFaithful(faithful != 0);
    emit modesChanged();
}

void CLexoriaApp::tableChanged()
{
    emit modesChanged();
}

void CLexoriaApp::declareCommands()
{
    // The mode commands change the members and nothing else: the next edit
    // obeys the new modes, no conversion runs now.
    const auto terminalOn = [this] { return TerminalMode != 0; };
    const auto onlyCyrLat = [this] { return DirectionCyrLat != 0 && DirectionLatCyr == 0; };
    const auto onlyLatCyr = [this] { return DirectionLatCyr != 0 && DirectionCyrLat == 0; };
    const auto both = [this] { return DirectionCyrLat != 0 && DirectionLatCyr != 0; };

    handle(CMD_TERMINAL_TOGGLE)
        .does([this] { setModes(TerminalMode == 0 ? 1 : 0, DirectionCyrLat, DirectionLatCyr); })
        .checkedWhen(terminalOn);
    // A terminal mode that is on already keeps its value, whatever it is.
    handle(CMD_TERMINAL_ON)
        .does([this] {
            setModes(TerminalMode == 0 ? 1 : TerminalMode, DirectionCyrLat, DirectionLatCyr);
        })
        .checkedWhen(terminalOn);
    handle(CMD_TERMINAL_OFF)
        .does([this] { setModes(0, DirectionCyrLat, DirectionLatCyr); })
        .checkedWhen([this] { return TerminalMode == 0; });
    // A direction that is the only one on already stays as it is.
    handle(CMD_TERMINAL_CYR_LAT)
        .does([this, onlyCyrLat] {
            if (!onlyCyrLat())
                setModes(TerminalMode, 1, 0);
            else
                setModes(TerminalMode, DirectionCyrLat, DirectionLatCyr);
        })
        .checkedWhen(onlyCyrLat);
    handle(CMD_TERMINAL_LAT_CYR)
        .does([this, onlyLatCyr] {
            if (!onlyLatCyr())
                setModes(TerminalMode, 0, 1);
            else
                setModes(TerminalMode, DirectionCyrLat, DirectionLatCyr);
        })
        .checkedWhen(onlyLatCyr);
    handle(CMD_TERMINAL_BOTH).does([this] { setModes(TerminalMode, 1, 1); }).checkedWhen(both);
    // The next conversion, whole text or edit, goes the other way; the texts
    // stay as they are.
    handle(CMD_FAITHFUL)
        .does([this] { setFaithfulMode(FaithfulMode == 0 ? 1 : 0); })
        .checkedWhen([this] { return FaithfulMode != 0; });

    // The table items show which table is in use; neither has a mark while
    // CurrentTable holds anything but 0 or 1. What they and the about item
    // do is the window's dialogs (setDialogs).
    handle(CMD_TABLE_GOST).checkedWhen([this] { return CurrentTable == 1; });
    handle(CMD_TABLE_USER).checkedWhen([this] { return CurrentTable == 0; });
    handle(CMD_ABOUT);
}

void CLexoriaApp::setDialogs(Dialogs dialogs)
{
    handle(CMD_TABLE_GOST).does(std::move(dialogs.tableGost));
    handle(CMD_TABLE_USER).does(std::move(dialogs.tableUser));
    handle(CMD_ABOUT).does(std::move(dialogs.about));
}

} // namespace lexoria
