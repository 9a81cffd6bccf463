#include "app/texts.h"

#include <QHash>

namespace lexoria {

namespace {

const QHash<unsigned, QString> &table()
{
    static const QHash<unsigned, QString> t = {
        {57344, QStringLiteral("Lexoria")},
        {61475, QStringLiteral("Недостаточно памяти.")},
    };
    return t;
}

} // namespace

QString text(unsigned id)
{
    return table().value(id);
}

QString formatText(unsigned id, const QStringList &args, const QList<qint64> &numbers)
{
    QString s = text(id);
    for (int i = 0; i < args.size(); ++i)
        s.replace(QStringLiteral("%") + QString::number(i + 1), args[i]);
    for (const qint64 n : numbers) {
        const int at = s.indexOf(QLatin1String("%u"));
        if (at < 0)
            break;
        s.replace(at, 2, QString::number(n));
    }
    return s;
}

QString promptText(unsigned id)
{
    return text(id).section(QLatin1Char('\n'), 0, 0);
}

QString toolTipText(unsigned id)
{
    const QString t = text(id);
    const int nl = t.indexOf(QLatin1Char('\n'));
    return nl < 0 ? QString() : t.mid(nl + 1);
}

} // namespace lexoria
