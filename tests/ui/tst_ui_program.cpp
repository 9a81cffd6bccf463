// Whole runs of the program in this process, through runProgram: the
// command-line forms, a file that does not open, printing, unregistering
// after a normal start, what the exit stores, the file dialogs' folder.
#include "helper_program.h"

#include <QTemporaryDir>

using namespace lexoria;
using namespace lexoria::testing;

// QObject has to stand first among the bases, as moc requires. ProgramRuns brings run(), the test
// folder and the readers of stored settings.
class TestProgram : public QObject, public ProgramRuns
{
    Q_OBJECT

private slots:
    // QTest finds its slots through this class's meta-object, so the three are declared here and
    // only pass the call on to the helper.
    void initTestCase() { startAll(); }
    void init() { startOne(); }
    void cleanup() { endOne(); }

    void commandLineForms_data();
    void commandLineForms();
    void nameThatCannotBeRepresented();
    void fileThatDoesNotOpenEndsTheRun_data();
    void fileThatDoesNotOpenEndsTheRun();
    void printingEndsAfterOpening_data();
    void printingEndsAfterOpening();
    void unregisterAfterNormalStart_data();
    void unregisterAfterNormalStart();
    void exitStoresEverythingInOneReplacement();
    void crashedRunsMailFoldersGoOnceTheWindowIsShown();
    void dismissedKindQuestionCancelsTheOpen_data();
    void dismissedKindQuestionCancelsTheOpen();
    void fileDialogsStartInTheFolderGiven();
};

void TestProgram::commandLineForms_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    // An empty path stands for a text without a file. The others are completed by file() in the
    // test itself.
    QTest::addColumn<QString>("expectedPath"); // relative to the test folder
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");

    // A transliterated file fills the lower pane only; a Cyrillic one is
    // converted at once, immediate conversion being on at a first start.
    QTest::newRow("no file: a new text") << QList<QByteArray> {} << ""
                                         << ""
                                         << "";
    // Both panes are filled: the file's "привет" above and its conversion "privet" below. The .tlt
    // rows leave the upper pane empty.
    QTest::newRow("relative name") << QList<QByteArray> { "b.txt" } << "b.txt"
                                   << "привет"
                                   << "privet";
    // Without the "--" a name such as -x.tlt would look like an option.
    QTest::newRow("name beginning with '-' after '--'")
        << QList<QByteArray> { "--", "-x.tlt" } << "-x.tlt"
        << ""
        << "minus";
    QTest::newRow("two names: the last is the document")
        << QList<QByteArray> { "b.txt", "a.tlt" } << "a.tlt"
        << ""
        << "privet";
    QTest::newRow("a quote inside the name") << QList<QByteArray> { "my\".txt" } << "my\".txt"
                                             << "привет"
                                             << "privet";
    // The switches stand before and after the name, in different case and with either sign, and
    // the name between them must still be taken as the document.
    QTest::newRow("/Embedding and /Automation change nothing")
        << QList<QByteArray> { "/Embedding", "a.tlt", "-automation" } << "a.tlt"
        << ""
        << "privet";
}

void TestProgram::commandLineForms()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QString, expectedPath);
    QFETCH(QString, upper);
    QFETCH(QString, lower);

    QString upperText, lowerText;
    // The texts are copied while the window is up, since the panes belong to the run and cannot be
    // asked once it is over.
    const Outcome outcome = run(args, {}, [&](CMainFrame &frame, CLexoriaDoc &) {
        upperText = frame.upperPane()->toPlainText();
        lowerText = frame.lowerPane()->toPlainText();
        return true;
    });
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(outcome.windowShown);
    QCOMPARE(outcome.shown, QStringList());
    // An empty expectation stays an empty string; file("") would name the test folder instead.
    QCOMPARE(outcome.path, expectedPath.isEmpty() ? QString() : file(expectedPath));
    QCOMPARE(upperText, upper);
    QCOMPARE(lowerText, lower);
}

