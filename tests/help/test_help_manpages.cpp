// The manual pages, installed by `cmake --install` into a temporary prefix and
// formatted by man: they format without a warning, and they say what the
// programs' --help says, word for word, so that the two cannot drift apart.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

std::unique_ptr<QTemporaryDir> privateHome;

Outcome run(const QString &program, const QStringList &args,
    const QList<std::pair<QString, QString>> &env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : env)
        e.insert(name, value);
    p.setProcessEnvironment(e);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        r.err = program + QStringLiteral(" did not finish: ") + p.errorString();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString simplified(QString s)
{
    // A formatter may set a minus or a hyphen for "-"; both read as "-".
    s.replace(QChar(0x2212), QLatin1Char('-'));
    s.replace(QChar(0x2010), QLatin1Char('-'));
    return s.simplified();
}

// One option of a --help text: the words of its left column ("-o,",
// "--output", "FILE") and its description, joined over its lines.
struct Option
{
    QStringList words;
    QString description;
};

struct HelpText
{
    QStringList usage; // each form after "Usage:", the program name included
    QList<Option> options;
    QStringList paragraphs; // the other text, paragraph by paragraph
};

// The layout both programs use: "Usage:" lines, paragraphs, and option lines
// indented by two blanks, the description after a gap of two blanks or more
// or on the following, deeper indented lines.
HelpText parseHelp(const QString &text)
{
    static const QRegularExpression usageLine(QStringLiteral("^(?:Usage:)?\\s+(\\S.*)$"));
    static const QRegularExpression optionLine(
        QStringLiteral("^  ([-/]\\S*(?: \\S+)*?)(?:\\s{2,}(\\S.*))?$"));
    static const QRegularExpression continuation(QStringLiteral("^\\s{8,}(\\S.*)$"));
    HelpText help;
    QString paragraph;
    bool inUsage = false;
    const auto endParagraph = [&] {
        if (!paragraph.isEmpty())
            help.paragraphs << simplified(paragraph);
        paragraph.clear();
    };
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Usage:"))) {
            inUsage = true;
            help.usage << simplified(line.mid(6));
            continue;
        }
        if (inUsage && !line.trimmed().isEmpty() && line.startsWith(QLatin1Char(' '))) {
            help.usage << simplified(usageLine.match(line).captured(1));
            continue;
        }
        inUsage = false;
        if (line.trimmed().isEmpty()) {
            endParagraph();
            continue;
        }
        if (const auto m = optionLine.match(line); m.hasMatch()) {
            endParagraph();
            help.options.append(
                { m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts), m.captured(2) });
            continue;
        }
        if (const auto m = continuation.match(line); m.hasMatch() && !help.options.isEmpty()) {
            QString &d = help.options.last().description;
            d = simplified(d + QLatin1Char(' ') + m.captured(1));
            continue;
        }
        paragraph += QLatin1Char(' ') + line;
    }
    endParagraph();
    return help;
}

