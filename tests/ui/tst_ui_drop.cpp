// Files dropped onto the main window: opened one after another in the order
// given, each with its own questions, wherever on the window they land; other
// drops are not taken as files.
#include "helper_session.h"

#include "app/texts.h"
#include "ui/lexoriaview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace lexoria;
using namespace lexoria::testing;

namespace {

using Answer = Prompter::Answer;

const QString SaveChanges = formatText(61699, { text(TXT_UNTITLED) });
const QString IsTransliterated = text(61447);

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What the desktop does on a drop: enter, move, drop. True when the window
// took the drop.
bool dropOnto(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QStringList shownTexts(const ScriptedPrompter &prompter)
{
    QStringList texts;
    for (const ScriptedPrompter::Shown &box : prompter.shown())
        texts.append(box.text);
    return texts;
}

} // namespace

class TestDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void twoFilesOpenOneAfterTheOther_data();
    void twoFilesOpenOneAfterTheOther();
    void dropsThatAreNotLocalFiles();

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDrop::initTestCase()
{
    isolateUserConfig();
}

void TestDrop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // No extension the program knows: each open asks what the file holds.
    QVERIFY(writeFile(file(QStringLiteral("one.dat")), "odin"));
    QVERIFY(writeFile(file(QStringLiteral("two.dat")), "\xE4\xE2\xE0")); // два
}

void TestDrop::twoFilesOpenOneAfterTheOther_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("recent"); // newest first

    const QList<Answer> dropEdits { Answer::No, Answer::Yes, Answer::No };
    const QStringList askedOnce { SaveChanges, IsTransliterated, IsTransliterated };
    QTest::newRow("onto the window")
        << "window" << dropEdits << askedOnce << QStringList { "two.dat", "one.dat" };
    QTest::newRow("onto the upper pane")
        << "upper" << dropEdits << askedOnce << QStringList { "two.dat", "one.dat" };
    QTest::newRow("onto the lower pane")
        << "lower" << dropEdits << askedOnce << QStringList { "two.dat", "one.dat" };
    // Cancelling the first file's question keeps the edits, so the second
    // file asks about them again.
    QTest::newRow("first cancelled, second asks again")
        << "window" << QList<Answer> { Answer::Cancel, Answer::No, Answer::No }
        << QStringList { SaveChanges, SaveChanges, IsTransliterated } << QStringList { "two.dat" };
}

void TestDrop::twoFilesOpenOneAfterTheOther()
{
    QFETCH(QString, target);
    QFETCH(QList<Answer>, answers);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, recent);

    Session s(file(QStringLiteral("store.conf")));
    QVERIFY(s.start());
    s.frame().acceptDroppedFiles();
    typeText(&s.upper(), QStringLiteral("правка"));
    QVERIFY(s.doc().IsTextModified());
    for (Answer a : answers)
        s.prompter.addAnswer(a);

    QWidget *onto = target == u"upper" ? s.upper().viewport()
        : target == u"lower"           ? s.lower().viewport()
                                       : static_cast<QWidget *>(&s.frame());
    QVERIFY(dropOnto(onto,
        { QUrl::fromLocalFile(file(QStringLiteral("one.dat"))),
            QUrl::fromLocalFile(file(QStringLiteral("two.dat"))) }));
    QTRY_COMPARE(s.prompter.answersLeft(), 0);
    QApplication::processEvents();

    QCOMPARE(shownTexts(s.prompter), shown);
    QCOMPARE(s.doc().path(), file(QStringLiteral("two.dat")));
    QVERIFY(!s.doc().IsTextModified());
    // Opened as Cyrillic and converted at once; the drop is not pasted.
    QCOMPARE(s.upper().toPlainText(), QStringLiteral("два"));
    QCOMPARE(s.lower().toPlainText(), QStringLiteral("dva"));
    QStringList expectedRecent;
    for (const QString &name : recent)
        expectedRecent.append(file(name));
    QCOMPARE(s.doc().recentFiles().entries(), expectedRecent);
}

void TestDrop::dropsThatAreNotLocalFiles()
{
    Session s(file(QStringLiteral("store.conf")));
    QVERIFY(s.start());
    s.frame().acceptDroppedFiles();

    QVERIFY(!dropOnto(&s.frame(), { QUrl(QStringLiteral("https://example.invalid/one.tlt")) }));
    QVERIFY(!dropOnto(&s.frame(), {}));
    QApplication::processEvents();
    QCOMPARE(shownTexts(s.prompter), QStringList());
    QCOMPARE(s.doc().path(), QString());
    QCOMPARE(s.upper().toPlainText(), QString());

    // A mix: only the local file opens.
    s.prompter.addAnswer(Answer::Yes);
    QVERIFY(dropOnto(&s.frame(),
        { QUrl(QStringLiteral("https://example.invalid/x.tlt")),
            QUrl::fromLocalFile(file(QStringLiteral("one.dat"))) }));
    QTRY_COMPARE(s.doc().path(), file(QStringLiteral("one.dat")));
    QCOMPARE(shownTexts(s.prompter), QStringList { IsTransliterated });
    QCOMPARE(s.lower().toPlainText(), QStringLiteral("odin"));
}

QTEST_MAIN(TestDrop)
#include "tst_ui_drop.moc"
