#pragma once

#include "app/prompter.h"

#include <QList>
#include <QtGlobal>

namespace lexoria {

/// A Prompter for tests: answers from a script, in order, and records every
/// box it was asked to show. Asking with the script used up is a fault of the
/// code under test (an unexpected question), so it stops the test program
/// with the text of that question.
class ScriptedPrompter : public Prompter
{
public:
    struct Shown
    {
        QString text;
        Buttons buttons;
        Icon icon;
    };

    ScriptedPrompter() = default;
    explicit ScriptedPrompter(QList<Answer> answers)
        : m_answers(std::move(answers))
    {
    }

    void addAnswer(Answer answer) { m_answers.append(answer); }
    int answersLeft() const { return int(m_answers.size()); }
    const QList<Shown> &shown() const { return m_shown; }
    void clear()
    {
        m_answers.clear();
        m_shown.clear();
    }

    Answer show(const QString &text, Buttons buttons, Icon icon) override
    {
        m_shown.append({text, buttons, icon});
        if (m_answers.isEmpty())
            qFatal("ScriptedPrompter: unexpected question with no answer left: \"%s\"",
                   qPrintable(text));
        return m_answers.takeFirst();
    }

private:
    QList<Answer> m_answers;
    QList<Shown> m_shown;
};

} // namespace lexoria
