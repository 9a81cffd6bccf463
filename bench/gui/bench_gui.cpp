// Key event to the other pane updated, in the real window on Qt's offscreen
// platform (unless QT_QPA_PLATFORM names another), terminal mode on:
//   bench_gui CORPUS.cp1251.txt [KEYS]
// CORPUS is a Windows-1251 text, such as ru-1048575.cp1251.txt from
// shared/corpus/make-corpus.sh. KEYS characters (default 200) are typed at
// the end of the upper pane and as many in its middle; each sample is the
// time from sending the key until the lower pane holds the conversion of the
// whole upper text, and separately until the window has also repainted.
#include "app/lexoriaapp.h"
#include "app/prompter.h"
#include "app/qtsettingsstore.h"
#include "document/lexoriadoc.h"
#include "lexoria/core/codepage.h"
#include "ui/lexoriaview.h"
#include "ui/mainframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace lexoria;

namespace {

class SilentPrompter final : public Prompter
{
public:
    Answer show(const QString &text, Buttons, Icon) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        return Answer::No;
    }
};

struct Figures
{
    double median;
    double p95;
    double worst;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * (ms.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), ms.back()};
}

void typeKey(QWidget *pane, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(pane, &press);
    QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(pane, &release);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS.cp1251.txt [KEYS]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int keys = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication qtApp(qtArgc, qtArgv);

    QFile corpus(QString::fromLocal8Bit(argv[1]));
    if (!corpus.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = corpus.readAll();
    const Text text = decodeWindows1251(std::string_view(bytes.constData(), bytes.size()));

    QtSettingsStore store(config.filePath(QStringLiteral("Lexoria.conf")));
    CLexoriaApp app(nullptr);
    SilentPrompter prompter;
    std::unique_ptr<CLexoriaDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    app.StartUp(&store);
    doc = std::make_unique<CLexoriaDoc>(app, prompter, nullptr);
    frame = std::make_unique<CMainFrame>(app, *doc, prompter);
    if (!doc->StartNewText())
        return 1;
    frame->activateFrame();
    app.TerminalMode = 1;
    app.DirectionCyrLat = 1;
    app.DirectionLatCyr = 0;
    frame->resize(1000, 800);

    CLexoriaView *upper = frame->upperPane();
    CLexoriaView *lower = frame->lowerPane();
    QElapsedTimer load;
    load.start();
    upper->SetPaneText(text);
    frame->dispatch(CMD_CYR_TO_LAT);
    QApplication::processEvents();
    std::printf("corpus: %zu characters, %d lines; loaded and converted in %lld ms\n",
                text.size(), upper->document()->blockCount(), load.elapsed());
    upper->setFocus();

    const QString letters = QStringLiteral("съешь же ещё этих мягких французских булок ");
    bool correct = true;
    for (const char *where : {"end", "middle"}) {
        QTextCursor cursor = upper->textCursor();
        if (where[0] == 'e')
            cursor.movePosition(QTextCursor::End);
        else
            cursor.setPosition(upper->document()->characterCount() / 2);
        upper->setTextCursor(cursor);
        upper->ensureCursorVisible();
        QApplication::processEvents();

        std::vector<double> updated;
        std::vector<double> painted;
        for (int i = 0; i < keys; ++i) {
            QElapsedTimer t;
            t.start();
            typeKey(upper, letters.at(i % letters.size()));
            updated.push_back(t.nsecsElapsed() / 1e6);
            QApplication::processEvents();
            painted.push_back(t.nsecsElapsed() / 1e6);
        }
        Text expected = upper->GetPaneText();
        app.CyrToLat(expected);
        correct = correct && lower->GetPaneText() == expected;
        const Figures u = figures(updated);
        const Figures p = figures(painted);
        std::printf("typing at the %-6s key to lower pane updated: median %6.2f ms, p95 %6.2f ms, "
                    "worst %6.2f ms\n",
                    where, u.median, u.p95, u.worst);
        std::printf("typing at the %-6s ... and window repainted:   median %6.2f ms, p95 %6.2f ms, "
                    "worst %6.2f ms\n",
                    where, p.median, p.p95, p.worst);
    }
    std::printf("lower pane %s the conversion of the upper text\n", correct ? "holds" : "DOES NOT HOLD");
    doc->SetTextModified(false);
    frame.reset();
    return correct ? 0 : 1;
}
