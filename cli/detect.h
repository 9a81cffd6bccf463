#pragma once

#include "cli/options.h"

#include <string>
#include <string_view>

namespace lexoria::Cli::Internal {

class Reporter;
struct Source;

/// Feeds UTF-8 bytes through the validity check one block at a time: a
/// sequence cut by the block's end is judged when the rest has arrived.
class Utf8Check
{
public:
    void feed(std::string_view block);
    bool valid() const { return m_valid; }
    bool validAtEnd() const { return m_valid && m_carry.empty(); }

private:
    std::string m_carry;
    bool m_valid = true;
};

/// Decides between UTF-8 and Windows-1251 by reading the input once. A regular
/// file is read to the end (or to the first byte that is not UTF-8) and then
/// rewound; anything else is copied into an unlinked temporary file while it is
/// read, so memory stays bounded. Returns false with the error reported.
bool detectEncoding(Source &src, Encoding *encoding, const Reporter &report);

} // namespace lexoria::Cli::Internal
