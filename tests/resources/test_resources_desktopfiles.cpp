// The desktop files that `cmake --install` ships, checked by the tools the
// desktops themselves use to read them.
#include "lexoria/version.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

const QString source = QStringLiteral(LEXORIA_SOURCE_DIR "/resources");
// The metadata as configured with the product version, as installed.
const QString metainfo
    = QStringLiteral(LEXORIA_BINARY_DIR "/resources/io.github.quorvane.Lexoria.metainfo.xml");

struct ToolRun
{
    int exitCode = -1;
    QByteArray output;
};

ToolRun run(const QString &program, const QStringList &args)
{
    ToolRun result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

void requireTool(const char *name)
{
    if (QStandardPaths::findExecutable(QLatin1String(name)).isEmpty())
        GTEST_FAIL() << name << " is missing: run scripts/install-deps.sh";
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ResourcesDesktopFiles, ValidatorsAcceptThem)
{
    struct Row
    {
        const char *tool;
        QStringList args;
    };
    const Row rows[] = {
        { "desktop-file-validate", { source + QStringLiteral("/linux/lexoria.desktop") } },
        { "appstreamcli", { QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo } },
    };
    for (const Row &row : rows) {
        requireTool(row.tool);
        const ToolRun result = run(QLatin1String(row.tool), row.args);
        EXPECT_EQ(result.exitCode, 0) << row.tool << ":\n" << result.output.data();
    }
}

TEST(ResourcesDesktopFiles, MimePackageCompilesToTheTltType)
{
    requireTool("update-mime-database");
    QTemporaryDir dir;
    const QString mime = dir.filePath(QStringLiteral("mime"));
    QDir().mkpath(mime + QStringLiteral("/packages"));
    ASSERT_TRUE(QFile::copy(source + QStringLiteral("/linux/lexoria.xml"),
        mime + QStringLiteral("/packages/lexoria.xml")));
    const ToolRun result = run(QStringLiteral("update-mime-database"), { mime });
    ASSERT_EQ(result.exitCode, 0) << result.output.data();

    // Only *.tlt, in any letter case (no "cs" flag): notes.TLT, as a DOS
    // program wrote it, is a Lexoria document too.
    const QByteArray globs = readAll(mime + QStringLiteral("/globs2"));
    EXPECT_TRUE(globs.contains(":application/x-lexoria-document:*.tlt\n")) << globs.data();
    for (const QByteArray &line : globs.split('\n')) {
        if (line.contains("application/x-lexoria-document")) {
            EXPECT_TRUE(line.contains(":*.tlt")) << line.data();
        }
    }
    EXPECT_EQ(readAll(mime + QStringLiteral("/generic-icons")),
        QByteArray("application/x-lexoria-document:lexoria-document\n"));
    const QByteArray type = readAll(mime + QStringLiteral("/application/x-lexoria-document.xml"));
    EXPECT_TRUE(type.contains("<comment>Lexoria Document</comment>")) << type.data();
}

TEST(ResourcesDesktopFiles, EntryAndMetadataAgree)
{
    const QByteArray entry = readAll(source + QStringLiteral("/linux/lexoria.desktop"));
    for (const char *line : { "\nName=Lexoria\n", "\nExec=lexoria %F\n", "\nIcon=lexoria\n",
             "\nMimeType=application/x-lexoria-document;\n",
             "\nCategories=Utility;TextTools;Qt;\n" }) {
        EXPECT_TRUE(entry.contains(line)) << line;
    }
    const QByteArray meta = readAll(metainfo);
    EXPECT_TRUE(meta.contains("<launchable type=\"desktop-id\">lexoria.desktop</launchable>"));
    EXPECT_TRUE(meta.contains("<mediatype>application/x-lexoria-document</mediatype>"));
}

TEST(ResourcesDesktopFiles, MetadataReleaseIsTheProductVersion)
{
    QFile file(metainfo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << metainfo.toStdString();
    QXmlStreamReader xml(&file);
    QStringList versions;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("release"))
            versions << xml.attributes().value(QLatin1String("version")).toString();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_FALSE(versions.isEmpty());
    // The newest release comes first.
    EXPECT_EQ(versions.first().toStdString(), std::string(lexoria::ProductVersion));
}

TEST(ResourcesDesktopFiles, IconsHaveTheirSizes)
{
    for (const char *svg : { "lexoria.svg", "lexoria-document.svg" }) {
        QFile file(source + QStringLiteral("/icons/") + QLatin1String(svg));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << svg;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << svg << ": " << xml.errorString().toStdString();
    }
    for (int size : { 16, 32, 48, 64, 128 }) {
        for (const char *icon : { "apps/lexoria.png", "mimetypes/lexoria-document.png" }) {
            const QString path
                = source + QStringLiteral("/icons/hicolor/%1x%1/").arg(size) + QLatin1String(icon);
            const QImage image(path);
            EXPECT_EQ(image.size(), QSize(size, size)) << path.toStdString();
            EXPECT_TRUE(image.hasAlphaChannel()) << path.toStdString();
        }
    }
}

TEST(ResourcesDesktopFiles, InstallPlacesEveryFile)
{
    QTemporaryDir prefix;
    const ToolRun result = run(QStringLiteral(LEXORIA_CMAKE_COMMAND),
        { QStringLiteral("--install"), QStringLiteral(LEXORIA_BINARY_DIR),
            QStringLiteral("--component"), QStringLiteral("desktop"), QStringLiteral("--prefix"),
            prefix.path() });
    ASSERT_EQ(result.exitCode, 0) << result.output.data();
    QStringList expected {
        QStringLiteral("share/applications/lexoria.desktop"),
        QStringLiteral("share/mime/packages/lexoria.xml"),
        QStringLiteral("share/metainfo/io.github.quorvane.Lexoria.metainfo.xml"),
        QStringLiteral("share/icons/hicolor/scalable/apps/lexoria.svg"),
        QStringLiteral("share/icons/hicolor/scalable/mimetypes/lexoria-document.svg"),
    };
    for (int size : { 16, 32, 48, 64, 128 }) {
        expected
            << QStringLiteral("share/icons/hicolor/%1x%1/apps/lexoria.png").arg(size)
            << QStringLiteral("share/icons/hicolor/%1x%1/mimetypes/lexoria-document.png").arg(size);
    }
    for (const QString &file : expected)
        EXPECT_TRUE(QFileInfo(prefix.filePath(file)).isFile()) << file.toStdString();
}

} // namespace
