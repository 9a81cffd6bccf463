#pragma once

#include <QtGlobal>

namespace lexoria {

/// The Latin letter (Qt::Key_A .. Qt::Key_Z) of the physical key that a key
/// event's native codes name, whatever keyboard layout is active; 0 when the
/// key is no letter key or the platform does not tell. The codes are those of
/// QKeyEvent::nativeScanCode() and nativeVirtualKey(); here X11 and Wayland
/// keycodes (evdev code + 8) in QWERTY positions. A back end for another
/// system is one source file that defines this function in place of
/// physicalkeys.cpp (on Windows the virtual key, which is the Latin capital
/// in every layout; on macOS always 0, as Cocoa already reports the Latin
/// layout's key for shortcuts).
int latinLetterOfPhysicalKey(quint32 nativeScanCode, quint32 nativeVirtualKey);

} // namespace lexoria
