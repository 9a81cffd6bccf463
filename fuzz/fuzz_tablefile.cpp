// The table-file parser and writer.
//
// Bytes read as a file: either a table, each of whose 66 entries stands in
// the file as its own line (letter, tab, entry, line end), which the writer
// writes so that it reads back the same; or a refusal with a reason and a
// line inside the file. The same bytes taken as a table of arbitrary code
// points: the writer either writes something that reads back as that table,
// or refuses an entry that really holds a line break or a code point UTF-8
// cannot carry.

#include "fuzzcheck.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using namespace lexoria;

namespace {

bool holdsLine(std::string_view file, const std::string &line)
{
    for (std::size_t at = file.find(line); at != std::string_view::npos;
         at = file.find(line, at + 1)) {
        const bool starts
            = at == 0 || file[at - 1] == '\n' || (at == 3 && file.substr(0, 3) == "\xEF\xBB\xBF");
        const std::string_view rest = file.substr(at + line.size());
        const bool ends
            = rest.empty() || rest[0] == '\n' || rest == "\r" || rest.rfind("\r\n", 0) == 0;
        if (starts && ends)
            return true;
    }
    return false;
}

void checkFile(std::string_view bytes)
{
    TableFileError error;
    const auto table = parseTableFile(bytes, &error);
    if (!table) {
        FUZZ_CHECK(!error.reason.empty(), "a refused table file says why");
        FUZZ_CHECK(error.kind != TableFileError::Kind::None, "a refusal has a kind");
        const int lines = int(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
        FUZZ_CHECK(error.line >= 0 && error.line <= lines, "the refusal names a line of the file");
        FUZZ_CHECK((error.line == 0) == (error.kind == TableFileError::Kind::LettersMissing),
            "only missing letters concern the file as a whole");
        if (error.kind == TableFileError::Kind::InvalidUtf8)
            FUZZ_CHECK(!isValidUtf8(bytes), "a file refused as invalid UTF-8 is not UTF-8");
        return;
    }
    const Table &letters = builtinCyrLetters();
    bool holdsCr = false;
    for (int i = 0; i < TableSize; ++i) {
        FUZZ_CHECK(holdsLine(bytes, toUtf8(letters[i]) + "\t" + toUtf8((*table)[i])),
            "each entry is a line of the file");
        holdsCr = holdsCr || (*table)[i].find(U'\r') != Text::npos;
    }
    TableFileError formatError;
    const auto formatted = formatTableFile(*table, &formatError);
    if (!formatted) {
        // A CR inside a line is part of the entry, but the writer keeps line
        // breaks of every kind out of its lines.
        FUZZ_CHECK(holdsCr && formatError.kind == TableFileError::Kind::LineBreak,
            "a table read from a file can be written unless an entry holds a CR");
        return;
    }
    const auto again = parseTableFile(*formatted, nullptr);
    FUZZ_CHECK(again && *again == *table, "a written table reads back the same");
}

void checkTable(std::string_view bytes)
{
    // Entries separated by U+001F; raw bytes decode as lone surrogates.
    Table table;
    int i = 0;
    for (const char32_t cp : decodeUtf8(bytes)) {
        if (cp == 0x1F) {
            if (++i == TableSize)
                break;
        } else {
            table[i].push_back(cp);
        }
    }
    TableFileError error;
    const auto formatted = formatTableFile(table, &error);
    if (!formatted) {
        FUZZ_CHECK(!error.reason.empty(), "a table that cannot be written says why");
        bool bad = false;
        for (const Text &entry : table) {
            for (const char32_t cp : entry)
                bad = bad || cp == U'\n' || cp == U'\r' || (cp >= 0xD800 && cp <= 0xDFFF);
        }
        FUZZ_CHECK(bad, "only a line break or a surrogate keeps a table from being written");
        return;
    }
    TableFileError readError;
    const auto again = parseTableFile(*formatted, &readError);
    FUZZ_CHECK(again, "a written table reads back");
    FUZZ_CHECK(*again == table, "a written table reads back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    checkFile(bytes);
    checkTable(bytes);
    return 0;
}
