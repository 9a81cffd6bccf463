// The memory the two panes of the real window take for a text, beside two
// plain QPlainTextEdits holding the same two texts in a plain QMainWindow:
//   bench_memory CORPUS.cp1251.txt [RUNS]
// Each measurement is a process of its own (this program started again as
// --window or --plain, in turn, RUNS times each, default 5): the window is
// shown at one size, its heap in use and resident size taken, then the text
// put in (the real window opens CORPUS as a Cyrillic file in terminal mode, so
// both panes fill; the plain panes are given the same texts, each line ended
// by one separator as in the editor), the events processed, and both taken
// again. Reported: the growth of each per character of the two texts (a line
// end counted once) and window / plain, pair by pair.
#include "app/lexoriaapp.h"
#include "app/prompter.h"
#include "app/qtsettingsstore.h"
#include "app/qttext.h"
#include "document/lexoriadoc.h"
#include "ui/lexoriaview.h"
#include "ui/mainframe.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSplitter>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace lexoria;

namespace {

constexpr int Width = 1000;
constexpr int Height = 800;

class SilentPrompter final : public Prompter
{
public:
    Answer show(const QString &text, Buttons, Icon) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        return Answer::No;
    }
};

struct Usage
{
    double heap; // bytes allocated and not freed
    double resident;
};

Usage usage()
{
    QApplication::processEvents();
    const struct mallinfo2 m = mallinfo2();
    QFile statm(QStringLiteral("/proc/self/statm"));
    double resident = 0;
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            resident = fields[1].toDouble() * 4096;
    }
    return { double(m.uordblks + m.hblkhd), resident };
}

// The text as a plain editor holds it: one separator a line end.
QString editorText(const Text &text)
{
    QString s;
    s.reserve(qsizetype(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
            continue;
        if (c == U'\r')
            s += QChar(u'\n');
        else
            appendCodePoint(s, c);
    }
    return s;
}

void report(const Usage &before, const Usage &after, qsizetype chars)
{
    std::printf("%.0f %.0f %lld\n", after.heap - before.heap, after.resident - before.resident,
        static_cast<long long>(chars));
}

int runWindow(const char *corpus, const char *dumpFolder)
{
    QTemporaryDir config;
    QtSettingsStore store(config.filePath(QStringLiteral("Lexoria.conf")));
    CLexoriaApp app(nullptr);
    SilentPrompter prompter;
    app.StartUp(&store);
    auto doc = std::make_unique<CLexoriaDoc>(app, prompter, nullptr);
    auto frame = std::make_unique<CMainFrame>(app, *doc, prompter);
    if (!doc->StartNewText())
        return 1;
    frame->resize(Width, Height);
    frame->activateFrame();
    app.setModes(1, 1, 0);
    const Usage before = usage();
    if (!doc->OpenTextFile(QString::fromLocal8Bit(corpus)))
        return 1;
    const Usage after = usage();
    const QString upper = editorText(frame->upperPane()->GetPaneText());
    const QString lower = editorText(frame->lowerPane()->GetPaneText());
    report(before, after, upper.size() + lower.size());
    if (dumpFolder) {
        for (const auto &[name, text] :
            { std::pair { "upper.txt", &upper }, { "lower.txt", &lower } }) {
            QFile f(QDir(QString::fromLocal8Bit(dumpFolder)).filePath(QString::fromLatin1(name)));
            if (!f.open(QIODevice::WriteOnly) || f.write(text->toUtf8()) < 0)
                return 1;
        }
    }
    doc->SetTextModified(false);
    return 0;
}

int runPlain(const char *folder)
{
    QMainWindow window;
    auto *split = new QSplitter(Qt::Vertical);
    QPlainTextEdit *panes[2] = { new QPlainTextEdit, new QPlainTextEdit };
    for (QPlainTextEdit *pane : panes)
        split->addWidget(pane);
    window.setCentralWidget(split);
    window.resize(Width, Height);
    window.show();
    // Read after the first figures and let go before the second, as the
    // window reads its file.
    const Usage before = usage();
    qsizetype chars = 0;
    for (int i = 0; i < 2; ++i) {
        QFile f(QDir(QString::fromLocal8Bit(folder))
                    .filePath(QString::fromLatin1(i == 0 ? "upper.txt" : "lower.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QString text = QString::fromUtf8(f.readAll());
        chars += text.size();
        panes[i]->setPlainText(text);
    }
    const Usage after = usage();
    report(before, after, chars);
    return 0;
}

struct Sample
{
    double heap;
    double resident;
};

std::optional<Sample> child(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3)
        return std::nullopt;
    const double chars = f[2].toDouble();
    return Sample { f[0].toDouble() / chars, f[1].toDouble() / chars };
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS.cp1251.txt [RUNS]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QByteArray mode = argv[1];
    if (mode == "--window" && argc > 2) {
        QApplication qtApp(argc, argv);
        return runWindow(argv[2], argc > 3 ? argv[3] : nullptr);
    }
    if (mode == "--plain" && argc > 2) {
        QApplication qtApp(argc, argv);
        return runPlain(argv[2]);
    }

    QCoreApplication qtApp(argc, argv);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir folder;
    const QString corpus = QString::fromLocal8Bit(argv[1]);
    if (!child({ QStringLiteral("--window"), corpus, folder.path() })) {
        std::fprintf(stderr, "the window did not open %s\n", argv[1]);
        return 1;
    }
    std::vector<double> windowHeap, windowResident, plainHeap, plainResident, heapRatio,
        residentRatio;
    for (int i = 0; i < runs; ++i) {
        // Which goes first alternates.
        std::optional<Sample> w, p;
        if (i % 2 == 0) {
            w = child({ QStringLiteral("--window"), corpus });
            p = child({ QStringLiteral("--plain"), folder.path() });
        } else {
            p = child({ QStringLiteral("--plain"), folder.path() });
            w = child({ QStringLiteral("--window"), corpus });
        }
        if (!w || !p) {
            std::fprintf(stderr, "a measuring process failed\n");
            return 1;
        }
        windowHeap.push_back(w->heap);
        windowResident.push_back(w->resident);
        plainHeap.push_back(p->heap);
        plainResident.push_back(p->resident);
        heapRatio.push_back(w->heap / p->heap);
        residentRatio.push_back(w->resident / p->resident);
    }
    std::printf("bytes per character of both texts (medians of %d runs each):\n", runs);
    std::printf("  heap in use: window %6.2f, plain panes %6.2f, window / plain %.3f\n",
        median(windowHeap), median(plainHeap), median(heapRatio));
    std::printf("  resident:    window %6.2f, plain panes %6.2f, window / plain %.3f\n",
        median(windowResident), median(plainResident), median(residentRatio));
    return 0;
}
