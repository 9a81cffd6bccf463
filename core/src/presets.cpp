#include "lexoria/core/presets.h"

#include "lexoria/core/tablefile.h"

#include "presetdata.h"

#include <array>

namespace lexoria {

namespace {

std::string_view view(std::span<const char> bytes)
{
    return { bytes.data(), bytes.size() };
}

} // namespace

std::span<const PresetTable> presetTables()
{
    static const std::array<PresetTable, 3> presets = { {
        { "iso9", "ISO 9:1995 (ГОСТ 7.79-2000, система А)",
            "ISO 9:1995, system A of GOST 7.79-2000; both ways", true,
            view(Internal::iso9TableFile()) },
        { "icao", "ICAO Doc 9303 (заграничный паспорт)",
            "ICAO Doc 9303, Russian passports; Cyrillic to Latin only", false,
            view(Internal::icaoTableFile()) },
        { "scientific", "Научная транслитерация", "scientific transliteration; both ways", true,
            view(Internal::scientificTableFile()) },
    } };
    return presets;
}

std::optional<Table> presetTable(std::string_view name)
{
    for (const PresetTable &preset : presetTables()) {
        if (preset.name == name)
            return parseTableFile(preset.fileText, nullptr);
    }
    return std::nullopt;
}

} // namespace lexoria