// Ends with a trace of escapedFileName(). The bytes D0 B1 are valid UTF-8 and stay as "б"; FF can
// never occur in UTF-8 and becomes \xff. The backslash becomes \x5c, so that a real one cannot be
// mistaken for an escape, and the line feed becomes \x0a. C0 80 is an overlong form of the zero
// byte, which UTF-8 forbids, so both bytes are shown.
void TestProgram::nameThatCannotBeRepresented()
{
    // A name of bytes that are not UTF-8, on disk: reported as a name that
    // cannot be represented, with its bytes shown, not as a missing file.
    const QByteArray raw = QFile::encodeName(m_dir->path()) + "/bad-\xFF\xFE.tlt";
    // Created with the system call, because a QString cannot carry the bytes FF FE and QFile would
    // make a file of another name.
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);

    const Outcome outcome = run({ raw }, { Prompter::Answer::Ok });
    ::unlink(raw.constData()); // QTemporaryDir cannot remove what it cannot name
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(!outcome.windowShown);
    QCOMPARE(outcome.shown.size(), 1);
    // The bytes appear as lower-case hex in the message, while the valid rest of the name stays
    // readable.
    QVERIFY2(outcome.shown[0].contains(QStringLiteral("bad-\\xff\\xfe.tlt")),
        qPrintable(outcome.shown[0]));
    QVERIFY2(outcome.shown[0].contains(QStringLiteral("не может быть представлено")),
        qPrintable(outcome.shown[0]));

    // And the escaping itself: valid UTF-8 stays, the rest is shown by byte.
    QCOMPARE(escapedFileName("a\xD0\xB1\xFF\\\n\xC0\x80"),
        QStringLiteral("aб\\xff\\x5c\\x0a\\xc0\\x80"));
}

void TestProgram::fileThatDoesNotOpenEndsTheRun_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<unsigned>("messageId");

    QTest::newRow("missing file") << QByteArray("missing.tlt") << 61858u;
    // The folder has the ending of a document, so only the attempt to open it can tell that it is
    // no file.
    QTest::newRow("a folder") << QByteArray("folder.tlt") << 61861u;
}

void TestProgram::fileThatDoesNotOpenEndsTheRun()
{
    QFETCH(QByteArray, name);
    QFETCH(unsigned, messageId);
    // Made for both rows, though only the second names it.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.tlt")));
    // Checked before the run, so the modes read afterwards cannot be left from an earlier one.
    QVERIFY(!QFile::exists(settingsFile()));
    seedPlacement();

    const Outcome outcome = run({ name }, { Prompter::Answer::Ok });
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(!outcome.windowShown);
    // Comparing the whole list also shows that the one message was the only one, with the file's
    // full path in it.
    QCOMPARE(
        outcome.shown, QStringList { formatText(messageId, { file(QString::fromLatin1(name)) }) });
    // Ended as a normal run ends, the modes stored; the window, never shown,
    // left the placement of the last run that showed one.
    QCOMPARE(stored(Settings::TerminalMode), 1);
    QCOMPARE(stored(Settings::DirectionCyrLat), 1);
    QCOMPARE(stored(Settings::DirectionLatCyr), 0);
    QCOMPARE(stored(Settings::CurrentTable), 1);
    // Compares with what seedPlacement() put there before the run.
    verifyPlacementKept();
}

