#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace lexoria {

/// While another program has the user's attention on our behalf (the mail
/// program with a new message), the program's windows take no input but keep
/// repainting; afterwards they are enabled again and the window that was
/// active is active again.
class ModalCall
{
public:
    ModalCall();
    ~ModalCall();
    ModalCall(const ModalCall &) = delete;
    ModalCall &operator=(const ModalCall &) = delete;

    /// A ModalCall for as long as the returned object lives.
    static std::shared_ptr<void> begin() { return std::make_shared<ModalCall>(); }

private:
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_active;
};

} // namespace lexoria
