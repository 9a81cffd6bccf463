#include "ui/handoverwait.h"

#include "app/texts.h"
#include "ui/icons.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace lexoria {

HandOverWaitWindow::HandOverWaitWindow(QWidget *parent)
    : QDialog(parent)
    , m_label(new QLabel(this))
{
    setWindowTitle(text(TXT_APP_TITLE));
    setWindowIcon(applicationIcon());
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setMinimumWidth(360);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(buttons);
}

void HandOverWaitWindow::setFile(const QString &path)
{
    m_label->setText(messageFor(path));
}

QString HandOverWaitWindow::message() const
{
    return m_label->text();
}

QString HandOverWaitWindow::messageFor(const QString &path)
{
    return formatText(TXT_HANDOVER_WAITING, { path });
}

void HandOverWaitWindow::reject()
{
    // Closing the window says the same as Cancel: the second start ends.
    m_cancelled = true;
    QDialog::reject();
}

} // namespace lexoria
