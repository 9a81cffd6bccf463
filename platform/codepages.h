#pragma once

#include "lexoria/core/textformat.h"

#include <optional>

namespace lexoria {

/// The codec of an encoding. Windows-1251 and UTF-8 are the core's own; the
/// tables of KOI8-R and IBM866 come from the system's converter (iconv here),
/// read once. Nothing when the system lacks the encoding or its table is not
/// a one-to-one map of all 256 bytes, which would lose bytes on saving. A
/// back end for a system without iconv is one source file that defines this
/// function from that system's converter.
std::optional<TextCodec> systemTextCodec(TextEncoding encoding);

} // namespace lexoria
