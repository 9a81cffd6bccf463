#pragma once

#include "app/prompter.h"

#include <QPointer>
#include <QWidget>

namespace lexoria {

/// The program's real message boxes: modal on the given window, captioned
/// with the application title, with the buttons and icon asked for.
class MessageBoxPrompter : public Prompter
{
public:
    explicit MessageBoxPrompter(QWidget *window = nullptr)
        : m_window(window)
    {
    }

    void setWindow(QWidget *window) { m_window = window; }
    QWidget *window() const { return m_window; }

    Answer show(const QString &text, Buttons buttons, Icon icon) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace lexoria
