#pragma once

#include <memory>

namespace lexoria {

/// The state of the three lock keys, as far as the platform reports it.
/// Behind an interface so that each platform brings its own query and tests
/// bring a fake.
class LockKeyState
{
public:
    enum class Key { CapsLock, NumLock, ScrollLock };

    virtual ~LockKeyState() = default;
    /// False where the platform cannot tell; the indicators then stay empty.
    virtual bool available() const = 0;
    virtual bool isOn(Key key) const = 0;
};

/// The query of the running platform: the X keyboard extension on the xcb
/// platform, otherwise (Wayland, offscreen) one that reports nothing. A back
/// end for another system is one source file that defines this function in
/// place of lockkeys.cpp (on Windows, GetKeyState of the three keys).
std::unique_ptr<LockKeyState> createPlatformLockKeyState();

} // namespace lexoria
