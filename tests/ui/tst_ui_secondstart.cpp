// Later starts of the program (the built program as a child) while a run in
// this process is up: their files handed over, a wait while the first is
// busy or an open dialog, and the wait they show.
#include "helper_program.h"

using namespace lexoria;
using namespace lexoria::testing;

namespace {

// A running program that is busy: its socket takes connections (the kernel
// queues them) but nobody answers until the test says so.
class BusyFirstInstance
{
public:
    explicit BusyFirstInstance(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 16) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~BusyFirstInstance()
    {
        end();
        for (const int fd : m_accepted)
            ::close(fd);
    }
    bool listening() const { return m_fd >= 0; }

    // Free at last: takes the request and says it opens the file.
    bool answer()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return false;
            m_accepted.push_back(fd);
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 8 && QByteArray(buf, 8) == "LXOPEN01")
                return ::send(fd, "K", 1, MSG_NOSIGNAL) == 1;
        }
    }
    // The program ends without having read a request.
    void end()
    {
        if (m_fd < 0)
            return;
        ::close(m_fd);
        ::unlink(m_path.constData());
        m_fd = -1;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    std::vector<int> m_accepted;
};

HandOverWaitWindow *visibleWaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<HandOverWaitWindow *>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

class TestSecondStart : public QObject, public ProgramRuns
{
    Q_OBJECT

private slots:
    void initTestCase() { startAll(); }
    void init() { startOne(); }
    void cleanup() { endOne(); }

    void secondStartHandsItsFilesOver_data();
    void secondStartHandsItsFilesOver();
    void handedFileWaitsForOpenDialog();
    void secondStartWaitsForABusyFirst();
    void secondStartShowsItsWait_data();
    void secondStartShowsItsWait();
};

void TestSecondStart::secondStartHandsItsFilesOver_data()
{
    QTest::addColumn<QStringList>("secondArgs");
    QTest::addColumn<bool>("editFirst"); // unsaved edits in the running window
    QTest::addColumn<QStringList>("expectedRecent"); // newest first, names in the folder

    QTest::newRow("relative name") << QStringList { "a.tlt" } << false << QStringList { "a.tlt" };
    QTest::newRow("name beginning with '-' after '--'")
        << QStringList { "--", "-x.tlt" } << false << QStringList { "-x.tlt" };
    QTest::newRow("two names, in order")
        << QStringList { "b.txt", "a.tlt" } << false << QStringList { "a.tlt", "b.txt" };
    QTest::newRow("unsaved edits: asked first")
        << QStringList { "a.tlt" } << true << QStringList { "a.tlt" };
}

void TestSecondStart::secondStartHandsItsFilesOver()
{
    QFETCH(QStringList, secondArgs);
    QFETCH(bool, editFirst);
    QFETCH(QStringList, expectedRecent);

    // The second start has folders of its own: had it started a window, it
    // would have registered there and stored its settings there.
    const QString otherConfig = file(QStringLiteral("second-config"));
    const QString otherData = file(QStringLiteral("second-data"));
    QVERIFY(QDir().mkpath(otherConfig) && QDir().mkpath(otherData));

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), otherConfig);
    env.insert(QStringLiteral("XDG_DATA_HOME"), otherData);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(m_dir->path());
    bool launched = false;
    QStringList recent;

    QList<Prompter::Answer> answers;
    if (editFirst)
        answers.append(Prompter::Answer::No);
    const QString last = file(expectedRecent.first());
    const Outcome outcome = run({}, answers, [&](CMainFrame &frame, CLexoriaDoc &doc) {
        if (!launched) {
            launched = true;
            if (editFirst)
                typeText(frame.upperPane(), QStringLiteral("текст"));
            second.start(Program, secondArgs);
        }
        recent = doc.recentFiles().entries();
        return second.state() == QProcess::NotRunning && doc.path() == last
            && recent.size() == expectedRecent.size();
    });
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        QFAIL("the second start did not end: it showed a window of its own");
    }
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.path, last);
    QStringList expected;
    for (const QString &name : expectedRecent)
        expected.append(file(name));
    QCOMPARE(recent, expected);
    QCOMPARE(outcome.shown,
        editFirst ? QStringList { formatText(61699, { text(TXT_UNTITLED) }) } : QStringList {});
    QCOMPARE(filesBelow(otherConfig), QStringList());
    QCOMPARE(filesBelow(otherData), QStringList());
}

