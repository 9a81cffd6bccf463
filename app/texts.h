#pragma once

#include <QString>
#include <QStringList>

namespace lexoria {

/// The string table: every fixed text of the program, looked up by number.
/// A command's text is its status-bar prompt, a line feed and its tool tip.
QString text(unsigned id);

/// text(id) with %1 (and %2...) replaced by `args` and %u by decimal numbers
/// taken from `numbers` in order.
QString formatText(unsigned id, const QStringList &args = {}, const QList<qint64> &numbers = {});

/// The part of a command's text before its line feed (the status-bar prompt)
/// and after it (the tool tip, empty when there is none).
QString promptText(unsigned id);
QString toolTipText(unsigned id);

inline constexpr unsigned TXT_APP_TITLE = 57344;
inline constexpr unsigned TXT_OUT_OF_MEMORY = 61475;

} // namespace lexoria
