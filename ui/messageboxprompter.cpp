#include "ui/messageboxprompter.h"

#include "app/texts.h"

#include <QMessageBox>
#include <QPushButton>

namespace lexoria {

Prompter::Answer MessageBoxPrompter::show(const QString &text, Buttons buttons, Icon icon)
{
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok:
        break;
    case Buttons::YesNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        defaultButton = QMessageBox::Yes;
        break;
    case Buttons::YesNoCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        defaultButton = QMessageBox::Yes;
        break;
    }
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None:
        break;
    case Icon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case Icon::Exclamation:
        boxIcon = QMessageBox::Warning;
        break;
    case Icon::Information:
        boxIcon = QMessageBox::Information;
        break;
    }

    QMessageBox box(boxIcon, lexoria::text(TXT_APP_TITLE), text, standard, m_window);
    box.setDefaultButton(defaultButton);
    // A Yes/No question is about what a file holds: Escape or the close box
    // is no answer to it and cancels what asked, rather than choosing No
    // (which would load a transliterated file as Cyrillic text). The hidden
    // button gives the box an escape that is neither.
    QAbstractButton *dismissed = nullptr;
    if (buttons == Buttons::YesNo) {
        dismissed = box.addButton(QString(), QMessageBox::RejectRole);
        dismissed->hide();
        box.setEscapeButton(dismissed);
    }
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (dismissed && box.clickedButton() == dismissed)
        return Answer::Cancel;
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

} // namespace lexoria
