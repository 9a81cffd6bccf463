// The about box: the version line by its rules, the version the build gives,
// and the box as a person opens it, twice.
#include "helper_session.h"

#include "lexoria/version.h"
#include "ui/aboutdlg.h"
#include "ui/actioncollection.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVersionNumber>

#include <functional>

using namespace lexoria;
using namespace lexoria::testing;

Q_DECLARE_METATYPE(std::optional<lexoria::VersionNumber>)

namespace {

// Runs `command`, which is to open the about box; `drive` looks at it and
// ends it. A box left open is closed so that the test goes on.
bool whileOpen(const std::function<void()> &command, const std::function<void(CAboutDlg &)> &drive)
{
    bool opened = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        poll.stop();
        opened = true;
        if (QTest::qWaitForWindowExposed(dlg))
            drive(*dlg);
        else
            QTest::qFail("the box was never shown", __FILE__, __LINE__);
        if (dlg->isVisible())
            dlg->reject();
    });
    poll.start();
    command();
    return opened;
}

QStringList labelTexts(const CAboutDlg &d)
{
    QStringList out;
    for (const QLabel *l : d.findChildren<QLabel *>())
        out << l->text();
    return out;
}

} // namespace

class TestAboutDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateUserConfig(); }
    void versionText_data();
    void versionText();
    void parseVersion_data();
    void parseVersion();
    void buildVersion();
    void boxOpenedTwice();
};

void TestAboutDlg::versionText_data()
{
    QTest::addColumn<std::optional<VersionNumber>>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.0.0.0") << std::optional(VersionNumber { 2, 0, 0, 0 })
                             << QStringLiteral("Lexoria. Версия 2.0");
    QTest::newRow("2.0.0.5") << std::optional(VersionNumber { 2, 0, 0, 5 })
                             << QStringLiteral("Lexoria. Версия 2.0.0.5");
    QTest::newRow("2.1.3.0: no third part without a fourth")
        << std::optional(VersionNumber { 2, 1, 3, 0 }) << QStringLiteral("Lexoria. Версия 2.1");
    QTest::newRow("65535.65535.65535.65535")
        << std::optional(VersionNumber { 65535, 65535, 65535, 65535 })
        << QStringLiteral("Lexoria. Версия 65535.65535.65535.65535");
    QTest::newRow("no version") << std::optional<VersionNumber>() << QStringLiteral("Lexoria. ");
}

void TestAboutDlg::versionText()
{
    QFETCH(std::optional<VersionNumber>, version);
    QFETCH(QString, expected);
    QCOMPARE(aboutVersionText(version), expected);
}

void TestAboutDlg::parseVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("parts");
    QTest::newRow("four parts") << "2.0.0.5" << true << QList<int> { 2, 0, 0, 5 };
    QTest::newRow("two parts") << "2.1" << true << QList<int> { 2, 1, 0, 0 };
    QTest::newRow("one part") << "7" << true << QList<int> { 7, 0, 0, 0 };
    QTest::newRow("largest parts")
        << "65535.0.0.65535" << true << QList<int> { 65535, 0, 0, 65535 };
    QTest::newRow("empty") << "" << false << QList<int> {};
    QTest::newRow("five parts") << "2.0.0.0.1" << false << QList<int> {};
    QTest::newRow("part too large") << "2.65536" << false << QList<int> {};
    QTest::newRow("empty part") << "2..0" << false << QList<int> {};
    QTest::newRow("trailing dot") << "2.0." << false << QList<int> {};
    QTest::newRow("suffix") << "2.0-beta" << false << QList<int> {};
    QTest::newRow("sign") << "-2.0" << false << QList<int> {};
    QTest::newRow("blank") << " 2.0" << false << QList<int> {};
}

void TestAboutDlg::parseVersion()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QList<int>, parts);
    const std::string bytes = text.toStdString();
    const std::optional<VersionNumber> v = parseVersionNumber(bytes);
    QCOMPARE(v.has_value(), valid);
    if (valid)
        QCOMPARE(
            (QList<int> { int(v->major), int(v->minor), int(v->build), int(v->revision) }), parts);
}

void TestAboutDlg::buildVersion()
{
    // The version the build writes, read by another parser.
    const QVersionNumber built = QVersionNumber::fromString(QLatin1String(LEXORIA_VERSION));
    QCOMPARE(built.segmentCount(), 4);
    const std::optional<VersionNumber> v = programVersion();
    QVERIFY(v);
    QCOMPARE((QList<int> { int(v->major), int(v->minor), int(v->build), int(v->revision) }),
        (QList<int> {
            built.segmentAt(0), built.segmentAt(1), built.segmentAt(2), built.segmentAt(3) }));
}

void TestAboutDlg::boxOpenedTwice()
{
    QTemporaryDir dir;
    Session s(dir.filePath(QStringLiteral("settings.conf")));
    QVERIFY(s.start());
    const QString expected = aboutVersionText(programVersion());
    QVERIFY(expected.startsWith(QStringLiteral("Lexoria. Версия ")));
    for (int round = 1; round <= 2; ++round) {
        QAction *item = s.frame().actions().action(CMD_ABOUT);
        s.frame().actions().updateActions();
        QVERIFY(item->isEnabled());
        const bool opened = whileOpen([&] { item->trigger(); },
            [&](CAboutDlg &d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("О программе Lexoria"));
                QCOMPARE(d.versionLabel()->text(), expected);
                QCOMPARE(d.parentWidget(), &s.frame());
                const QStringList texts = labelTexts(d);
                QVERIFY2(texts.join(QLatin1Char('|')).contains(QStringLiteral(".example")),
                    qPrintable(texts.join(QLatin1Char('|'))));
                const auto *icon = d.findChild<QLabel *>(QStringLiteral("icon"));
                QVERIFY(icon);
                QVERIFY(!icon->pixmap().isNull());
                QCOMPARE(d.okButton()->text(), QStringLiteral("OK"));
                QVERIFY(d.okButton()->isDefault());
                QTest::mouseClick(d.okButton(), Qt::LeftButton);
                QVERIFY(!d.isVisible());
            });
        QVERIFY2(opened, qPrintable(QStringLiteral("round %1").arg(round)));
    }
    s.finish();
}

QTEST_MAIN(TestAboutDlg)
#include "tst_ui_aboutdlg.moc"
