#pragma once

#include "lexoria/core/contexttable.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/text.h"
#include "lexoria/core/textroute.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace lexoria {

/// A capital is written with only its first character capital (as the
/// faithful way writes capitals) only where both of its forms are this short;
/// longer forms are written as they are.
inline constexpr std::size_t ContextTitleLimit = 16;

/// Both ways between the scripts for a table with variants for contexts, with
/// the built-in letters. Cyrillic to Latin writes each letter with the form
/// for the letters next to it (see contextForm), replaced once (a form's own
/// Cyrillic letters stay); a capital before a lower-case letter is written
/// with only its first character capital, as FaithfulConverter writes it (whether or not
/// `faithful`: a context table has no older way to keep). Latin to Cyrillic with `faithful` reads
/// each word as FaithfulConverter does, and takes a form for a letter only where that letter,
/// between the letters read beside it, is written with that very form: a variant only where its
/// context holds, the plain entry only where none does. A word no such reading covers, one of more
/// than FaithfulWordLimit characters and one whose reading would take too
/// much work (a hostile table) is converted the pass-order way, with the
/// plain entries; without `faithful` every text is.
class ContextConverter : public TextRoute
{
public:
    ContextConverter(const ContextTable &table, bool faithful);
    /// Latin to Cyrillic the faithful way or not, with no new preparation.
    void setFaithful(bool faithful) { m_faithful = faithful; }

    /// TooLarge (the text unchanged) past MaxTextLength.
    ConvertStatus cyrToLat(Text &text) const override;
    ConvertStatus latToCyr(Text &text) const override;
    /// Once past MaxTextLength, some length beyond it.
    std::size_t cyrToLatLength(TextView text) const override;
    /// As FaithfulConverter's: where a text may be cut and converted piece
    /// by piece.
    bool isLatBreak(char32_t cp) const override;
    bool mayCutCyrillic(char32_t before, char32_t after) const override;
    /// False: a letter alone is at a word's start and end.
    bool writesLoneLettersAsPassOrder() const override { return false; }

    /// The form letter `index` is written with between `before` and `after`
    /// (table indices, -1 for no letter), as an index into the forms.
    std::int32_t formOf(int index, int before, int after) const
    {
        return m_formId[(std::size_t(index) * 67 + std::size_t(before + 1)) * 67
            + std::size_t(after + 1)];
    }

private:
    struct Choice
    {
        std::int16_t letter;
        std::bitset<67> before; // the letters (shifted by one) it may follow
    };
    struct Pattern
    {
        bool readable = false; // takes part in a reading
        bool punctuation = false;
        std::vector<Choice> choices;
    };
    class Reader;

    std::optional<Text> readWord(TextView word) const;
    bool inWord(char32_t cp) const;

    bool m_faithful;
    Converter m_plain; // the pass order of the plain entries
    std::vector<Text> m_forms;
    std::vector<Pattern> m_patterns; // by form
    std::vector<std::int32_t> m_formId; // 66 x 67 x 67
    std::unordered_map<char32_t, std::vector<std::int32_t>> m_byFirst; // longest first
    std::vector<char32_t> m_formChars; // sorted: every character of a form
    std::vector<char32_t> m_plainChars; // sorted: every character of a plain entry
};

} // namespace lexoria
