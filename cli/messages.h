#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lexoria::Cli::Internal {

/// The gettext domain of the filter's messages (po/, installed as
/// share/locale/<language>/LC_MESSAGES/lexoria-translit.mo).
inline constexpr const char *MessageDomain = "lexoria-translit";

/// `msgid` in the person's language. xgettext finds the texts by this name
/// (scripts/update-po.sh).
std::string tr(const char *msgid);

/// `msgid` in the person's language with %1, %2, ... replaced by `args`, so
/// that a translation may put them in another order.
std::string tr(const char *msgid, std::initializer_list<std::string_view> args);

/// The form of a text about `n` things that goes with `n`, %1 replaced by n
/// and %2, ... by `args`.
std::string trPlural(const char *singular, const char *plural, unsigned long n,
    std::initializer_list<std::string_view> args = {});

} // namespace lexoria::Cli::Internal
