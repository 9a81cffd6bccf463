#pragma once

#include "lexoria/core/engine.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/text.h"

#include <cstddef>
#include <optional>

namespace lexoria {

/// What an edit is converted with: the pass-order conversions, or the
/// faithful ones when `faithful` is given.
struct EditConverters
{
    const Converter &passOrder;
    const TextRoute *faithful = nullptr;
};

/// An edit within one line of the edited text: at `column` of the line,
/// `removed` was taken out and `added` code points put in; the line now
/// reads `line`, without its line end. An edit that took out line ends
/// (Backspace at a line's start, a selection over lines typed over) is one
/// within the line it joined: `removed` holds them, and the other text's line
/// is its lines the edit joined, with the line ends between them.
struct LineEdit
{
    std::size_t column = 0;
    TextView removed;
    std::size_t added = 0;
    TextView line;
};

/// Latin to Cyrillic: where the stretch an edit converted began in its line,
/// and where its conversion began in the other text's line.
struct StretchStart
{
    std::size_t begin = 0;
    std::size_t at = 0;
};

/// What an edit changes in the other text, which held the conversion of the
/// edited one: in the line of the same number, `length` code points at `at`
/// become `replacement`.
struct EditEffect
{
    std::size_t at = 0;
    std::size_t length = 0;
    Text replacement;
    /// Latin to Cyrillic: where this stretch began, for the next edit there.
    StretchStart stretch;
};

/// The effect on the other text of `edit`, converted Cyrillic to Latin
/// (`toLatin`) or back. Nothing when only a whole conversion can tell: a line
/// end that a table entry holds (the lines would not correspond), an edit
/// outside its line, or a result of more than `limit` code points.
///
/// `otherLineLength` is the length of the other text's line, or Text::npos when not
/// known. `previous` is what the last effect in this line returned as its
/// stretch, when the text before that stretch is unchanged since: a key typed
/// at one place then costs no conversion of the line up to it.
std::optional<EditEffect> editEffect(const EditConverters &converters, bool toLatin,
    const LineEdit &edit, std::size_t otherLineLength, const StretchStart *previous,
    std::size_t limit);

} // namespace lexoria
