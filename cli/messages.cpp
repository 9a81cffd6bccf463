#include "cli/messages.h"

#include "platform/messagecatalog.h"

namespace lexoria::Cli::Internal {

namespace {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args,
    std::string_view first = {})
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            std::size_t n = std::size_t(pattern[i + 1] - '1');
            if (!first.empty()) {
                if (n == 0) {
                    out += first;
                    ++i;
                    continue;
                }
                --n;
            }
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

std::string tr(const char *msgid)
{
    return translated(msgid);
}

std::string tr(const char *msgid, std::initializer_list<std::string_view> args)
{
    return fill(translated(msgid), args);
}

std::string trPlural(const char *singular, const char *plural, unsigned long n,
    std::initializer_list<std::string_view> args)
{
    return fill(translatedPlural(singular, plural, n), args, std::to_string(n));
}

} // namespace lexoria::Cli::Internal
