/*
 * Swaps in the program's own drawing for the two tool bar extension arrows and forwards each other
 * request, arguments unchanged, to QProxyStyle.
 */
#include "ui/barstyle.h"

#include "ui/icons.h"

namespace lexoria {

QIcon BarStyle::standardIcon(
    StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    switch (which) {
    case SP_ToolBarHorizontalExtensionButton:
        return extensionIcon(Qt::Horizontal);
    case SP_ToolBarVerticalExtensionButton:
        return extensionIcon(Qt::Vertical);
    default:
        return QProxyStyle::standardIcon(which, option, widget);
    }
}

} // namespace lexoria
