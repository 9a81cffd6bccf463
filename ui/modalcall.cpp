/*
 * Scope guard that disables top-level windows on construction and undoes it on destruction.
 */
#include "ui/modalcall.h"

#include <QApplication>

namespace lexoria {

ModalCall::ModalCall()
{
    m_active = QApplication::activeWindow();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Windows already disabled are not recorded, so the destructor leaves them disabled.
        if (w->isVisible() && w->isEnabled()) {
            w->setEnabled(false);
            m_disabled.append(w);
        }
    }
}

ModalCall::~ModalCall()
{
    for (const QPointer<QWidget> &w : std::as_const(m_disabled)) {
        // Null if the window was destroyed meanwhile.
        if (w)
            w->setEnabled(true);
    }
    if (m_active)
        m_active->activateWindow();
}

} // namespace lexoria
