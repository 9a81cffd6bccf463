// The settings writes of one exit (window placement, modes, recent files,
// preview pages) against a large settings file, written one by one and as the
// one batch that the program uses. Run: build/bench/bench_settings
// (LEXORIA_BENCH_SETTINGS_MB sets the file's size, 45 by default).

#include "app/qtsettingsstore.h"
#include "lexoria/core/settingskeys.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace lexoria;

namespace {

QString makeLargeFile(const QTemporaryDir &dir)
{
    const char *mb = std::getenv("LEXORIA_BENCH_SETTINGS_MB");
    const long long size = (mb ? std::atoll(mb) : 45) * 1024 * 1024;
    const QString path = dir.filePath(QStringLiteral("Lexoria.conf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("[Window]\nLeft=10\nTop=10\nRight=500\nBottom=400\n[Junk]\n");
    // A hand-edited or damaged file: many long values of a section the
    // program does not use.
    const QByteArray value(200, 'x');
    for (long long i = 0, written = 0; written < size; ++i) {
        const QByteArray line = "k" + QByteArray::number(i) + "=" + value + "\n";
        f.write(line);
        written += line.size();
    }
    return path;
}

void exitWrites(SettingsStore &store, int round)
{
    using namespace Settings;
    for (const Key &key : { Iconic, Maximized, Left, Top, Right, Bottom, SplitterPos })
        store.WriteInt(key.section, key.name, round + 1);
    for (const Key &key : { CurrentTable, TerminalMode, DirectionCyrLat, DirectionLatCyr })
        store.WriteInt(key.section, key.name, round % 2);
    store.DeleteSection(RecentFiles);
    for (int i = 1; i <= RecentFileCount; ++i)
        store.WriteString(RecentFiles, recentFileName(i), U"/home/user/text" + Text(1, U'0' + i));
}

void ExitOneByOne(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = makeLargeFile(dir);
    int round = 0;
    for (auto _ : state) {
        QtSettingsStore store(path);
        exitWrites(store, round++);
    }
}

void ExitInOneBatch(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = makeLargeFile(dir);
    int round = 0;
    for (auto _ : state) {
        QtSettingsStore store(path);
        SettingsBatch batch(&store);
        exitWrites(store, round++);
        if (!batch.commit())
            state.SkipWithError("the batch was not stored");
    }
}

} // namespace

BENCHMARK(ExitOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ExitInOneBatch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
