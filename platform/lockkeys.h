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
/// platform, GetKeyState on Windows, otherwise one that reports nothing.
std::unique_ptr<LockKeyState> createPlatformLockKeyState();

} // namespace lexoria
