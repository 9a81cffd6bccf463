#pragma once

#include "app/commands.h"

#include <QIcon>

namespace lexoria {

/// The picture of a tool-bar command, drawn as vector graphics on a 16x16
/// grid so that it stays crisp at every size and device-pixel ratio. A null
/// icon for commands without a picture.
QIcon commandIcon(Command id);

/// The program's icon: a Cyrillic and a Latin letter on a blue tile.
QIcon applicationIcon();

} // namespace lexoria
