#pragma once

#include "platform/lockkeys.h"

#include <QStatusBar>

#include <memory>

class QLabel;

namespace lexoria {

/// The main window's status bar: the message pane with the command prompts
/// and, while none is shown, the idle text; then the CAP, NUM and SCRL
/// indicators, each showing its text while its lock is on.
///
/// Prompts are QStatusBar's temporary messages (the status tips of actions
/// under the pointer or the menu highlight); the idle text is an ordinary
/// widget beneath them, so it comes back by itself whenever a prompt goes.
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    /// Uses the platform's lock-key query, first asked once the bar is shown,
    /// unless `lockKeys` is given.
    explicit StatusBar(QWidget *parent = nullptr, std::unique_ptr<LockKeyState> lockKeys = {});
    ~StatusBar() override;

    /// The text shown while no prompt is: text 57345 unless changed (the
    /// window shows text 57346 during context-help mode).
    QString idleText() const;
    void setIdleText(const QString &text);

    QLabel *messagePane() const { return m_idle; }
    QLabel *indicator(LockKeyState::Key key) const;

    /// Shows the document's encoding ("UTF-8 BOM", "KOI8-R") and line end
    /// ("CRLF", "LF", "CR") in the panes before the lock indicators.
    void setFileFormat(const QString &encoding, const QString &lineEnd);
    QLabel *encodingIndicator() const { return m_encoding; }
    QLabel *lineEndIndicator() const { return m_lineEnd; }

    /// Reads the lock keys again. Also done when a lock key is pressed or
    /// released in the program and when the program becomes active.
    void refreshIndicators();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<LockKeyState> m_lockKeys;
    QLabel *m_idle = nullptr;
    QLabel *m_encoding = nullptr;
    QLabel *m_lineEnd = nullptr;
    QLabel *m_indicators[3] = {};
};

} // namespace lexoria
