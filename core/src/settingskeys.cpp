#include "lexoria/core/settingskeys.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/tables.h"

namespace lexoria::Settings {

std::string userTableValueName(int index)
{
    return toUtf8(builtinCyrLetters()[index]) + (index % 2 == 0 ? "_U" : "_L");
}

} // namespace lexoria::Settings
