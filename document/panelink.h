#pragma once

#include "lexoria/core/text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace lexoria {

/// What the document needs of a text pane. Text crosses this interface with
/// its real line ends (CR LF, CR or LF, each as the file or the user gave it),
/// so that a file's bytes come back as they were and a conversion sees exactly
/// the text. Text set here is never an edit: no conversion, no modified flag.
class PaneLink
{
public:
    static constexpr std::size_t npos = std::u32string::npos;

    /// An edit the user made within one line, as the pane reports it with
    /// the change: `removed` was taken out at code point `column` of line
    /// `line` and `added` code points put in there; the line now reads
    /// `lineText` (without its line end). Valid only during the report. An
    /// edit that took out line ends is one within the line it joined, and
    /// `removed` holds them.
    struct Edit
    {
        std::uint64_t versionBefore;
        std::size_t column;
        Text removed;
        std::size_t added;
        int line;
        TextView lineText;
    };

    virtual ~PaneLink() = default;
    virtual Text GetPaneText() const = 0;
    virtual void SetPaneText(const Text &text) = 0;
    /// True when the pane holds no text (cheaper than GetPaneText().empty()).
    virtual bool isPaneEmpty() const = 0;

    /// Changes with every change of the text, by the user or the program.
    virtual std::uint64_t textVersion() const { return 0; }
    /// Code points of the whole text.
    virtual std::size_t textSize() const { return GetPaneText().size(); }
    /// Code points of line `line` (0-based) without its line end, when the
    /// pane can tell without reading its whole text; npos otherwise.
    virtual std::size_t lineLength(int line) const
    {
        (void)line;
        return npos;
    }
    /// Replaces `count` code points at code point `column` of line `line` by
    /// `with`, which holds no line end; like SetPaneText, no edit. `count`
    /// may reach over the line's end into the lines after it, as an edit that
    /// joined lines does. False, with nothing changed, when the pane cannot
    /// do it without reading its text.
    virtual bool replaceInLine(int line, std::size_t column, std::size_t count, const Text &with)
    {
        (void)line, (void)column, (void)count, (void)with;
        return false;
    }
};

} // namespace lexoria
