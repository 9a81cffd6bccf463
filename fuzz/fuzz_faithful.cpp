// The faithful conversions against the plain reference, both ways.
//
// A table, a standard one or a random one whose forms share characters,
// cases and whole forms (so that a word can be read more than one way), and
// a text made of the input's bytes: each byte a form of the table, a Latin
// character, a break or (one run in eight) the last piece again as often as
// makes a word about the word limit. FaithfulConverter must give what
// Reference::FaithfulLatToCyr gives, and to Latin what
// Reference::FaithfulCyrToLat gives, with the same status.

#include "fuzzcheck.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/tables.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

using namespace lexoria;

namespace {

const char32_t Latin[]
    = { U'a', U'b', U'c', U'A', U'B', U'C', U'"', U'\'', U'`', U'-', U'č', U'y', U'j', U'h', U'Y' };
const char32_t Breaks[] = { U' ', U'.', U'\n', U'\r', U',', U'1' };

Table randomTable(FuzzedDataProvider &fdp)
{
    Table t;
    for (Text &e : t) {
        const int len
            = fdp.ConsumeIntegralInRange(0, 7) == 0 ? 0 : fdp.ConsumeIntegralInRange(1, 3);
        for (int i = 0; i < len; ++i)
            e.push_back(fdp.PickValueInArray(Latin));
    }
    // Both cases alike, forms given twice, a capital that differs from its
    // small letter in its first character only.
    for (int i = fdp.ConsumeIntegralInRange(0, 8); i > 0; --i) {
        const std::size_t k = 2 * fdp.ConsumeIntegralInRange<std::size_t>(0, TableSize / 2 - 1);
        t[k + 1] = t[k];
    }
    for (int i = fdp.ConsumeIntegralInRange(0, 6); i > 0; --i)
        t[fdp.ConsumeIntegralInRange<std::size_t>(0, TableSize - 1)]
            = t[fdp.ConsumeIntegralInRange<std::size_t>(0, TableSize - 1)];
    for (int i = fdp.ConsumeIntegralInRange(0, 6); i > 0; --i) {
        const std::size_t k = 2 * fdp.ConsumeIntegralInRange<std::size_t>(0, TableSize / 2 - 1);
        if (t[k + 1].size() >= 2) {
            t[k] = t[k + 1];
            t[k][0] = t[k][0] == U'a' ? U'A' : t[k][0] == U'b' ? U'B' : U'C';
        }
    }
    return t;
}

// Text of the bytes left: pieces of the table's forms (`forms`) or of its
// letters, Latin characters, breaks, and now and then the piece before many
// times over.
Text textOf(const std::string &bytes, const Table &forms, bool longWords)
{
    Text text;
    Text piece;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 150)
            piece = forms[b % TableSize];
        else if (b < 210)
            piece = Text(1, Latin[b % std::size(Latin)]);
        else if (b < 250 || !longWords)
            piece = Text(1, Breaks[b % std::size(Breaks)]);
        else {
            // As often as makes a word of a few characters either side of
            // the word limit.
            const Text again = piece;
            const std::size_t length = FaithfulWordLimit - 6 + 2 * std::size_t(b - 250);
            for (std::size_t n = again.size(); !again.empty() && n <= length; n += again.size())
                text += again;
            // One such word a text: the reference reads each slowly.
            longWords = false;
            continue;
        }
        text += piece;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider fdp(data, size);
    Table table;
    switch (fdp.ConsumeIntegralInRange(0, 3)) {
    case 0:
        table = builtinGostTable();
        break;
    case 1: {
        const auto presets = presetTables();
        const PresetTable &p
            = presets[fdp.ConsumeIntegralInRange<std::size_t>(0, presets.size() - 1)];
        // A preset with variants for contexts has no plain table here.
        const std::optional<Table> plain = presetTable(p.name);
        table = plain ? *plain : builtinGostTable();
        break;
    }
    default:
        table = randomTable(fdp);
        break;
    }
    const bool toLatin = fdp.ConsumeIntegralInRange(0, 3) == 0;
    // The reference takes long over long words: one run in eight.
    const bool longWords = fdp.ConsumeIntegralInRange(0, 7) == 0;
    // A converter is prepared once for each table, as a program does.
    static std::optional<Table> preparedFor;
    static std::unique_ptr<FaithfulConverter> fast;
    if (!preparedFor || *preparedFor != table) {
        fast = std::make_unique<FaithfulConverter>(builtinCyrLetters(), table);
        preparedFor = table;
    }
    const Text text = textOf(
        fdp.ConsumeRemainingBytesAsString(), toLatin ? builtinCyrLetters() : table, longWords);
    Text got = text;
    Text expected = text;
    if (toLatin) {
        const ConvertStatus status = fast->cyrToLat(got);
        FUZZ_CHECK(status == Reference::FaithfulCyrToLat(expected, builtinCyrLetters(), table),
            "to Latin the faithful way ends as the reference does");
        if (status == ConvertStatus::Done && got != expected)
            std::fprintf(stderr, "Cyrillic: %s\ngot:      %s\nexpected: %s\n",
                toUtf8(text).substr(0, 300).c_str(), toUtf8(got).substr(0, 300).c_str(),
                toUtf8(expected).substr(0, 300).c_str());
        FUZZ_CHECK(status != ConvertStatus::Done || got == expected,
            "to Latin the faithful way writes what the reference writes");
        return 0;
    }
    const ConvertStatus status = fast->latToCyr(got);
    FUZZ_CHECK(status == Reference::FaithfulLatToCyr(expected, builtinCyrLetters(), table),
        "the faithful reading ends as the reference's does");
    if (status == ConvertStatus::Done && got != expected)
        std::fprintf(stderr, "Latin:    %s\ngot:      %s\nexpected: %s\n",
            toUtf8(text).substr(0, 300).c_str(), toUtf8(got).substr(0, 300).c_str(),
            toUtf8(expected).substr(0, 300).c_str());
    FUZZ_CHECK(status != ConvertStatus::Done || got == expected,
        "the faithful reading gives what the reference reads");
    return 0;
}
