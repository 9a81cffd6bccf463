#include "ui/statusbar.h"

#include "app/texts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

namespace lexoria {

namespace {

const char *const indicatorTexts[] = { "CAP", "NUM", "SCRL" };
const char *const indicatorNames[] = { "indicatorCaps", "indicatorNum", "indicatorScroll" };

} // namespace

StatusBar::StatusBar(QWidget *parent, std::unique_ptr<LockKeyState> lockKeys)
    : QStatusBar(parent)
    , m_lockKeys(std::move(lockKeys))
{
    setObjectName(QStringLiteral("CMD_VIEW_STATUS_BAR"));
    m_idle = new QLabel(text(TXT_IDLE_PROMPT), this);
    m_idle->setObjectName(QStringLiteral("messagePane"));
    addWidget(m_idle, 1);
    for (QLabel **label : { &m_encoding, &m_lineEnd }) {
        *label = new QLabel(this);
        (*label)->setFrameShape(QFrame::Panel);
        (*label)->setFrameShadow(QFrame::Sunken);
        (*label)->setAlignment(Qt::AlignCenter);
        addPermanentWidget(*label);
    }
    m_encoding->setObjectName(QStringLiteral("encodingIndicator"));
    m_lineEnd->setObjectName(QStringLiteral("lineEndIndicator"));
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(indicatorNames[i]));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        // Sized for the text even while empty, so the panes never jump.
        const int width = label->fontMetrics().horizontalAdvance(QLatin1String(indicatorTexts[i]))
            + 2 * label->frameWidth() + 8;
        label->setMinimumWidth(width);
        m_indicators[i] = label;
        addPermanentWidget(label);
    }
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // The desktop's own lock keys are first asked once the bar is shown
    // (showEvent): each question is a round trip to the display server,
    // which the first window need not wait for.
    if (m_lockKeys)
        refreshIndicators();
}

void StatusBar::showEvent(QShowEvent *event)
{
    QStatusBar::showEvent(event);
    if (m_lockKeys)
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_lockKeys)
            return;
        m_lockKeys = createPlatformLockKeyState();
        refreshIndicators();
    });
}

StatusBar::~StatusBar() = default;

QString StatusBar::idleText() const
{
    return m_idle->text();
}

void StatusBar::setIdleText(const QString &text)
{
    m_idle->setText(text);
}

QLabel *StatusBar::indicator(LockKeyState::Key key) const
{
    return m_indicators[int(key)];
}

void StatusBar::setFileFormat(const QString &encoding, const QString &lineEnd)
{
    m_encoding->setText(encoding);
    m_lineEnd->setText(lineEnd);
}

void StatusBar::refreshIndicators()
{
    const bool known = m_lockKeys && m_lockKeys->available();
    for (int i = 0; i < 3; ++i) {
        const bool on = known && m_lockKeys->isOn(LockKeyState::Key(i));
        const QString shown = on ? QLatin1String(indicatorTexts[i]) : QString();
        if (m_indicators[i]->text() != shown)
            m_indicators[i]->setText(shown);
    }
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Only the lock keys change what is shown; asking the platform on
        // every typed character would cost a round trip to the X server.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched->isWidgetType()
            && (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock))
            refreshIndicators();
        break;
    }
    case QEvent::ApplicationActivate:
        refreshIndicators();
        break;
    default:
        break;
    }
    return false;
}

} // namespace lexoria
