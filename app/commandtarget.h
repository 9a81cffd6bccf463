#pragma once

#include "app/commands.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace lexoria {

/// State of a menu item or tool-bar button, as the route gives it.
struct CmdUI
{
    bool enabled = true;
    bool checked = false;
};

/// What one target does with one command, declared in one place together
/// with the state its menu item and button show. Enabled and checked are
/// only computed: they never change program state.
///
/// A handler that does nothing yet (no action given) still shows its check
/// mark but is never enabled: a command that nobody carries out cannot be
/// offered to the user.
class CommandHandler
{
public:
    /// What the command does.
    CommandHandler &does(std::function<void()> action)
    {
        m_action = std::move(action);
        return *this;
    }
    /// When the command may be issued; always, unless given.
    CommandHandler &enabledWhen(std::function<bool()> enabled)
    {
        m_enabled = std::move(enabled);
        return *this;
    }
    /// When its item carries a check mark (its button is drawn pressed);
    /// never, unless given.
    CommandHandler &checkedWhen(std::function<bool()> checked)
    {
        m_checked = std::move(checked);
        return *this;
    }

    bool carriesOut() const { return bool(m_action); }
    void run() const
    {
        if (m_action)
            m_action();
    }
    CmdUI state() const
    {
        CmdUI ui;
        ui.enabled = m_action && (!m_enabled || m_enabled());
        ui.checked = m_checked && m_checked();
        return ui;
    }

private:
    std::function<void()> m_action;
    std::function<bool()> m_enabled;
    std::function<bool()> m_checked;
};

/// An object on the command route. Commands go to the active pane, then the
/// document, the main window and the application object. Each declares, once
/// and usually in its constructor, the commands it handles:
///
///     handle(CMD_SAVE).does([this] { SaveCurrent(); });
///     handle(CMD_UNDO).does([this] { undo(); })
///             .enabledWhen([this] { return document()->isUndoAvailable(); });
class CommandTarget
{
public:
    CommandTarget() = default;
    CommandTarget(const CommandTarget &) = delete;
    CommandTarget &operator=(const CommandTarget &) = delete;
    virtual ~CommandTarget() = default;

    /// The handler of a command, nullptr when this target has none.
    const CommandHandler *handler(Command id) const
    {
        const auto it = m_handlers.find(id);
        return it == m_handlers.end() ? nullptr : &it->second;
    }
    /// Every command this target has a handler for, in number order.
    std::vector<Command> handledCommands() const
    {
        std::vector<Command> ids;
        ids.reserve(m_handlers.size());
        for (const auto &entry : m_handlers)
            ids.push_back(entry.first);
        return ids;
    }

    /// Carries the command out; false when this target does not carry it out.
    bool onCommand(Command id) const
    {
        const CommandHandler *h = handler(id);
        if (!h || !h->carriesOut())
            return false;
        h->run();
        return true;
    }
    /// The command's state; false when this target has no handler for it.
    bool onUpdateCommand(Command id, CmdUI &state) const
    {
        const CommandHandler *h = handler(id);
        if (!h)
            return false;
        state = h->state();
        return true;
    }

protected:
    /// Declares the handler of `id`; a second call for the same command
    /// returns the same handler, so a later part can add what it does.
    CommandHandler &handle(Command id) { return m_handlers[id]; }

private:
    std::map<Command, CommandHandler> m_handlers;
};

/// The route itself. The main window fills it (active pane first) each time a
/// command is dispatched or a state asked.
///
/// The first target that carries a command out both carries it out and gives
/// its state, so what is enabled is what runs. A command that no target
/// carries out is disabled; its check mark comes from the first target that
/// declares it.
class CommandRoute
{
public:
    explicit CommandRoute(std::vector<const CommandTarget *> targets)
        : m_targets(std::move(targets))
    {
    }

    /// The target that carries the command out, nullptr when none does.
    const CommandTarget *carrier(Command id) const
    {
        for (const CommandTarget *t : m_targets) {
            if (!t)
                continue;
            const CommandHandler *h = t->handler(id);
            if (h && h->carriesOut())
                return t;
        }
        return nullptr;
    }

    bool dispatch(Command id) const
    {
        const CommandTarget *t = carrier(id);
        return t && t->onCommand(id);
    }

    CmdUI update(Command id) const
    {
        CmdUI state;
        if (const CommandTarget *t = carrier(id)) {
            t->onUpdateCommand(id, state);
            return state;
        }
        for (const CommandTarget *t : m_targets) {
            if (t && t->onUpdateCommand(id, state))
                break;
        }
        state.enabled = false;
        return state;
    }

private:
    std::vector<const CommandTarget *> m_targets;
};

} // namespace lexoria
