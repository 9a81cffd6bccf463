#pragma once

#include <QtGlobal>

namespace lexoria {

/// The Latin letter (Qt::Key_A .. Qt::Key_Z) of the physical key that a key
/// event's native codes name, whatever keyboard layout is active; 0 when the
/// key is no letter key or the platform does not tell. The codes are those of
/// QKeyEvent::nativeScanCode() and nativeVirtualKey(): X11 and Wayland
/// keycodes (evdev code + 8) in QWERTY positions, or Windows virtual keys,
/// which are the Latin capitals in every layout. Cocoa already reports the
/// Latin layout's key for shortcuts, so there it is always 0.
int latinLetterOfPhysicalKey(quint32 nativeScanCode, quint32 nativeVirtualKey);

} // namespace lexoria
