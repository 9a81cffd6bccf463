#pragma once

#include <QToolBar>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace lexoria {

/// The find bar at the foot of the main window: the text to look for,
/// whether letter case counts (not by default), and a word when the text is
/// not there. It searches the pane it is given, from its cursor on, and
/// goes on from the other end of the text when it reaches one.
class FindBar : public QToolBar
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent = nullptr);

    /// Shows the bar with the keyboard in its field, the pane's selection
    /// (a part of one line) taken as the text to look for.
    void open(QPlainTextEdit *pane);
    /// Selects the next (or, with `backward`, the previous) place of the
    /// text in `pane`; opens the bar while there is no text to look for.
    /// False when the text is nowhere in the pane.
    bool find(QPlainTextEdit *pane, bool backward);

    QString text() const;
    QLineEdit *field() const { return m_field; }
    QCheckBox *caseSensitive() const { return m_case; }

signals:
    /// Enter (with Shift: backward) in the field.
    void findRequested(bool backward);
    /// The bar closed (Esc or its button): the keyboard goes back to the pane.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_field;
    QCheckBox *m_case;
    QLabel *m_result;
};

} // namespace lexoria
