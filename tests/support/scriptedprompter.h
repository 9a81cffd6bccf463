#pragma once

#include "app/prompter.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

namespace lexoria {

/// The message boxes of a test: answers from a script, in order, and records
/// every box it was asked to show.
///
/// Two rules for a box the script has no answer for, chosen at construction:
/// - Strict (the window tests): every box, a plain message included, takes
///   the next answer; a box with none left is a fault of the code under test
///   and stops the test program with its text.
/// - Lenient (the document tests): a plain message answers itself; a question
///   with no answer left is counted (unanswered()) and answered No, or Cancel
///   where it offers one, so the test can report it at its end.
class ScriptedPrompter : public Prompter
{
public:
    enum class Rule { Strict, Lenient };

    struct Shown
    {
        QString text;
        Buttons buttons;
        Icon icon;
    };

    explicit ScriptedPrompter(Rule rule = Rule::Strict)
        : m_rule(rule)
    {
    }
    explicit ScriptedPrompter(QList<Answer> answers, Rule rule = Rule::Strict)
        : m_rule(rule)
        , m_answers(std::move(answers))
    {
    }

    void addAnswer(Answer answer) { m_answers.append(answer); }
    /// Replaces what is left of the script.
    void setAnswers(QList<Answer> answers) { m_answers = std::move(answers); }
    int answersLeft() const { return int(m_answers.size()); }
    /// Questions that came with no answer left (Lenient only).
    int unanswered() const { return m_unanswered; }

    const QList<Shown> &shown() const { return m_shown; }
    QList<Shown> &shown() { return m_shown; }
    /// The texts of the boxes shown, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : m_shown)
            out << s.text;
        return out;
    }
    void clear()
    {
        m_answers.clear();
        m_shown.clear();
        m_unanswered = 0;
    }

    Answer show(const QString &text, Buttons buttons, Icon icon) override
    {
        m_shown.append({ text, buttons, icon });
        if (m_rule == Rule::Lenient && buttons == Buttons::Ok)
            return Answer::Ok;
        if (m_answers.isEmpty()) {
            if (m_rule == Rule::Strict)
                qFatal("ScriptedPrompter: unexpected question with no answer left: \"%s\"",
                    qPrintable(text));
            ++m_unanswered;
            return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
        }
        return m_answers.takeFirst();
    }

private:
    Rule m_rule;
    QList<Answer> m_answers;
    QList<Shown> m_shown;
    int m_unanswered = 0;
};

} // namespace lexoria
