#include "platform/lockkeys.h"

#include <QGuiApplication>

#include <dlfcn.h>

namespace lexoria {

namespace {

class NoLockKeyState : public LockKeyState
{
public:
    bool available() const override { return false; }
    bool isOn(Key) const override { return false; }
};

#if QT_CONFIG(xcb)

// libX11 is loaded at run time rather than linked: the program then starts on
// Wayland or offscreen without it, and the build needs no X11 headers. Qt's
// xcb platform has it loaded already.
class XkbLockKeyState : public LockKeyState
{
public:
    XkbLockKeyState()
    {
        auto *x11
            = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->display())
            return;
        m_lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!m_lib)
            return;
        m_internAtom = reinterpret_cast<InternAtom>(dlsym(m_lib, "XInternAtom"));
        m_namedIndicator = reinterpret_cast<NamedIndicator>(dlsym(m_lib, "XkbGetNamedIndicator"));
        if (!m_internAtom || !m_namedIndicator)
            return;
        m_display = x11->display();
        const char *names[] = { "Caps Lock", "Num Lock", "Scroll Lock" };
        for (int i = 0; i < 3; ++i)
            m_atoms[i] = m_internAtom(m_display, names[i], 0);
    }

    ~XkbLockKeyState() override
    {
        if (m_lib)
            dlclose(m_lib);
    }

    bool available() const override { return m_display != nullptr; }

    bool isOn(Key key) const override
    {
        if (!m_display)
            return false;
        const unsigned long atom = m_atoms[int(key)];
        int on = 0;
        if (!atom || !m_namedIndicator(m_display, atom, nullptr, &on, nullptr, nullptr))
            return false;
        return on != 0;
    }

private:
    // The few Xlib entry points used, with Xlib's own types: Atom is an
    // unsigned long, Bool an int.
    using InternAtom = unsigned long (*)(Display *, const char *, int);
    using NamedIndicator = int (*)(Display *, unsigned long, int *, int *, void *, int *);

    void *m_lib = nullptr;
    Display *m_display = nullptr;
    InternAtom m_internAtom = nullptr;
    NamedIndicator m_namedIndicator = nullptr;
    unsigned long m_atoms[3] = {};
};

#endif

} // namespace

std::unique_ptr<LockKeyState> createPlatformLockKeyState()
{
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto xkb = std::make_unique<XkbLockKeyState>();
        if (xkb->available())
            return xkb;
    }
#endif
    return std::make_unique<NoLockKeyState>();
}

} // namespace lexoria
