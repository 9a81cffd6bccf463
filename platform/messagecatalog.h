#pragma once

#include <string>
#include <vector>

namespace lexoria {

/// The program's messages in the language of the person's locale, from a
/// gettext catalogue. Takes the locale's messages and character set (only
/// those parts of the locale, so that nothing else the program does changes)
/// and the catalogues of `domain` in the first of `folders` that exists
/// (folders laid out as share/locale: ru/LC_MESSAGES/<domain>.mo).
void useMessageCatalog(const char *domain, const std::vector<std::string> &folders);

/// `msgid` in the locale's language; `msgid` itself where there is no
/// catalogue, no entry, or useMessageCatalog was not called.
const char *translated(const char *msgid);

/// The form of `singular` or `plural` that goes with `n`, translated.
const char *translatedPlural(const char *singular, const char *plural, unsigned long n);

} // namespace lexoria
