#include "lexoria/core/tablefile.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/tables.h"

#include <array>

namespace lexoria {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::string_view Header
    = "# Lexoria transliteration table: letter, tab, representation.\n"
      "# Blank lines and lines starting with # are ignored.\n";
constexpr int HeaderLines = 2;

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool fail(TableFileError *error, int line, std::string reason, TableFileError::Kind kind,
    std::string subject = {}, int firstLine = 0, char32_t codePoint = 0)
{
    if (error) {
        error->line = line;
        error->reason = std::move(reason);
        error->kind = kind;
        error->subject = std::move(subject);
        error->firstLine = firstLine;
        error->codePoint = codePoint;
    }
    return false;
}

} // namespace

std::optional<Table> parseTableFile(std::string_view bytes, TableFileError *error)
{
    if (bytes.substr(0, Bom.size()) == Bom)
        bytes.remove_prefix(Bom.size());
    const Table &letters = builtinCyrLetters();
    Table table;
    std::array<int, TableSize> seenOn {};
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        ++lineNumber;
        const std::size_t end = std::min(bytes.find('\n', pos), bytes.size());
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Comments are skipped before their bytes are looked at: one written
        // in another encoding is still only a comment.
        if (isBlank(line) || line.front() == '#')
            continue;
        if (!isValidUtf8(line)) {
            fail(error, lineNumber, "invalid UTF-8", TableFileError::Kind::InvalidUtf8);
            return std::nullopt;
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            fail(error, lineNumber, "no tab between the letter and its representation",
                TableFileError::Kind::NoTab);
            return std::nullopt;
        }
        const Text letter = decodeUtf8(line.substr(0, tab));
        const int index = letter.size() == 1 ? letterIndex(letter[0]) : -1;
        if (index < 0) {
            fail(error, lineNumber,
                "\"" + std::string(line.substr(0, tab)) + "\" is not one of the 66 Russian letters",
                TableFileError::Kind::NotALetter, std::string(line.substr(0, tab)));
            return std::nullopt;
        }
        if (seenOn[index] != 0) {
            fail(error, lineNumber,
                "letter " + toUtf8(letters[index]) + " again (first on line "
                    + std::to_string(seenOn[index]) + ")",
                TableFileError::Kind::LetterAgain, toUtf8(letters[index]), seenOn[index]);
            return std::nullopt;
        }
        seenOn[index] = lineNumber;
        table[index] = decodeUtf8(line.substr(tab + 1));
    }
    std::string missing;
    int missingCount = 0;
    for (int i = 0; i < TableSize; ++i) {
        if (seenOn[i] == 0) {
            missing += (missing.empty() ? "" : " ") + toUtf8(letters[i]);
            ++missingCount;
        }
    }
    if (missingCount != 0) {
        fail(error, 0,
            std::to_string(missingCount) + (missingCount == 1 ? " letter" : " letters")
                + " missing: " + missing,
            TableFileError::Kind::LettersMissing, missing);
        return std::nullopt;
    }
    return table;
}

std::optional<std::string> formatTableFile(const Table &table, TableFileError *error)
{
    const Table &letters = builtinCyrLetters();
    std::string out(Header);
    for (int i = 0; i < TableSize; ++i) {
        const int line = HeaderLines + 1 + i;
        for (const char32_t cp : table[i]) {
            if (cp == U'\n' || cp == U'\r') {
                fail(error, line, "the entry of " + toUtf8(letters[i]) + " holds a line break",
                    TableFileError::Kind::LineBreak, toUtf8(letters[i]));
                return std::nullopt;
            }
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
                fail(error, line,
                    "the entry of " + toUtf8(letters[i]) + " holds " + codePointName(cp)
                        + ", which UTF-8 cannot carry",
                    TableFileError::Kind::NotEncodable, toUtf8(letters[i]), 0, cp);
                return std::nullopt;
            }
        }
        out += toUtf8(letters[i]);
        out += '\t';
        out += toUtf8(table[i]);
        out += '\n';
    }
    return out;
}

} // namespace lexoria
