#pragma once

// Stand-ins for the window's parts: panes that keep their text exactly,
// message boxes answered from a script, file dialogs and an in-memory store.

#include "app/prompter.h"
#include "document/filedialogs.h"
#include "document/panelink.h"
#include "lexoria/core/settingsstore.h"

#include <QString>

#include <deque>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace lexoria::Testing {

class FakePane : public PaneLink
{
public:
    Text GetPaneText() const override { return text; }
    void SetPaneText(const Text &t) override
    {
        text = t;
        ++sets;
    }
    bool isPaneEmpty() const override { return text.empty(); }

    Text text;
    int sets = 0;
};

class ScriptedPrompter : public Prompter
{
public:
    struct Shown
    {
        QString text;
        Buttons buttons;
        Icon icon;
    };

    Answer show(const QString &text, Buttons buttons, Icon icon) override
    {
        shown.push_back({text, buttons, icon});
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        if (answers.empty()) {
            ++unanswered;
            return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
        }
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }

    std::deque<Answer> answers;
    std::vector<Shown> shown;
    int unanswered = 0;
};

class FakeDialogs : public FileDialogs
{
public:
    QString getOpenFileName(const QString &folder) override
    {
        ++opens;
        openFolders << folder;
        return openAnswer;
    }
    QString getSaveFileName(const QString &folder, const QString &p) override
    {
        saveFolders << folder;
        proposed << p;
        return saveAnswer;
    }

    QString openAnswer;
    QString saveAnswer;
    QStringList proposed;
    QStringList openFolders;
    QStringList saveFolders;
    int opens = 0;
};

class MemoryStore : public SettingsStore
{
public:
    using Value = std::variant<std::int32_t, Text>;
    using Section = std::map<std::string, Value>;

    std::int32_t ReadInt(std::string_view s, std::string_view n, std::int32_t d) override
    {
        const Value *v = find(s, n);
        return v && std::holds_alternative<std::int32_t>(*v) ? std::get<std::int32_t>(*v) : d;
    }
    bool WriteInt(std::string_view s, std::string_view n, std::int32_t v) override
    {
        sections[std::string(s)][std::string(n)] = v;
        return true;
    }
    Text ReadString(std::string_view s, std::string_view n, const Text &d) override
    {
        const Value *v = find(s, n);
        return v && std::holds_alternative<Text>(*v) ? std::get<Text>(*v) : d;
    }
    bool WriteString(std::string_view s, std::string_view n, const Text &v) override
    {
        sections[std::string(s)][std::string(n)] = v;
        return true;
    }
    bool DeleteSection(std::string_view s) override
    {
        sections.erase(std::string(s));
        return true;
    }

    std::map<std::string, Section> sections;

private:
    const Value *find(std::string_view s, std::string_view n) const
    {
        const auto sec = sections.find(std::string(s));
        if (sec == sections.end())
            return nullptr;
        const auto val = sec->second.find(std::string(n));
        return val == sec->second.end() ? nullptr : &val->second;
    }
};

} // namespace lexoria::Testing
