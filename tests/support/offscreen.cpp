// Linked into every test program: GUI tests run on Qt's offscreen platform
// unless the environment names another one (the Xvfb run sets xcb).
#include <cstdlib>

namespace {

struct DefaultPlatform
{
    DefaultPlatform()
    {
        const char *p = std::getenv("QT_QPA_PLATFORM");
        if (!p || !*p)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
};

const DefaultPlatform defaultPlatform;

} // namespace
