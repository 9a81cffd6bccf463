#pragma once

#include <QIcon>

namespace lexoria {

/// The picture of a tool-bar button by the name its command's row gives: one
/// of the pictures drawn here as vector graphics on a 16x16 grid (crisp at
/// every size and device-pixel ratio), or else the SVG file of that name in
/// resources/toolbar/; a null icon for an empty or unknown name.
QIcon pictureIcon(const char *name);

/// The program's icon: a Cyrillic and a Latin letter on a blue tile.
QIcon applicationIcon();

/// The picture of the button that shows the items a menu bar or tool bar
/// of orientation `bar` has no room for.
QIcon extensionIcon(Qt::Orientation bar);

} // namespace lexoria
