#pragma once

#include "lexoria/core/text.h"

namespace lexoria {

/// What the document needs of a text pane. Text crosses this interface with
/// its real line ends (CR LF, CR or LF, each as the file or the user gave it),
/// so that a file's bytes come back as they were and a conversion sees exactly
/// the text. Text set here is never an edit: no conversion, no modified flag.
class PaneLink
{
public:
    virtual ~PaneLink() = default;
    virtual Text GetPaneText() const = 0;
    virtual void SetPaneText(const Text &text) = 0;
    /// True when the pane holds no text (cheaper than GetPaneText().empty()).
    virtual bool isPaneEmpty() const = 0;
};

} // namespace lexoria
