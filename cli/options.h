#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexoria::Cli::Internal {

class Reporter;

extern const std::string_view UsageLine;
extern const std::string_view HelpText;

/// KOI8-R and IBM866 are never detected, only named.
enum class Encoding { Auto, Utf8, Windows1251, Koi8R, Ibm866 };
enum class TableChoice { Settings, Gost, User, Preset, File };

/// What the command line asks for.
struct Options
{
    bool toLatin = true;
    bool directionGiven = false;
    bool faithful = false;
    TableChoice table = TableChoice::Settings;
    std::string tableFile;
    std::string preset; // with TableChoice::Preset: its short name
    Encoding encoding = Encoding::Auto;
    std::optional<std::string> output;
    bool printTable = false;
    bool listTables = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

/// Parses the command line; returns 0 to go on, or the exit status of a usage
/// error (already reported).
int parseOptions(const std::vector<std::string> &args, Options *o, const Reporter &report);

} // namespace lexoria::Cli::Internal
