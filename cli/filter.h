#pragma once

#include "cli/options.h"

#include "lexoria/core/text.h"

#include <string>

namespace lexoria {
class Converter;
}

namespace lexoria::Cli::Internal {

class Output;
class Reporter;
struct Source;

/// Converts inputs one after the other and writes them to one output.
class Filter
{
public:
    Filter(const Converter &converter, bool toLatin, Output &out, const Reporter &report)
        : m_converter(converter)
        , m_toLatin(toLatin)
        , m_out(out)
        , m_report(report)
    {
    }

    /// Converts and writes one input; false with the failure reported.
    bool run(Source &src, Encoding encoding);

private:
    bool feed(Text text, bool last);
    bool convertToLatin(Text &text);
    bool emit(const Text &text);

    const Converter &m_converter;
    bool m_toLatin;
    Output &m_out;
    const Reporter &m_report;
    std::string m_name;
    Encoding m_encoding = Encoding::Auto;
    Text m_pending; // Latin text after the last safe cut
};

} // namespace lexoria::Cli::Internal
