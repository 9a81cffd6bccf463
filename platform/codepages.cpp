#include "platform/codepages.h"

#include <map>
#include <mutex>

namespace lexoria {

std::optional<TextCodec> systemTextCodec(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Windows1251:
        return TextCodec::windows1251();
    case TextEncoding::Utf8:
        return TextCodec::utf8();
    case TextEncoding::Koi8R:
    case TextEncoding::Ibm866:
        break;
    }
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