void TestSecondStart::handedFileWaitsForOpenDialog()
{
    // A file handed over while a dialog of the program is open would replace
    // the text under the user's question; it waits until the dialog closes.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(m_dir->path());
    std::unique_ptr<QDialog> dialog;
    QElapsedTimer sinceHandOver;
    bool pathWhileDialogOpen = false;
    enum { Launch, WaitHandOver, HoldDialog, WaitOpen } stage = Launch;

    const Outcome outcome = run({}, {}, [&](CMainFrame &, CLexoriaDoc &doc) {
        switch (stage) {
        case Launch:
            dialog = std::make_unique<QDialog>();
            dialog->setModal(true);
            dialog->show();
            second.start(Program, { QStringLiteral("a.tlt") });
            stage = WaitHandOver;
            return false;
        case WaitHandOver:
            if (second.state() != QProcess::NotRunning)
                return false;
            sinceHandOver.start();
            stage = HoldDialog;
            return false;
        case HoldDialog:
            pathWhileDialogOpen = pathWhileDialogOpen || !doc.path().isEmpty();
            if (sinceHandOver.elapsed() < 500)
                return false;
            dialog->close();
            stage = WaitOpen;
            return false;
        case WaitOpen:
            return !doc.path().isEmpty();
        }
        return true;
    });
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(stage, WaitOpen);
    QVERIFY2(!pathWhileDialogOpen, "the file opened under the open dialog");
    QCOMPARE(outcome.path, file(QStringLiteral("a.tlt")));
}

void TestSecondStart::secondStartWaitsForABusyFirst()
{
    // This run is busy for longer than any fixed wait would allow; the
    // second start waits, says so, and hands its file over once this run is
    // free, instead of opening a second window on the file.
    constexpr unsigned long BusySeconds = 5;
    const QString otherConfig = file(QStringLiteral("second-config"));
    QVERIFY(QDir().mkpath(otherConfig));
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), otherConfig);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(m_dir->path());
    bool busyDone = false;
    const Outcome outcome = run({}, {}, [&](CMainFrame &, CLexoriaDoc &doc) {
        if (!busyDone) {
            busyDone = true;
            second.start(Program, { QStringLiteral("a.tlt") });
            second.waitForStarted();
            QThread::sleep(BusySeconds);
        }
        return second.state() == QProcess::NotRunning
            && doc.path() == file(QStringLiteral("a.tlt"));
    });
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        QFAIL("the second start did not end: it showed a window of its own");
    }
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(outcome.path, file(QStringLiteral("a.tlt")));
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(err.contains(
                 QStringLiteral("busy; waiting for it to open ") + file(QStringLiteral("a.tlt"))),
        qPrintable(err));
    QCOMPARE(filesBelow(otherConfig), QStringList());
}

void TestSecondStart::secondStartShowsItsWait_data()
{
    QTest::addColumn<QString>("then"); // what happens once the window is there
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("ownWindow"); // the second start goes on alone
    QTest::addColumn<QList<QByteArray>>("names"); // the files named to the second start
    const QList<QByteArray> one { "a.tlt" };
    const QList<QByteArray> two { "a.tlt", "b.txt" };
    QTest::newRow("Cancel ends the start") << "cancel" << 1 << false << two;
    QTest::newRow("Escape ends it too") << "escape" << 1 << false << one;
    QTest::newRow("the first takes the file") << "answer" << 0 << false << one;
    QTest::newRow("the first ends: a start of its own") << "end" << 0 << true << one;
}