// The dashed option names a text uses ("--table", "-o").
QSet<QString> dashedNames(const QString &text)
{
    static const QRegularExpression name(
        QStringLiteral("(?:^|[\\s,(\\[])(--?[A-Za-z][A-Za-z0-9-]*)"));
    QSet<QString> names;
    for (auto it = name.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

// The text of one section of a formatted page, up to the next heading.
QString section(const QString &page, const QString &heading)
{
    static const QRegularExpression nextHeading(QStringLiteral("\\n[A-Z][A-Z ]+\\n"));
    const qsizetype start = page.indexOf(QLatin1Char('\n') + heading + QLatin1Char('\n'));
    if (start < 0)
        return {};
    const qsizetype body = start + heading.size() + 2;
    const auto next = nextHeading.match(page, body);
    return page.mid(body, next.hasMatch() ? next.capturedStart() - body : -1);
}

struct Program
{
    const char *name;
    const char *page;
};

std::ostream &operator<<(std::ostream &os, const Program &p)
{
    return os << p.name;
}

class ManPage : public ::testing::TestWithParam<Program>
{
public:
    static void SetUpTestSuite()
    {
        prefix = std::make_unique<QTemporaryDir>();
        privateHome = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(prefix->isValid());
        const Outcome install = run(QStringLiteral(LEXORIA_CMAKE_COMMAND),
            { "--install", LEXORIA_BINARY_DIR, "--prefix", prefix->path(), "--component", "man" });
        ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out + install.err);
    }
    static void TearDownTestSuite() { prefix.reset(); }

protected:
    QString installedPage() const
    {
        return prefix->filePath(QStringLiteral("share/man/man1/") + GetParam().page);
    }
    // The page as man shows it, on lines long enough that nothing is broken.
    Outcome formatted() const
    {
        return run(QStringLiteral("man"), { "--warnings", "-l", installedPage() },
            { { "MANWIDTH", "2000" }, { "LANG", "C.UTF-8" }, { "LC_ALL", "C.UTF-8" },
                { "MANPAGER", "cat" }, { "PAGER", "cat" }, { "MAN_KEEP_FORMATTING", "" } });
    }
    HelpText help() const
    {
        const QString home = privateHome->path();
        const Outcome r
            = run(QStringLiteral(LEXORIA_BINARY_DIR "/") + GetParam().name, { "--help" },
                { { "QT_QPA_PLATFORM", "offscreen" }, { "HOME", home },
                    { "XDG_CONFIG_HOME", home + "/config" }, { "XDG_DATA_HOME", home + "/data" },
                    { "XDG_RUNTIME_DIR", home } });
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        return parseHelp(r.out);
    }

    static std::unique_ptr<QTemporaryDir> prefix;
};

std::unique_ptr<QTemporaryDir> ManPage::prefix;

TEST_P(ManPage, IsInstalledAndFormatsWithoutWarnings)
{
    ASSERT_TRUE(QFileInfo(installedPage()).isFile()) << qPrintable(installedPage());
    const Outcome r = formatted();
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    for (const char *heading : { "NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SEE ALSO" })
        EXPECT_FALSE(section(r.out, heading).trimmed().isEmpty()) << heading;
    EXPECT_TRUE(section(r.out, "NAME").contains(GetParam().name));
}

TEST_P(ManPage, ShowsEveryOptionOfTheHelpText)
{
    const HelpText h = help();
    // Both programs have more than a handful of options: a parse that found
    // none would let every check below pass.
    ASSERT_GE(h.options.size(), 8);
    const QString options = simplified(section(formatted().out, "OPTIONS"));
    ASSERT_FALSE(options.isEmpty());
    for (const Option &o : h.options) {
        for (QString word : o.words) {
            word.remove(QRegularExpression(QStringLiteral(",$")));
            EXPECT_TRUE(options.contains(word)) << qPrintable(word);
        }
        EXPECT_FALSE(o.description.isEmpty()) << qPrintable(o.words.join(' '));
        EXPECT_TRUE(options.contains(o.description)) << qPrintable(o.description);
    }
}

TEST_P(ManPage, SaysWhatTheHelpTextSays)
{
    const HelpText h = help();
    ASSERT_FALSE(h.usage.isEmpty());
    ASSERT_FALSE(h.paragraphs.isEmpty());
    const QString page = formatted().out;
    const QString synopsis = simplified(section(page, "SYNOPSIS"));
    for (const QString &form : h.usage)
        EXPECT_TRUE(synopsis.contains(form)) << qPrintable(form);
    const QString all = simplified(page);
    for (const QString &p : h.paragraphs)
        EXPECT_TRUE(all.contains(p)) << qPrintable(p);
}

TEST_P(ManPage, NamesNoOptionTheProgramLacks)
{
    const HelpText h = help();
    QStringList words;
    for (const Option &o : h.options)
        words << o.words;
    const QSet<QString> known = dashedNames(words.join(' ') + ' ' + h.paragraphs.join(' '));
    ASSERT_FALSE(known.isEmpty());
    const QSet<QString> shown = dashedNames(section(formatted().out, "OPTIONS"));
    ASSERT_FALSE(shown.isEmpty());
    for (const QString &name : shown)
        EXPECT_TRUE(known.contains(name)) << qPrintable(name);
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage,
    ::testing::Values(
        Program { "lexoria-translit", "lexoria-translit.1" }, Program { "lexoria", "lexoria.1" }),
    [](const auto &info) {
        return QString::fromLatin1(info.param.name).remove(QLatin1Char('-')).toStdString();
    });

} // namespace