void TestProgram::printingEndsAfterOpening_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<bool>("printers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("pdf"); // where the pages went; empty: nowhere
    QTest::addColumn<QString>("printed");

    const QStringList none;
    // The pane that holds the file is printed: the lower one for a
    // transliterated file, the upper one for a Cyrillic file.
    QTest::newRow("/p of a transliterated file")
        << QList<QByteArray> { "/p", "a.tlt" } << true << none << 0 << "default.pdf"
        << "privet";
    QTest::newRow("/p of a Cyrillic file")
        << QList<QByteArray> { "/p", "b.txt" } << true << none << 0 << "default.pdf"
        << "привет";
    // The file's name is followed by printer, driver and port. Only the first of the three decides
    // where the pages go, here printer.pdf.
    QTest::newRow("-pt: the named printer, driver and port aside")
        << QList<QByteArray> { "-pt", "b.txt", "printer", "driver", "port" } << true << none << 0
        << "printer.pdf"
        << "привет";
    QTest::newRow("-pt of a printer the system lacks")
        << QList<QByteArray> { "-pt", "b.txt", "office", "driver", "port" } << true
        << QStringList { QStringLiteral("Принтер «office» не найден.") } << 1 << QString()
        << QString();
    // Two things happen in turn: the message, answered with Ok, and then the dialog, which the
    // test's print system declines.
    QTest::newRow("/p without any printer, the dialog declined")
        << QList<QByteArray> { "/p", "a.tlt" } << false << QStringList { text(TXT_NO_PRINTER) } << 1
        << QString() << QString();
    // "<dir>" is filled in by the test, as QTest calls this function before the row's init(). Only
    // one message is expected: a file that did not open must not lead to a second one about
    // printing.
    QTest::newRow("/p of a missing file: only why it did not open")
        << QList<QByteArray> { "/p", "gone.tlt" } << true
        << QStringList { formatText(61858, { QStringLiteral("<dir>/gone.tlt") }) } << 1 << QString()
        << QString();
}

void TestProgram::printingEndsAfterOpening()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(bool, printers);
    QFETCH(QStringList, shown);
    QFETCH(int, exitCode);
    QFETCH(QString, pdf);
    QFETCH(QString, printed);
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    for (QString &s : shown)
        s.replace(QStringLiteral("<dir>"), m_dir->path());
    const QString out = file(QStringLiteral("pdf"));
    QVERIFY(QDir().mkpath(out));
    // A factory, since the run takes ownership of the system it gets. The folder and the flag are
    // captured by value, so the function does not depend on this test's locals. The return type is
    // written out because the body makes a PdfPrintSystem, which has to be converted to the base
    // type.
    m_printSystem = [out, printers]() -> std::unique_ptr<PrintSystem> {
        auto system = std::make_unique<PdfPrintSystem>(out);
        system->printers = printers;
        system->known = QStringList { QStringLiteral("printer") };
        system->dialogAnswer = false;
        return system;
    };

    seedPlacement();
    QList<Prompter::Answer> answers;
    // One Ok for each expected message, so a row that expects none gives the prompter no answers.
    for (int i = 0; i < shown.size(); ++i)
        answers.append(Prompter::Answer::Ok);
    const Outcome outcome = run(args, answers);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY(!outcome.windowShown);
    QCOMPARE(outcome.shown, shown);
    QCOMPARE(stored(Settings::TerminalMode), 1);
    verifyPlacementKept();

    QStringList made = QDir(out).entryList(QDir::Files);
    // The whole folder is compared, so a PDF on another printer, or one in a row that should print
    // nothing, fails the test.
    QCOMPARE(made, pdf.isEmpty() ? QStringList() : QStringList { pdf });
    if (!pdf.isEmpty())
        QCOMPARE(words(pdfText(out + u'/' + pdf)), QStringList { printed });
}

void TestProgram::unregisterAfterNormalStart_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QStringList>("shown");

    const QStringList done { text(61707) };
    QTest::newRow("/Unregister") << QList<QByteArray> { "/Unregister" } << done;
    QTest::newRow("/unregserver") << QList<QByteArray> { "/unregserver" } << done;
    QTest::newRow("--unregister") << QList<QByteArray> { "--unregister" } << done;
    // With the second switch the work is the same and only the closing message is left out.
    QTest::newRow("/Unregister /Embedding: nothing shown")
        << QList<QByteArray> { "/Unregister", "/Embedding" } << QStringList {};
}

