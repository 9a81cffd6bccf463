#include "cli/filter.h"

#include "cli/detect.h"
#include "cli/report.h"
#include "cli/streams.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/transliterator.h"

#include "cli/translit.h"

#include <cerrno>

namespace lexoria::Cli::Internal {

namespace {

// Converted text handed to the encoder at once; a Cyrillic block whose Latin
// form would be longer is converted in smaller pieces.
constexpr std::size_t MaxPieceOutput = std::size_t(4) << 20;

} // namespace

bool Filter::run(Source &src, Encoding encoding)
{
    m_name = src.name;
    m_encoding = encoding;
    if (encoding == Encoding::Auto && !detectEncoding(src, &m_encoding, m_report))
        return false;
    std::string buf(BlockSize, '\0');
    std::string carry; // the start of a UTF-8 sequence cut by the block's end
    m_pending.clear();
    for (;;) {
        const ssize_t n = src.read(buf.data(), buf.size());
        if (n < 0) {
            m_report.error(m_name, errnoText(errno));
            return false;
        }
        if (n == 0)
            break;
        const std::string_view block(buf.data(), std::size_t(n));
        Text text;
        if (m_encoding == Encoding::Utf8) {
            carry.append(block);
            const std::size_t complete = utf8CompletePrefix(carry);
            text = decodeUtf8(std::string_view(carry).substr(0, complete));
            carry.erase(0, complete);
        } else {
            text = decodeWindows1251(block);
        }
        if (!feed(std::move(text), false))
            return false;
    }
    // A sequence still open at the end is not UTF-8: its bytes pass as they are.
    return feed(decodeUtf8(carry), true);
}

bool Filter::feed(Text text, bool last)
{
    if (m_toLatin)
        return convertToLatin(text);
    m_pending += text;
    std::size_t cut = m_pending.size();
    if (!last) {
        // Only after a character that no match can contain.
        while (cut > 0 && !m_converter.isLatBreak(m_pending[cut - 1]))
            --cut;
        if (m_pending.size() - cut > MaxUncutStretch) {
            m_report.error(m_name,
                "more than 1,048,576 characters without a place where the text "
                "may be cut (a character that no table entry contains); "
                "refusing to hold it all in memory");
            return false;
        }
    }
    Text piece = m_pending.substr(0, cut);
    m_pending.erase(0, cut);
    if (m_converter.latToCyr(piece) != ConvertStatus::Done) {
        m_report.error(m_name, "the converted text would be too large");
        return false;
    }
    return emit(piece);
}

bool Filter::convertToLatin(Text &text)
{
    if (text.empty())
        return true;
    if (m_converter.cyrToLatLength(text) > MaxPieceOutput) {
        if (text.size() == 1) {
            m_report.error(m_name,
                "the table turns the letter " + encodeUtf8(text)
                    + " into more than 4,194,304 characters");
            return false;
        }
        Text second = text.substr(text.size() / 2);
        text.resize(text.size() / 2);
        return convertToLatin(text) && convertToLatin(second);
    }
    if (m_converter.cyrToLat(text) != ConvertStatus::Done) {
        m_report.error(m_name, "the converted text would be too large");
        return false;
    }
    return emit(text);
}

bool Filter::emit(const Text &text)
{
    std::string bytes;
    if (m_encoding == Encoding::Utf8) {
        bytes = encodeUtf8(text);
    } else {
        std::size_t bad = 0;
        auto encoded = encodeWindows1251(text, &bad);
        if (!encoded) {
            m_report.error(m_name,
                "the result holds " + codePointName(text[bad])
                    + ", which Windows-1251 cannot encode "
                      "(the table has characters outside that "
                      "code page)");
            return false;
        }
        bytes = std::move(*encoded);
    }
    if (!m_out.write(bytes)) {
        m_report.error(m_out.name(), errnoText(m_out.error()));
        return false;
    }
    return true;
}

} // namespace lexoria::Cli::Internal
