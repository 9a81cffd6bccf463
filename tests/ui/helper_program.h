#pragma once

// What the tests of whole runs share: a run of the program in this process
// through runProgram, with its questions answered from a script, in a folder
// and a desktop of its own.

#include "helper_printsystem.h"
#include "helper_session.h"

#include "app/commandline.h"
#include "app/texts.h"
#include "lexoria/core/settingskeys.h"
#include "platform/desktopintegration.h"
#include "platform/singleinstance.h"
#include "program/program.h"
#include "support/fileiofaults.h"
#include "ui/handoverwait.h"
#include "ui/lexoriaview.h"
#include "ui/qtfiledialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lexoria::testing {

inline const QString Program = QStringLiteral(LEXORIA_BINARY_DIR "/lexoria");
constexpr int WaitMs = 20000;

// What one run left to look at.
struct Outcome
{
    int exitCode = -1;
    bool windowShown = false; // the event loop ran
    QString path; // the document's path when the window closed
    QStringList shown; // every message and question, in order
};

inline QByteArray cp1251Privet()
{
    return QByteArray("\xEF\xF0\xE8\xE2\xE5\xF2"); // привет
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QStringList filesBelow(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    return files;
}

/// The test class calls startAll, startOne and endOne from its initTestCase,
/// init and cleanup.
class ProgramRuns
{
protected:
    void startAll();
    void startOne();
    void endOne();

    // One run; with a window, `whileRunning` gets it (and decides when the
    // window closes by returning true when done), otherwise it closes at once.
    using WhileRunning = std::function<bool(CMainFrame &, CLexoriaDoc &)>;
    Outcome run(const QList<QByteArray> &args, QList<Prompter::Answer> answers = {},
        WhileRunning whileRunning = {});
    QString file(const QString &name) const { return m_dir->filePath(name); }
    QString settingsFile() const { return QtSettingsStore().fileName(); }
    QString configHome() const { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
    QString dataHome() const { return file(QStringLiteral("data")); }
    std::int32_t stored(const Settings::Key &key)
    {
        return QtSettingsStore().ReadInt(key.section, key.name, -12345);
    }

    // The placement of an earlier run that showed its window, and the check
    // that a run which showed none left it as it was.
    void seedPlacement();
    void verifyPlacementKept();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    std::function<std::unique_ptr<PrintSystem>()> m_printSystem;
};

inline const std::pair<const Settings::Key *, std::int32_t> SeededPlacement[] = {
    { &Settings::Left, 100 },
    { &Settings::Top, 110 },
    { &Settings::Right, 700 },
    { &Settings::Bottom, 560 },
    { &Settings::SplitterPos, 200 },
    { &Settings::Maximized, 0 },
};

inline void ProgramRuns::seedPlacement()
{
    QtSettingsStore store;
    for (const auto &[key, value] : SeededPlacement)
        QVERIFY(store.WriteInt(key->section, key->name, value));
}

inline void ProgramRuns::verifyPlacementKept()
{
    for (const auto &[key, value] : SeededPlacement)
        QCOMPARE(stored(*key), value);
}

inline void ProgramRuns::startAll()
{
    // QSettings takes the configuration folder once per process.
    isolateUserConfig();
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationName(QStringLiteral("Lexoria"));
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
}

inline void ProgramRuns::startOne()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(configHome()).removeRecursively();
    QVERIFY(QDir().mkpath(configHome()));
    QVERIFY(QDir().mkpath(dataHome()));
    QVERIFY(QDir().mkpath(file(QStringLiteral("run"))));
    QFile::setPermissions(file(QStringLiteral("run")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", file(QStringLiteral("run")).toLocal8Bit());
    QVERIFY(writeFile(file(QStringLiteral("a.tlt")), "privet"));
    QVERIFY(writeFile(file(QStringLiteral("b.txt")), cp1251Privet()));
    QVERIFY(writeFile(file(QStringLiteral("-x.tlt")), "minus"));
    // A name with a quote, and the file that cutting at the quote would reach.
    QVERIFY(writeFile(file(QStringLiteral("my\".txt")), cp1251Privet()));
    QVERIFY(writeFile(file(QStringLiteral("my")), "decoy"));
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
}

inline void ProgramRuns::endOne()
{
    QDir::setCurrent(m_oldCwd);
    m_printSystem = {};
}

inline Outcome ProgramRuns::run(
    const QList<QByteArray> &args, QList<Prompter::Answer> answers, WhileRunning whileRunning)
{
    ScriptedPrompter prompter(std::move(answers));
    Outcome outcome;
    ProgramHooks hooks;
    hooks.prompter = &prompter;
    hooks.err = nullptr;
    hooks.printSystem = m_printSystem;
    QTimer poll;
    hooks.started = [&](CMainFrame &frame, CLexoriaDoc &doc) {
        outcome.windowShown = true;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [&, clock] {
            const bool done = !whileRunning || whileRunning(frame, doc);
            if (!done && clock.elapsed() < WaitMs)
                return;
            poll.stop();
            outcome.path = doc.path();
            frame.close();
            QCoreApplication::quit();
        });
        poll.start(20);
    };
    outcome.exitCode = runProgram(args, hooks);
    for (const ScriptedPrompter::Shown &box : prompter.shown())
        outcome.shown.append(box.text);
    return outcome;
}

} // namespace lexoria::testing
