#pragma once

#include "app/commands.h"

#include <vector>

namespace lexoria {

/// State of a menu item or tool-bar button, filled in by update handlers.
/// Handlers only compute: they never change program state.
struct CmdUI
{
    bool enabled = true;
    bool checked = false;
};

/// An object on the command route. Commands go to the active pane, then the
/// document, the main window and the application object; the first target
/// that handles a command carries it out. State is asked along the same route.
class CommandTarget
{
public:
    virtual ~CommandTarget() = default;
    /// Returns true when this target carried the command out.
    virtual bool onCommand(Command id) = 0;
    /// Returns true when this target gave the command's state.
    virtual bool onUpdateCommand(Command id, CmdUI &state) = 0;
};

/// The route itself. The main window fills it (active pane first) each time a
/// command is dispatched or a state asked.
class CommandRoute
{
public:
    explicit CommandRoute(std::vector<CommandTarget *> targets)
        : m_targets(std::move(targets))
    {
    }

    bool dispatch(Command id) const
    {
        for (CommandTarget *t : m_targets) {
            if (t && t->onCommand(id))
                return true;
        }
        return false;
    }

    /// State of a command. One that no target answers for is disabled, as
    /// a menu item whose command nobody carries out would be.
    CmdUI update(Command id) const
    {
        CmdUI state;
        for (CommandTarget *t : m_targets) {
            if (t && t->onUpdateCommand(id, state))
                return state;
        }
        state.enabled = false;
        return state;
    }

private:
    std::vector<CommandTarget *> m_targets;
};

} // namespace lexoria
