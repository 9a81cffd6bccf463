#pragma once

#include <QString>
#include <QStringList>

namespace lexoria {

/// Every question and message of the program goes through this interface, so
/// that the program shows real message boxes and tests answer from a script.
/// Every box carries the application title (text 57344) as its caption.
class Prompter
{
public:
    enum class Buttons { Ok, YesNo, YesNoCancel };
    enum class Icon { None, Question, Exclamation, Information };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~Prompter() = default;

    /// Shows `text` and returns the button chosen. A Yes/No question closed
    /// with Escape or the close box answers Cancel: what asked is not done.
    virtual Answer show(const QString &text, Buttons buttons, Icon icon) = 0;
};

} // namespace lexoria