void TestProgram::unregisterAfterNormalStart()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QStringList, shown);

    // A normal start with a file: registration, settings of every kind.
    const Outcome normal = run({ "a.tlt" });
    QCOMPARE(normal.exitCode, 0);
    QVERIFY(QFile::exists(settingsFile()));
    QCOMPARE(stored(Settings::TerminalMode), 1);
    for (const QString &owned : XdgDesktopIntegration::ownedDataFiles())
        QVERIFY2(QFile::exists(dataHome() + u'/' + owned), qPrintable(owned));
    QFile mimeApps(configHome() + QStringLiteral("/mimeapps.list"));
    QVERIFY(mimeApps.open(QIODevice::ReadOnly));
    QVERIFY(mimeApps.readAll().contains(XdgDesktopIntegration::desktopId));
    // Closed before the second run and opened again below, so that what is read then is the file
    // as that run left it.
    mimeApps.close();

    // The Ok is for the closing message; the row with /Embedding leaves it unused.
    const Outcome outcome = run(args, { Prompter::Answer::Ok });
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(!outcome.windowShown);
    QCOMPARE(outcome.shown, shown);
    QVERIFY(!QFile::exists(settingsFile()));
    // Not only the file but the folder that held it has to be gone.
    QVERIFY(!QFileInfo::exists(QFileInfo(settingsFile()).absolutePath()));
    for (const QString &owned : XdgDesktopIntegration::ownedDataFiles())
        QVERIFY2(!QFile::exists(dataHome() + u'/' + owned), qPrintable(owned));
    // The list may be gone or may still exist with other entries. Either will do, as long as it no
    // longer names this program.
    if (mimeApps.open(QIODevice::ReadOnly))
        QVERIFY(!mimeApps.readAll().contains(XdgDesktopIntegration::desktopId));
}

void TestProgram::crashedRunsMailFoldersGoOnceTheWindowIsShown()
{
    // A temporary folder of the run's own: other programs on the machine
    // clear the shared one too.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // Qt looks up the temporary folder in TMPDIR, so the run in this process searches the private
    // folder.
    qputenv("TMPDIR", QFile::encodeName(base.path()));
    const QString left = base.filePath(QStringLiteral("lexoria-mail-Ab12Cd"));
    QVERIFY(QDir().mkpath(left));
    // The lock file exists, but no process holds a lock on it, as after a run that ended without
    // cleaning up.
    QVERIFY(writeFile(left + QStringLiteral("/.lock"), ""));
    QVERIFY(writeFile(left + QStringLiteral("/a.tlt"), "old"));
    bool goneWhileRunning = false;
    const Outcome outcome = run({ "a.tlt" }, {}, [&](CMainFrame &, CLexoriaDoc &) {
        // Looked at while the window is up: the folder must be gone by then, not only at the exit.
        goneWhileRunning = !QFileInfo::exists(left);
        return goneWhileRunning;
    });
    // Put back before the checks, since a failed one returns at once and would leave the later
    // tests with a temporary folder that no longer exists. A null value means the variable was not
    // set, which is different from set but empty, so it is removed again.
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(goneWhileRunning);
}

void TestProgram::exitStoresEverythingInOneReplacement()
{
    // Each value written on its own would rewrite, sync and re-read the whole
    // settings file: with a large file, minutes.
    Testing::RestoreFileOps restore;
    const Outcome outcome = run({ "a.tlt" }, {}, [&](CMainFrame &, CLexoriaDoc &) {
        // Recording starts only with the window up, so the writes of the start are not counted
        // with those of the exit.
        Testing::recordFileOps();
        return true;
    });
    QCOMPARE(outcome.exitCode, 0);
    // The settings file is replaced by a rename, so one rename stands for one replacement, however
    // many values were stored.
    QCOMPARE(std::count(Testing::g_fileOpsSeen.begin(), Testing::g_fileOpsSeen.end(), "rename"), 1);
    // And it holds what the run stored: the recent file, the modes, the
    // window's split.
    QCOMPARE(QtSettingsStore().ReadString(Settings::RecentFiles, Settings::recentFileName(1), U""),
        QFileInfo(file(QStringLiteral("a.tlt"))).absoluteFilePath().toStdU32String());
    QVERIFY(stored(Settings::TerminalMode) != -12345);
    QVERIFY(stored(Settings::SplitterPos) != -12345);
}

