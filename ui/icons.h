#pragma once

#include <QIcon>

namespace lexoria {

/// The pictures of the tool-bar buttons; each command's row in the command
/// table names its own.
enum class Picture {
    None,
    BlankPage,
    OpeningFolder,
    Diskette,
    EnvelopeWithArrow,
    PageUnderMagnifier,
    Printer,
    Scissors,
    TwoPages,
    ClipboardWithPage,
    GreyPen,
    GreenArrowDown,
    GreenArrowUp,
    CapitalT,
    UpperPaneGreen,
    LowerPaneCyan,
    YellowQuestionMark,
    PointerWithQuestionMark,
};

/// A picture drawn as vector graphics on a 16x16 grid, so that it stays
/// crisp at every size and device-pixel ratio; a null icon for None.
QIcon pictureIcon(Picture picture);

/// The program's icon: a Cyrillic and a Latin letter on a blue tile.
QIcon applicationIcon();

} // namespace lexoria