void TestSecondStart::secondStartShowsItsWait()
{
    QFETCH(QString, then);
    QFETCH(int, exitCode);
    QFETCH(bool, ownWindow);
    QFETCH(QList<QByteArray>, names);

    // This process is the second start; the first is busy throughout.
    BusyFirstInstance first(InstanceServer::defaultSocketPath());
    QVERIFY(first.listening());
    QElapsedTimer clock;
    QString message;
    qint64 shownAfterMs = -1;
    bool waitWindowAtStart = true;
    bool servesLaterStarts = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        HandOverWaitWindow *window = visibleWaitWindow();
        if (!window)
            return;
        poll.stop();
        shownAfterMs = clock.elapsed();
        message = window->message();
        if (then == QLatin1String("cancel"))
            window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        else if (then == QLatin1String("escape"))
            QTest::keyClick(window, Qt::Key_Escape);
        else if (then == QLatin1String("answer"))
            QVERIFY(first.answer());
        else
            first.end();
    });
    poll.start(20);

    std::FILE *err = std::tmpfile();
    QVERIFY(err);
    ScriptedPrompter prompter;
    ProgramHooks hooks;
    hooks.prompter = &prompter;
    hooks.err = err;
    bool started = false;
    hooks.started = [&](CMainFrame &frame, CLexoriaDoc &doc) {
        started = true;
        waitWindowAtStart = visibleWaitWindow() != nullptr;
        // Taking the place of the first, this run serves later starts.
        QLocalSocket probe;
        probe.connectToServer(InstanceServer::defaultSocketPath());
        servesLaterStarts = probe.waitForConnected(2000);
        QCOMPARE(doc.path(), file(QStringLiteral("a.tlt")));
        QTimer::singleShot(0, [&frame] {
            frame.close();
            QCoreApplication::quit();
        });
    };
    // Without a window nothing here runs while the start waits: then the
    // first ends after a while, so that the run finishes and the checks fail.
    std::promise<void> finished;
    std::thread watchdog([&first, done = finished.get_future()] {
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout)
            first.end();
    });
    clock.start();
    const int exit = runProgram(names, hooks);
    finished.set_value();
    watchdog.join();
    poll.stop();
    std::rewind(err);
    QByteArray errText(4096, '\0');
    errText.resize(qsizetype(std::fread(errText.data(), 1, size_t(errText.size()), err)));
    std::fclose(err);

    QVERIFY2(shownAfterMs >= 0, "no window told of the wait");
    QVERIFY2(shownAfterMs >= HandOverPatienceMs, qPrintable(QString::number(shownAfterMs)));
    QCOMPARE(message,
        QStringLiteral("Lexoria уже запущена, но сейчас занята. Файл %1 откроется в ней, как "
                       "только она освободится.")
            .arg(file(QStringLiteral("a.tlt"))));
    QVERIFY2(errText.contains("busy; waiting for it to open"), errText.constData());
    QCOMPARE(exit, exitCode);
    QCOMPARE(started, ownWindow);
    if (ownWindow) {
        QVERIFY2(!waitWindowAtStart, "the wait window outlived the wait");
        QVERIFY2(servesLaterStarts, "a start of its own that later starts cannot reach");
    }
    QCOMPARE(visibleWaitWindow(), nullptr);
    if (exitCode == 1) {
        // Given up: no window, nothing stored, and each file named was not
        // opened, which the person is told file by file.
        for (const QByteArray &name : std::as_const(names)) {
            const QByteArray line = "gave up waiting; " + file(QString::fromUtf8(name)).toUtf8()
                + " was not opened\n";
            QVERIFY2(errText.contains(line), errText.constData());
        }
        QCOMPARE(filesBelow(configHome()), QStringList());
        QVERIFY(prompter.shown().isEmpty());
    }
}

QTEST_MAIN(TestSecondStart)
#include "tst_ui_secondstart.moc"
