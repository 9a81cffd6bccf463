#include "platform/codepages.h"

#include <map>
#include <mutex>

namespace lexoria {

std::optional<TextCodec> systemTextCodec(TextEncoding encoding)
{
    // The core's own codecs; every other encoding is a code page of the system.
    if (encoding == TextEncoding::Windows1251)
        return TextCodec::windows1251();
    if (encoding == TextEncoding::Utf8)
        return TextCodec::utf8();
    static std::mutex mutex;
    static std::map<TextEncoding, std::optional<CodePage>> pages;
    const std::lock_guard lock(mutex);
    auto it = pages.find(encoding);
    if (it == pages.end())
        it = pages.emplace(encoding, Internal::systemCodePage(encoding)).first;
    if (!it->second)
        return std::nullopt;
    return TextCodec::singleByte(encoding, *it->second);
}

} // namespace lexoria
