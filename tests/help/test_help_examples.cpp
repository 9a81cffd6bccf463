// Every example that the manual's pages and the manual pages give is run as
// it is written, in a folder of its own (an input file it names is made with
// Russian text first): it succeeds without a message, and a conversion leaves
// none of the letters it converts from. Also the manual's example of a
// character that a file's encoding lacks is one that Windows-1251 lacks.
#include "lexoria/core/codepage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Example
{
    QString where;
    QString command;
};

QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString fromHtml(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    const std::pair<const char *, const char *> entities[] = { { "&gt;", ">" }, { "&lt;", "<" },
        { "&quot;", "\"" }, { "&nbsp;", " " }, { "&laquo;", "«" }, { "&raquo;", "»" },
        { "&euro;", "€" }, { "&auml;", "ä" }, { "&mdash;", "—" }, { "&amp;", "&" } };
    for (const auto &[entity, character] : entities)
        s.replace(QString::fromUtf8(entity), QString::fromUtf8(character));
    return s;
}

// A command line of the filter, or the program's --help and --version; not a
// form with placeholders ("lexoria-translit ФАЙЛ"), and not the program's
// other forms, which print or change the desktop's registration.
bool runnable(const QString &line)
{
    static const QRegularExpression placeholder(QStringLiteral("\\[|[А-ЯЁ]{2,}"));
    static const QRegularExpression program(QStringLiteral("^lexoria --(help|version)$"));
    return (line.startsWith(QLatin1String("lexoria-translit"))
               || line.contains(QLatin1String("| lexoria-translit"))
               || program.match(line).hasMatch())
        && !placeholder.match(line).hasMatch();
}

QList<Example> helpExamples(const QString &page)
{
    QList<Example> out;
    const QString html = readAll(QStringLiteral(LEXORIA_HELP_SOURCES "/") + page);
    static const QRegularExpression blocks(
        QStringLiteral("<(pre|code)>(.*?)</\\1>"), QRegularExpression::DotMatchesEverythingOption);
    for (auto it = blocks.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString text = fromHtml(m.captured(2));
        const QStringList lines = m.captured(1) == QLatin1String("pre")
            ? text.split(QLatin1Char('\n'))
            : QStringList { text.simplified() };
        for (const QString &line : lines) {
            if (runnable(line.trimmed()))
                out.append({ page, line.trimmed() });
        }
    }
    return out;
}

QList<Example> manExamples(const QString &page)
{
    QList<Example> out;
    const QString man = readAll(QStringLiteral(LEXORIA_MAN_SOURCES "/") + page);
    const qsizetype at = man.indexOf(QLatin1String(".SH EXAMPLES"));
    if (at < 0)
        return out;
    bool inside = false;
    for (QString line : man.mid(at).split(QLatin1Char('\n')).mid(1)) {
        if (line.startsWith(QLatin1String(".SH")))
            break;
        if (line.startsWith(QLatin1String(".nf")) || line.startsWith(QLatin1String(".fi"))) {
            inside = line.startsWith(QLatin1String(".nf"));
            continue;
        }
        line.replace(QLatin1String("\\-"), QLatin1String("-"));
        if (inside && runnable(line.trimmed()))
            out.append({ page, line.trimmed() });
    }
    return out;
}

bool hasLatinLetter(const QString &s)
{
    return s.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

bool hasCyrillicLetter(const QString &s)
{
    return s.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")));
}

// Runs the examples of one page in turn, in one folder: a later one may
// read what an earlier one wrote.
void runExamples(const QList<Example> &examples)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), QStringLiteral(LEXORIA_BINARY_DIR ":") + env.value("PATH"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral(".data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), QString());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const Example &e : examples) {
        SCOPED_TRACE(qPrintable(e.where + QStringLiteral(": ") + e.command));
        const QStringList words = e.command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString target; // where the output goes: a file, or standard output
        for (qsizetype i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == QLatin1String(">") || words[i] == QLatin1String("-o"))
                target = words[i + 1];
        }
        for (const QString &w : words) {
            if (w.endsWith(QLatin1String(".txt")) && w != target
                && !QFile::exists(dir.filePath(w))) {
                QFile f(dir.filePath(w));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QStringLiteral("Щука и ёж\n").toUtf8());
            }
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), e.command });
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
        const QString result = target.isEmpty() ? out : readAll(dir.filePath(target));
        EXPECT_FALSE(result.isEmpty());
        static const QRegularExpression noConversion(
            QStringLiteral("--print-table|--list-tables|--help|--version"));
        if (noConversion.match(e.command).hasMatch())
            continue;
        if (e.command.contains(QLatin1String("--to-cyrillic"))) {
            EXPECT_FALSE(hasLatinLetter(result)) << qPrintable(result);
            EXPECT_TRUE(hasCyrillicLetter(result)) << qPrintable(result);
        } else {
            EXPECT_FALSE(hasCyrillicLetter(result)) << qPrintable(result);
            EXPECT_TRUE(hasLatinLetter(result)) << qPrintable(result);
        }
    }
}

TEST(ManualExamples, HelpPagesRun)
{
    const QStringList pages = QDir(QStringLiteral(LEXORIA_HELP_SOURCES))
                                  .entryList({ QStringLiteral("*.html") }, QDir::Files);
    ASSERT_FALSE(pages.isEmpty());
    int count = 0;
    for (const QString &page : pages) {
        const QList<Example> examples = helpExamples(page);
        count += int(examples.size());
        runExamples(examples);
    }
    // The page on the filter alone has three; a parse that found none would
    // let every check pass.
    EXPECT_GE(count, 3);
}

TEST(ManualExamples, ManualPagesRun)
{
    int count = 0;
    for (const QString &page :
        { QStringLiteral("lexoria-translit.1"), QStringLiteral("lexoria.1") }) {
        const QList<Example> examples = manExamples(page);
        count += int(examples.size());
        runExamples(examples);
    }
    EXPECT_GE(count, 4);
}

// The page on files names a character that a file's encoding lacks; for a
// Windows-1251 file (the encoding of new text) it must be one.
TEST(ManualExamples, CharacterNamedAsMissingIsMissingFromWindows1251)
{
    const QString page = fromHtml(readAll(QStringLiteral(LEXORIA_HELP_SOURCES "/files.html")));
    static const QRegularExpression example(QStringLiteral("например,\\s+вставленн[^«]*«([^»]+)»"));
    const auto m = example.match(page);
    ASSERT_TRUE(m.hasMatch());
    const QList<uint> ucs4 = m.captured(1).toUcs4();
    const lexoria::Text named(ucs4.begin(), ucs4.end());
    EXPECT_FALSE(lexoria::encodeWindows1251(named).has_value()) << qPrintable(m.captured(1));
}

} // namespace
