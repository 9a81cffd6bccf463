// The text decoders and the choice of encoding.
//
// Every encoding gives every byte back: decoding a file's bytes and encoding
// the text again, in the encoding the file was detected in (with its
// byte-order mark) or in any named one, yields the same bytes. Text encodes
// to bytes that decode back to it, or the encoder names a position whose
// character the encoding really lacks. The detection follows its rule (mark,
// else valid UTF-8 beyond ASCII, else Windows-1251); the filter's fast UTF-8
// check and its block-by-block check agree with the core's; a UTF-8 stream
// decoded in pieces cut where utf8CompletePrefix says gives the text of the
// whole.

#include "fuzzcheck.h"

#include "cli/detect.h"
#include "lexoria/core/codepage.h"
#include "lexoria/core/textformat.h"
#include "platform/codepages.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace lexoria;

namespace {

std::optional<TextCodec> codecOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return TextCodec::utf8();
    case TextEncoding::Windows1251:
        return TextCodec::windows1251();
    default:
        return systemTextCodec(encoding);
    }
}

const std::vector<TextCodec> &allCodecs()
{
    static const std::vector<TextCodec> codecs = [] {
        std::vector<TextCodec> all;
        for (const TextEncodingName &e : textEncodings()) {
            auto codec = codecOf(e.encoding);
            FUZZ_CHECK(codec, "this system has a table for every encoding");
            all.push_back(*codec);
        }
        return all;
    }();
    return codecs;
}

bool beyondAscii(std::string_view bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return true;
    }
    return false;
}

void checkBytes(std::string_view bytes)
{
    const bool valid = isValidUtf8(bytes);
    FUZZ_CHECK(Cli::Internal::validUtf8(bytes) == valid, "the filter's UTF-8 check agrees");
    const Text text = decodeUtf8(bytes);
    FUZZ_CHECK(encodeUtf8(text) == bytes, "UTF-8 gives every byte back");
    bool raw = false;
    for (const char32_t cp : text)
        raw = raw || (cp >= RawByteBase + 0x80 && cp <= RawByteBase + 0xFF);
    FUZZ_CHECK(raw == !valid, "only invalid UTF-8 decodes to raw bytes");

    const Text cyr = decodeWindows1251(bytes);
    FUZZ_CHECK(cyr.size() == bytes.size(), "one character a byte in Windows-1251");
    FUZZ_CHECK(encodeWindows1251(cyr) == std::string(bytes), "Windows-1251 gives every byte back");
    for (const TextCodec &codec : allCodecs()) {
        FUZZ_CHECK(codec.encode(codec.decode(bytes, false), false) == std::string(bytes),
            "every encoding gives every byte back");
    }

    // What opening a file and saving it again does.
    const DetectedEncoding detected = detectTextEncoding(bytes);
    const bool mark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    const TextEncoding expected
        = mark || (valid && beyondAscii(bytes)) ? TextEncoding::Utf8 : TextEncoding::Windows1251;
    FUZZ_CHECK(detected.encoding == expected, "the encoding is detected by its rule");
    FUZZ_CHECK(detected.byteOrderMark == mark, "the mark is seen exactly when it is there");
    const auto codec = codecOf(detected.encoding);
    FUZZ_CHECK(codec->encode(codec->decode(bytes, detected.byteOrderMark), detected.byteOrderMark)
            == std::string(bytes),
        "a file opened and saved in its encoding keeps its bytes");

    const std::string_view wide = Cli::Internal::wideEncodingMark(bytes);
    const bool wideMark = bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0
        || bytes.rfind(std::string_view("\0\0\xFE\xFF", 4), 0) == 0;
    FUZZ_CHECK(wide.empty() != wideMark, "UTF-16 and UTF-32 marks are recognised");
}

void checkStream(FuzzedDataProvider &fdp)
{
    // The filter's block-by-block check and decoding.
    std::vector<std::string> blocks;
    std::string whole;
    while (fdp.remaining_bytes() > 0) {
        blocks.push_back(fdp.ConsumeRandomLengthString(64));
        whole += blocks.back();
    }
    Cli::Internal::Utf8Check check;
    std::string carry;
    Text decoded;
    for (const std::string &block : blocks) {
        check.feed(block);
        carry += block;
        const std::size_t complete = utf8CompletePrefix(carry);
        FUZZ_CHECK(complete <= carry.size() && carry.size() - complete < 4,
            "at most a sequence's start is held back");
        decoded += decodeUtf8(std::string_view(carry).substr(0, complete));
        carry.erase(0, complete);
    }
    decoded += decodeUtf8(carry);
    FUZZ_CHECK(check.validAtEnd() == isValidUtf8(whole), "the block-by-block check agrees");
    FUZZ_CHECK(decoded == decodeUtf8(whole), "UTF-8 decoded in pieces gives the text of the whole");
}

void checkText(std::string_view bytes)
{
    // Text from the bytes read as UTF-32 code units, of any value.
    Text text;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t cp = 0;
        for (int k = 0; k < 4; ++k)
            cp |= std::uint32_t(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
        // Mostly the Cyrillic block and below, where the code pages live.
        text.push_back(cp % 7 == 0 ? char32_t(cp) : char32_t(cp % 0x500));
    }
    for (const TextCodec &codec : allCodecs()) {
        for (const bool mark : { false, true }) {
            std::size_t bad = 0;
            const auto encoded = codec.encode(text, mark, &bad);
            if (encoded) {
                FUZZ_CHECK(codec.decode(*encoded, mark) == text, "encoded text decodes back");
                continue;
            }
            FUZZ_CHECK(bad < text.size(), "the refused character is in the text");
            FUZZ_CHECK(!codec.encode(TextView(&text[bad], 1), false),
                "the refused character has no form in the encoding");
            FUZZ_CHECK(codec.encode(TextView(text).substr(0, bad), false),
                "everything before the refused character has one");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    checkBytes(bytes);
    checkText(bytes);
    FuzzedDataProvider fdp(data, size);
    checkStream(fdp);
    return 0;
}
