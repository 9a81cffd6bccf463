#pragma once

#include "lexoria/core/textformat.h"

#include <optional>

namespace lexoria {

/// The codec of an encoding. Windows-1251 and UTF-8 are the core's own; the
/// tables of KOI8-R and IBM866 come from the system's converter (iconv, or Windows),
/// read once. Nothing when the system lacks the encoding or its table is not
/// a one-to-one map of all 256 bytes, which would lose bytes on saving. A
/// back end for a system without iconv is one source file that defines
/// Internal::systemCodePage from that system's converter.
std::optional<TextCodec> systemTextCodec(TextEncoding encoding);

namespace Internal {

/// The table of KOI8-R or IBM866 as the system's converter gives it (iconv
/// in codepages_posix.cpp, the Windows code pages in codepages_win.cpp);
/// systemTextCodec reads it once.
std::optional<CodePage> systemCodePage(TextEncoding encoding);

} // namespace Internal

} // namespace lexoria