void TestProgram::dismissedKindQuestionCancelsTheOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("opens");

    // Escape and the close box choose neither kind. Taking them for No would open the file as
    // Cyrillic text, so both must end the run without a window.
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("No: Cyrillic text") << "no" << true;
}

void TestProgram::dismissedKindQuestionCancelsTheOpen()
{
    // The real message box: a file whose kind the name does not tell.
    QFETCH(QString, how);
    QFETCH(bool, opens);
    // The ending .dat says nothing about the kind, which makes the program ask.
    QVERIFY(writeFile(file(QStringLiteral("notes.dat")), "privet"));

    QString question;
    // The box runs an event loop of its own inside runProgram(), and this function does not get
    // control back until it is answered. A timer started beforehand can still reach it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null when no modal window is up or when it is of another class; the next tick looks
        // again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the box is dismissed, so the handler does not act a second time.
        poll.stop();
        question = box->text();
        if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            box->close();
        else
            box->button(QMessageBox::No)->click();
    });
    poll.start(20);

    // Calls runProgram() directly and not through run(), whose scripted answers would take the
    // place of the real box.
    ProgramHooks hooks;
    hooks.err = nullptr;
    bool windowShown = false;
    QString upper, lower;
    // Not called if the open was cancelled, so windowShown stays false and both texts stay empty.
    hooks.started = [&](CMainFrame &frame, CLexoriaDoc &) {
        windowShown = true;
        upper = frame.upperPane()->toPlainText();
        lower = frame.lowerPane()->toPlainText();
        // Queued, so the hook returns to the program before the window is closed and the event
        // loop is told to end.
        QTimer::singleShot(0, [&frame] {
            frame.close();
            QCoreApplication::quit();
        });
    };
    const int exitCode = runProgram(QList<QByteArray> { "notes.dat" }, hooks);
    QCOMPARE(question, QStringLiteral("Это транслитерированный текст?"));
    QCOMPARE(windowShown, opens);
    // A cancelled open counts as a file that did not open, hence 1.
    QCOMPARE(exitCode, opens ? 0 : 1);
    if (opens) {
        // Cyrillic text, converted at once (Latin letters stay as they are).
        QCOMPARE(upper, QStringLiteral("privet"));
        QCOMPARE(lower, QStringLiteral("privet"));
    }
}

void TestProgram::fileDialogsStartInTheFolderGiven()
{
    // The real dialogs: where they start, and the proposed name placed there.
    const QString folder = file(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder));
    QString shownFolder, selected;
    QTimer poll;
    // Serves both dialogs below. The values are read before the dialog is rejected, while it still
    // holds its folder and selection.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The timer stops itself after one dialog, so it has to be started again for the second.
        poll.stop();
        shownFolder = dialog->directory().absolutePath();
        // value(0) gives an empty string when nothing is selected.
        selected = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    QtFileDialogs dialogs;
    poll.start(20);
    // A rejected dialog must return an empty name, not the folder it was showing.
    QCOMPARE(dialogs.getOpenFileName(folder), QString());
    QCOMPARE(shownFolder, folder);
    poll.start(20);
    QCOMPARE(dialogs.getSaveFileName(folder, QStringLiteral("Безымянный.tlt")), QString());
    QCOMPARE(shownFolder, folder);
    // The proposed name arrives as a full path in the given folder, so accepting the dialog
    // unchanged would save there.
    QCOMPARE(selected, folder + QStringLiteral("/Безымянный.tlt"));
}

QTEST_MAIN(TestProgram)
#include "tst_ui_program.moc"
