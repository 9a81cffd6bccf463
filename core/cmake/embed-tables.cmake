# Writes the shipped table files into a header as byte arrays, so that the
# core carries the very files that are installed and needs no file at run time.
#   cmake -DOUT=presetdata.h -DNAMES=iso9,icao -DDIR=resources/tables -P embed-tables.cmake
string(REPLACE "," ";" NAMES "${NAMES}")
set(text "// Generated from the shipped table files; do not edit.\n#pragma once\n\n#include <span>\n\n")
string(APPEND text "namespace lexoria::Internal {\n\n")
foreach(name IN LISTS NAMES)
    file(READ "${DIR}/${name}.table" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND text "inline std::span<const char> ${name}TableFile()\n{\n"
        "    static constexpr char bytes[] = {${bytes}};\n"
        "    return bytes;\n}\n\n")
endforeach()
string(APPEND text "} // namespace lexoria::Internal\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
