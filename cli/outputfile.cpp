#include "cli/outputfile.h"

#include "cli/messages.h"
#include "cli/report.h"

namespace lexoria::Cli::Internal {

namespace {

std::string whyNot(const lexoria::Internal::FileResult &r)
{
    if (r.kind == lexoria::Internal::FileResult::Kind::NotRegular)
        return tr("not a regular file");
    return errnoText(r.error);
}

} // namespace

bool OutputFile::open(const std::string &target, std::string *why)
{
    lexoria::Internal::ReplaceOptions options;
    options.writeStreamsDirectly = true;
    const lexoria::Internal::FileResult r = m_replacement.open(target, options);
    if (!r.ok()) {
        *why = whyNot(r);
        return false;
    }
    return true;
}

OutputFile::WriteFunction OutputFile::writeFunction() const
{
    return lexoria::Internal::fileOps().write;
}

bool OutputFile::commit(std::string *why)
{
    const lexoria::Internal::FileResult r = m_replacement.commit();
    if (!r.ok()) {
        *why = whyNot(r);
        return false;
    }
    return true;
}

void OutputFile::discard()
{
    m_replacement.discard();
}

} // namespace lexoria::Cli::Internal
