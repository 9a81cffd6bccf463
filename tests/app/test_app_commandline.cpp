#include "app/commandline.h"
#include "lexoria/version.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <string>

namespace lexoria {
namespace {

using Action = CommandLineInfo::Action;

struct Row
{
    const char *name;
    QList<QByteArray> args;
    Action action;
    QByteArray file = {};
    QList<QByteArray> printTo = {}; // printer, driver, port
    QList<QByteArray> moreFiles = {};
    bool embedding = false;
};

std::ostream &operator<<(std::ostream &os, const Row &row)
{
    return os << row.name;
}

class CommandLineTable : public testing::TestWithParam<Row>
{
};

TEST_P(CommandLineTable, ParsesAsExpected)
{
    const Row &row = GetParam();
    const CommandLineInfo info = parseCommandLine(row.args);
    EXPECT_EQ(int(info.action), int(row.action)) << info.errorMessage.toStdString();
    EXPECT_EQ(info.fileName, row.file);
    EXPECT_EQ(info.moreFiles, row.moreFiles);
    if (!row.printTo.isEmpty()) {
        EXPECT_EQ(info.printerName, row.printTo.value(0));
        EXPECT_EQ(info.driverName, row.printTo.value(1));
        EXPECT_EQ(info.portName, row.printTo.value(2));
    } else {
        EXPECT_TRUE(
            info.printerName.isEmpty() && info.driverName.isEmpty() && info.portName.isEmpty());
    }
    EXPECT_EQ(info.embedding, row.embedding);
    if (info.action == Action::UsageError) {
        EXPECT_FALSE(info.errorMessage.isEmpty());
    }
}

// clang-format off
const Row rows[] = {
    {"Empty", {}, Action::ShellNew},
    {"RelativeFile", {"a.tlt"}, Action::FileOpen, "a.tlt"},
    {"AbsolutePathIsNotASwitch", {"/home/u/a.tlt"}, Action::FileOpen, "/home/u/a.tlt"},
    {"RootAloneIsAFile", {"/"}, Action::FileOpen, "/"},
    {"SlashHelpIsAFile", {"/help"}, Action::FileOpen, "/help"},
    {"DashAloneIsAFile", {"-"}, Action::FileOpen, "-"},
    {"SeveralFilesInTurn", {"a.tlt", "/tmp/b.txt"}, Action::FileOpen, "a.tlt", {}, {"/tmp/b.txt"}},
    {"DoubleDashThenDashName", {"--", "-file.tlt"}, Action::FileOpen, "-file.tlt"},
    {"DoubleDashThenSlashP", {"--", "/p"}, Action::FileOpen, "/p"},
    {"DoubleDashThenDoubleDash", {"--", "--"}, Action::FileOpen, "--"},
    {"DoubleDashThenQtOptions", {"--", "-platform", "nosuch"}, Action::FileOpen, "-platform", {},
     {"nosuch"}},
    {"PrintSlash", {"/p", "a.tlt"}, Action::FilePrint, "a.tlt"},
    {"PrintAfterFile", {"a.tlt", "/p"}, Action::FilePrint, "a.tlt"},
    {"PrintDash", {"-p", "a.tlt"}, Action::FilePrint, "a.tlt"},
    {"PrintDoubleDash", {"--p", "/home/u/a.tlt"}, Action::FilePrint, "/home/u/a.tlt"},
    {"PrintWithoutFile", {"/p"}, Action::UsageError},
    {"PrintTwoFiles", {"/p", "a.tlt", "b.tlt"}, Action::UsageError},
    {"PrintToFourWords", {"/pt", "a.tlt", "Laser", "drv", "lpt1"}, Action::FilePrintTo, "a.tlt",
     {"Laser", "drv", "lpt1"}},
    {"PrintToEmptyDriver", {"-pt", "a.tlt", "Laser", "", "lpt1"}, Action::FilePrintTo, "a.tlt",
     {"Laser", "", "lpt1"}},
    {"PrintToThreeWords", {"/pt", "a.tlt", "Laser", "drv"}, Action::UsageError},
    {"PrintToFiveWords", {"/pt", "a.tlt", "Laser", "drv", "lpt1", "x"}, Action::UsageError},
    {"PrintToNoWords", {"/pt"}, Action::UsageError},
    // p and pt keep their case: "/P" is no switch word, hence a path on this system.
    {"UpperSlashPIsAFile", {"/P", "a.tlt"}, Action::FileOpen, "/P", {}, {"a.tlt"}},
    {"UpperSlashPTIsAFile", {"/PT"}, Action::FileOpen, "/PT"},
    {"UpperDashPIsUnknown", {"-P", "a.tlt"}, Action::UsageError},
    {"UpperDdeIsAFile", {"/DDE"}, Action::FileOpen, "/DDE"},
    {"DdeIsNoFile", {"/dde"}, Action::ShellNew},
    {"UnregisterSlash", {"/Unregister"}, Action::AppUnregister},
    {"UnregisterUpper", {"/UNREGISTER"}, Action::AppUnregister},
    {"UnregserverLower", {"/unregserver"}, Action::AppUnregister},
    {"UnregisterDoubleDash", {"--unregister"}, Action::AppUnregister},
    {"UnregisterEmbedding", {"/Unregister", "/Embedding"}, Action::AppUnregister, {}, {}, {},
     true},
    {"UnregisterWithFile", {"/Unregister", "a.tlt"}, Action::UsageError},
    {"EmbeddingAnyCase", {"-EMBEDDING", "a.tlt"}, Action::FileOpen, "a.tlt", {}, {}, true},
    {"AutomationIgnored", {"/automation"}, Action::ShellNew},
    {"UnknownDoubleDash", {"--frobnicate"}, Action::UsageError},
    {"UnknownSingleDash", {"-x"}, Action::UsageError},
    {"QtOptionNotTaken", {"-platform", "offscreen"}, Action::UsageError},
    {"EmptyFileName", {""}, Action::UsageError},
    {"HelpLong", {"--help"}, Action::Help},
    {"HelpShort", {"-h"}, Action::Help},
    {"HelpWinsOverLaterWords", {"a.tlt", "--help", "--frobnicate"}, Action::Help},
    {"Version", {"--version"}, Action::Version},
    {"HelpAfterDoubleDashIsAFile", {"--", "--help"}, Action::FileOpen, "--help"},
    {"NonUtf8BytesKept", {"/tmp/\xcf\xf0\xe8\xe2\xe5\xf2.tlt"}, Action::FileOpen,
     "/tmp/\xcf\xf0\xe8\xe2\xe5\xf2.tlt"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTable, testing::ValuesIn(rows),
    [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// A usage error is one line whatever the word it quotes holds: a line end,
// a control character or bytes that are not UTF-8 are shown as \xHH; any
// other character as it is, a U+FEFF too.
TEST(CommandLineUsageError, QuotedWordStaysOnOneLine)
{
    for (const auto &[word, shown] :
        { std::pair { "-a\nb", "-a\\x0ab" }, { "--\rx", "--\\x0dx" }, { "-\xff", "-\\xff" },
            { "/Unregister", "a\\x0ab" }, { "-\xEF\xBB\xBFx", "-\xEF\xBB\xBFx" } }) {
        const QList<QByteArray> args = std::string_view(word) == "/Unregister"
            ? QList<QByteArray> { word, "a\nb" }
            : QList<QByteArray> { word };
        const CommandLineInfo info = parseCommandLine(args);
        ASSERT_EQ(int(info.action), int(CommandLineInfo::Action::UsageError)) << word;
        EXPECT_FALSE(info.errorMessage.contains(QLatin1Char('\n'))) << word;
        EXPECT_FALSE(info.errorMessage.contains(QLatin1Char('\r'))) << word;
        EXPECT_TRUE(info.errorMessage.contains(QString::fromUtf8(shown)))
            << info.errorMessage.toStdString();
    }
}

TEST(CommandLineFileName, RepresentableOnlyWhenBytesComeBack)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool representable;
        QString decoded;
    };
    const Case cases[] = {
        { "ascii", "/home/u/a.tlt", true, QStringLiteral("/home/u/a.tlt") },
        { "utf8 cyrillic", "/tmp/\xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82.tlt", true,
            QStringLiteral("/tmp/текст.tlt") },
        { "windows-1251 bytes", "/tmp/\xf2\xe5\xea\xf1\xf2.tlt", false, {} },
        { "lone continuation byte", "a\x80.tlt", false, {} },
        { "overlong slash", "\xc0\xaf", false, {} },
    };
    for (const Case &c : cases) {
        bool representable = !c.representable;
        const QString name = fileNameFromArg(c.bytes, &representable);
        EXPECT_EQ(representable, c.representable) << c.name;
        if (c.representable) {
            EXPECT_EQ(name, c.decoded) << c.name;
        }
    }
}

TEST(CommandLineFileName, RawArgumentsSkipProgramName)
{
    char program[] = "lexoria";
    char first[] = "-platform";
    char second[] = "/tmp/\xff.tlt";
    char *argv[] = { program, first, second, nullptr };
    EXPECT_EQ(rawArguments(3, argv), (QList<QByteArray> { "-platform", "/tmp/\xff.tlt" }));
}

TEST(CommandLineQtArguments, QtSeesOnlyTheProgramName)
{
    QtArguments qtArgs("/usr/bin/lexoria");
    ASSERT_EQ(qtArgs.argc(), 1);
    EXPECT_STREQ(qtArgs.argv()[0], "/usr/bin/lexoria");
    EXPECT_EQ(qtArgs.argv()[1], nullptr);

    // The words Qt would take for itself, and abort on, leave the application
    // alone when only the vector above reaches it.
    QCoreApplication app(qtArgs.argc(), qtArgs.argv());
    EXPECT_EQ(QCoreApplication::arguments(), QStringList { "/usr/bin/lexoria" });
}

TEST(CommandLineTexts, UsageNamesEveryForm)
{
    const QString usage = usageText(QStringLiteral("lexoria"));
    for (const char *form : { "/p FILE", "/pt FILE PRINTER DRIVER PORT", "/Unregister",
             "--unregister", "/Embedding", "--help", "--version" }) {
        EXPECT_TRUE(usage.contains(QLatin1String(form))) << form;
    }
    EXPECT_TRUE(versionText().startsWith(QStringLiteral("Lexoria " LEXORIA_VERSION)));
}

} // namespace
} // namespace lexoria
