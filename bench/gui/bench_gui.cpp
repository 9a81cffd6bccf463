// The two panes of the real window on Qt's offscreen platform (unless
// QT_QPA_PLATFORM names another), side by side in one run:
//   bench_gui CORPUS.cp1251.txt [KEYS] [LINE_BYTES]
// CORPUS is a Windows-1251 text, such as ru-1048575.cp1251.txt from
// shared/corpus/make-corpus.sh. Besides the prose itself the run builds one
// line of LINE_BYTES letters (default: as many as the corpus has bytes) from
// the corpus's letters, with no blank and no line break.
//
// For each text it measures opening it as a Cyrillic file in terminal mode
// until the window has shown it, then presses KEYS keys (default 200) of each
// kind (a letter, Backspace, Delete) at the end and in the middle, in the
// upper pane (Cyrillic to Latin) and in the lower pane (Latin to Cyrillic),
// with terminal mode on and off. Each keystroke sample is the time from
// sending the key until the other pane holds its conversion, and separately
// until the window has also repainted. After each series in terminal mode the
// other pane is compared with a full conversion of the edited one; with
// terminal mode off the edited pane is checked to hold its text with just the
// keys' edit. Then a plain QPlainTextEdit of the upper pane's size holding
// the prose takes a letter at the end and in the middle, in turn with the
// upper pane, each sample until both are repainted. Then the prose goes into
// the upper pane with a table whose every form is as long as makes its
// transliteration about the largest the lower pane may hold (8 Mi
// characters), and a letter and Backspace are pressed KEYS times in its
// middle. LEXORIA_BENCH_NO_SWEEP=1 leaves out the result-size sweep;
// LEXORIA_BENCH_PARTS=keys,plain,wide,sweep (any of them) runs only the parts
// named: the keys into both texts, the plain editor beside the upper pane,
// the other pane at its largest, the sweep;
// LEXORIA_BENCH_FAITHFUL=1 converts the faithful way. LEXORIA_BENCH_EMOJI=1
// puts an emoji (two UTF-16 units) in place of the first two characters of
// every line, and of every 1,000th pair of a line, of the text the keys are
// typed into; LEXORIA_BENCH_MIXED_ENDS=1 ends every other line of it with LF
// in place of CR LF. Memory and start-up
// have programs of their own beside this one (bench_memory, startup.py).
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
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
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
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size() - 1) + 0.5))];
    };
    return { at(0.5), at(0.95), ms.back() };
}

void pressKey(QWidget *pane, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(pane, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(pane, &release);
}

// True when `after` is `before` with one stretch of `least` to `most`
// characters put in (`added`) or taken out: a line end can be two.
bool isOneEdit(
    const Text &before, const Text &after, std::size_t least, std::size_t most, bool added)
{
    const Text &shorter = added ? before : after;
    const Text &longer = added ? after : before;
    const std::size_t grown = longer.size() - shorter.size();
    if (longer.size() < shorter.size() || grown < least || grown > most)
        return false;
    std::size_t p = 0;
    while (p < shorter.size() && shorter[p] == longer[p])
        ++p;
    return TextView(longer).substr(p + grown) == TextView(shorter).substr(p);
}

void typeKey(QWidget *pane, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(pane, &press);
    QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(pane, &release);
}

// The opened text as the keys are typed into it: as it is, or as
// LEXORIA_BENCH_EMOJI and LEXORIA_BENCH_MIXED_ENDS say.
Text typedInto(const Text &text)
{
    const bool emoji = qEnvironmentVariableIntValue("LEXORIA_BENCH_EMOJI") != 0;
    const bool mixed = qEnvironmentVariableIntValue("LEXORIA_BENCH_MIXED_ENDS") != 0;
    if (!emoji && !mixed)
        return text;
    Text out;
    out.reserve(text.size());
    std::size_t column = 0;
    int lines = 0;
    const auto ends = [](char32_t c) { return c == U'\r' || c == U'\n'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n' && mixed && ++lines % 2)
            continue; // the LF alone ends this line
        // The emoji stands for two characters, so that the editor holds as
        // many as without it.
        if (emoji && !ends(c) && column % 1000 == 0 && i + 1 < text.size() && !ends(text[i + 1])) {
            out += U'\U0001F600';
            ++i;
            column += 2;
            continue;
        }
        out += c;
        column = ends(c) ? 0 : column + 1;
    }
    return out;
}

// One line of `length` bytes made of the corpus's letters (Windows-1251
// 0xC0-0xFF and 0xA8, 0xB8), repeated as often as needed.
std::string letterLine(const QByteArray &corpus, std::size_t length)
{
    std::string letters;
    for (char ch : corpus) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0xC0 || b == 0xA8 || b == 0xB8)
            letters += ch;
    }
    if (letters.empty())
        letters = "\xE6"; // ж
    std::string line;
    line.reserve(length);
    while (line.size() < length)
        line.append(letters, 0, std::min(letters.size(), length - line.size()));
    return line;
}

// How much of a text a pane may hold and leave room for `keys` keys.
qsizetype room(int keys)
{
    return CLexoriaView::MaxUserChars - 2 * qsizetype(keys);
}

bool partWanted(const char *name)
{
    const QByteArray parts = qgetenv("LEXORIA_BENCH_PARTS");
    return parts.isEmpty() || parts.split(',').contains(QByteArray(name));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS.cp1251.txt [KEYS] [LINE_BYTES]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int keys = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    int qtArgc = 1;
    char *qtArgv[] = { argv[0], nullptr };
    QApplication qtApp(qtArgc, qtArgv);

    QFile corpus(QString::fromLocal8Bit(argv[1]));
    if (!corpus.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray prose = corpus.readAll();
    const std::size_t lineBytes
        = argc > 3 ? std::size_t(std::max(1, std::atoi(argv[3]))) : std::size_t(prose.size());
    const std::string line = letterLine(prose, lineBytes);

    struct Input
    {
        const char *name;
        QString path;
    };
    std::vector<Input> inputs = { { "prose", config.filePath(QStringLiteral("prose.txt")) },
        { "one line", config.filePath(QStringLiteral("line.txt")) } };
    const std::string texts[] = { prose.toStdString(), line };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        QFile f(inputs[i].path);
        const std::string &bytes = texts[i];
        if (!f.open(QIODevice::WriteOnly)
            || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            return 1;
    }

    QtSettingsStore store(config.filePath(QStringLiteral("Lexoria.conf")));
    CLexoriaApp app(nullptr);
    SilentPrompter prompter;
    std::unique_ptr<CLexoriaDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    app.StartUp(&store);
    // LEXORIA_BENCH_FAITHFUL=1: the keys are converted the faithful way.
    app.setFaithfulMode(qEnvironmentVariableIntValue("LEXORIA_BENCH_FAITHFUL"));
    doc = std::make_unique<CLexoriaDoc>(app, prompter, nullptr);
    frame = std::make_unique<CMainFrame>(app, *doc, prompter);
    if (!doc->StartNewText())
        return 1;
    frame->activateFrame();
    frame->resize(1000, 800);
    QApplication::processEvents();

    CLexoriaView *upper = frame->upperPane();
    CLexoriaView *lower = frame->lowerPane();
    const QString cyrLetters = QStringLiteral("съешьжеещёэтихмягкихфранцузскихбулок");
    const QString latLetters = QStringLiteral("thequickbrownfoxjumpsoverthelazydog");
    bool correct = true;
    std::vector<double> openMs;
    for (const Input &input : inputs) {
        if (!partWanted("keys"))
            break;
        app.setModes(1, 1, 0);
        QElapsedTimer load;
        load.start();
        if (!doc->OpenTextFile(input.path))
            return 1;
        const double opened = load.nsecsElapsed() / 1e6;
        QApplication::processEvents();
        const double shown = load.nsecsElapsed() / 1e6;
        openMs.push_back(shown);
        const Text opened1 = typedInto(upper->GetPaneText());
        std::printf("%-8s: %zu characters, %d lines; opened in %.1f ms, shown in %.1f ms\n",
            input.name, upper->GetPaneText().size(), upper->document()->blockCount(), opened,
            shown);

        for (const int terminal : { 1, 0 })
            for (const bool fromUpper : { true, false }) {
                CLexoriaView *edited = fromUpper ? upper : lower;
                CLexoriaView *other = fromUpper ? lower : upper;
                app.setModes(terminal, fromUpper ? 1 : 0, fromUpper ? 0 : 1);
                const QString &letters = fromUpper ? cyrLetters : latLetters;
                // The edited pane holds as much of the text (or of its
                // transliteration) as leaves room for the keys typed into it.
                const std::size_t room
                    = std::size_t(CLexoriaView::MaxUserChars) - 2 * std::size_t(keys);
                Text source = opened1;
                if (!fromUpper)
                    app.CyrToLat(source);
                // Counted as the editor counts: an emoji is two.
                std::size_t units = 0;
                std::size_t fits = 0;
                while (fits < source.size() && units + (source[fits] >= 0x10000 ? 2 : 1) <= room)
                    units += source[fits++] >= 0x10000 ? 2 : 1;
                source.resize(fits);
                if (!source.empty() && source.back() == U'\r')
                    source.pop_back();
                edited->SetPaneText(source);
                frame->dispatch(fromUpper ? CMD_CYR_TO_LAT : CMD_LAT_TO_CYR);
                edited->setFocus();
                for (const char *where : { "end", "middle" })
                    for (const int key : { 0, int(Qt::Key_Backspace), int(Qt::Key_Delete) }) {
                        QTextCursor cursor = edited->textCursor();
                        const int last = edited->document()->characterCount() - 1;
                        // Delete "at the end" starts as many characters before it
                        // as it takes.
                        if (where[0] == 'e')
                            cursor.setPosition(
                                key == Qt::Key_Delete ? std::max(0, last - keys) : last);
                        else
                            cursor.setPosition(last / 2);
                        edited->setTextCursor(cursor);
                        edited->ensureCursorVisible();
                        QApplication::processEvents();
                        const Text before = terminal ? Text() : edited->GetPaneText();

                        std::vector<double> updated;
                        std::vector<double> painted;
                        for (int i = 0; i < keys; ++i) {
                            QElapsedTimer t;
                            t.start();
                            if (key == 0)
                                typeKey(edited, letters.at(i % letters.size()));
                            else
                                pressKey(edited, key);
                            updated.push_back(t.nsecsElapsed() / 1e6);
                            QApplication::processEvents();
                            painted.push_back(t.nsecsElapsed() / 1e6);
                        }
                        bool same = true;
                        if (terminal) {
                            Text expected = edited->GetPaneText();
                            fromUpper ? app.CyrToLat(expected) : app.LatToCyr(expected);
                            same = other->GetPaneText() == expected;
                        } else {
                            const std::size_t n = std::size_t(keys);
                            same = key == 0
                                ? isOneEdit(before, edited->GetPaneText(), n, n, true)
                                : isOneEdit(before, edited->GetPaneText(), n, 2 * n, false);
                        }
                        correct = correct && same;
                        const Figures u = figures(updated);
                        const Figures p = figures(painted);
                        std::printf(
                            "%-8s %s %-3s %-9s at the %-6s  updated: median %7.2f ms, p95 %7.2f "
                            "ms, worst %7.2f ms; repainted: median %7.2f ms, p95 %7.2f ms%s\n",
                            input.name, fromUpper ? "Cyr->Lat" : "Lat->Cyr",
                            terminal ? "on" : "off",
                            key == 0                       ? "letter"
                                : key == Qt::Key_Backspace ? "Backspace"
                                                           : "Delete",
                            where, u.median, u.p95, u.worst, p.median, p.p95,
                            same ? "" : "  WRONG RESULT");
                    }
            }
    }
    if (openMs.size() == 2)
        std::printf(
            "opening the line took %.2f times as long as the prose\n", openMs[1] / openMs[0]);

    // A plain QPlainTextEdit as large as the upper pane, holding the prose as
    // the editor holds it, typed into in the middle and at the end in turn
    // with the upper pane in terminal mode: the same run, the same keys.
    if (partWanted("plain")) {
        const Text source
            = decodeWindows1251(std::string_view(prose.constData(), std::size_t(prose.size())));
        QString chars;
        chars.reserve(qsizetype(source.size()));
        for (std::size_t i = 0; i < source.size() && chars.size() < room(keys); ++i) {
            if (source[i] == U'\r' && i + 1 < source.size() && source[i + 1] == U'\n')
                continue;
            chars += QChar(char16_t(source[i] == U'\r' ? U'\n' : source[i]));
        }
        QPlainTextEdit plain;
        plain.setPlainText(chars);
        plain.resize(upper->size());
        plain.show();
        app.setModes(1, 1, 0);
        Text text = source;
        text.resize(std::min(text.size(), std::size_t(room(keys))));
        if (!text.empty() && text.back() == U'\r')
            text.pop_back();
        upper->SetPaneText(text);
        frame->dispatch(CMD_CYR_TO_LAT);
        for (const char *where : { "end", "middle" }) {
            std::vector<double> painted[2];
            QWidget *targets[2] = { upper, &plain };
            for (int t = 0; t < 2; ++t) {
                auto *edit = static_cast<QPlainTextEdit *>(targets[t]);
                QTextCursor cursor = edit->textCursor();
                const int last = edit->document()->characterCount() - 1;
                cursor.setPosition(where[0] == 'e' ? last : last / 2);
                edit->setTextCursor(cursor);
                edit->ensureCursorVisible();
            }
            for (int i = 0; i < 2 * keys; ++i) {
                // In turn, so that both see the same moments of the machine.
                const int t = i % 2;
                targets[t]->setFocus();
                QApplication::processEvents();
                QElapsedTimer timer;
                timer.start();
                typeKey(targets[t], cyrLetters.at((i / 2) % cyrLetters.size()));
                QApplication::processEvents();
                painted[t].push_back(timer.nsecsElapsed() / 1e6);
            }
            const Figures pane = figures(painted[0]);
            const Figures edit = figures(painted[1]);
            std::printf("letter at the %-6s repainted: upper pane (Cyr->Lat on) median %6.2f ms, "
                        "p95 %6.2f ms; plain QPlainTextEdit median %6.2f ms, p95 %6.2f ms\n",
                where, pane.median, pane.p95, edit.median, edit.p95);
        }
        Text expected = upper->GetPaneText();
        app.CyrToLat(expected);
        correct = correct && lower->GetPaneText() == expected;
    }

    // The other pane at about the largest result the window holds: with
    // every letter's form written out to `wide` characters, the prose's
    // transliteration fills it, and keys are typed in the middle of the prose.
    const Table active = app.activeTable();
    if (partWanted("wide")) {
        Text source
            = decodeWindows1251(std::string_view(prose.constData(), std::size_t(prose.size())));
        source.resize(std::min(
            source.size(), std::size_t(CLexoriaView::MaxUserChars) - 2 * std::size_t(keys)));
        if (!source.empty() && source.back() == U'\r')
            source.pop_back();
        const std::size_t letters = std::size_t(std::count_if(source.begin(), source.end(),
            [](char32_t c) { return (c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё'; }));
        const std::size_t wide = (CLexoriaDoc::MaxPaneResult - (source.size() - letters))
            / (letters + std::size_t(keys));
        Table t = active;
        for (Text &form : t) {
            const Text unit = form.empty() ? Text(U"x") : form;
            form.clear();
            while (form.size() < wide)
                form += unit;
            form.resize(wide);
        }
        app.UseUserTable(t);
        app.setModes(1, 1, 0);
        upper->SetPaneText(source);
        frame->dispatch(CMD_CYR_TO_LAT);
        upper->setFocus();
        for (const int key : { 0, int(Qt::Key_Backspace) }) {
            QTextCursor cursor = upper->textCursor();
            cursor.setPosition((upper->document()->characterCount() - 1) / 2);
            upper->setTextCursor(cursor);
            upper->ensureCursorVisible();
            QApplication::processEvents();
            std::vector<double> updated;
            std::vector<double> painted;
            for (int i = 0; i < keys; ++i) {
                QElapsedTimer timer;
                timer.start();
                if (key == 0)
                    typeKey(upper, cyrLetters.at(i % cyrLetters.size()));
                else
                    pressKey(upper, key);
                updated.push_back(timer.nsecsElapsed() / 1e6);
                QApplication::processEvents();
                painted.push_back(timer.nsecsElapsed() / 1e6);
            }
            Text expected = upper->GetPaneText();
            app.CyrToLat(expected);
            const bool same = lower->GetPaneText() == expected;
            correct = correct && same;
            const Figures u = figures(updated);
            const Figures p = figures(painted);
            std::printf("prose    Cyr->Lat on  %-9s in the middle, the other pane at %zu "
                        "characters (forms of %zu)  updated: median %7.2f ms, p95 %7.2f ms, "
                        "worst %7.2f ms; repainted: median %7.2f ms, p95 %7.2f ms%s\n",
                key == 0 ? "letter" : "Backspace", lower->textSize(), wide, u.median, u.p95,
                u.worst, p.median, p.p95, same ? "" : "  WRONG RESULT");
        }
        app.UseUserTable(active);
    }

    // How large a result the window can hold: а -> k times x makes the prose's
    // transliteration grow. Each sample is one full conversion into the lower
    // pane after a letter typed at the end of the upper one, as a keystroke
    // costs when it cannot be converted piece by piece (a line break, a
    // paste over several lines, an undo of one).
    app.setTerminalMode(0);
    const bool sweep
        = qEnvironmentVariableIntValue("LEXORIA_BENCH_NO_SWEEP") == 0 && partWanted("sweep");
    Text proseText
        = decodeWindows1251(std::string_view(prose.constData(), std::size_t(prose.size())));
    proseText.resize(std::min(proseText.size(), std::size_t(CLexoriaView::MaxUserChars) - 100));
    for (const int k : { 1, 8, 32, 64, 128, 256 }) {
        if (!sweep)
            break;
        Table t = active;
        t[1] = Text(std::size_t(k), U'x');
        app.UseUserTable(t);
        upper->SetPaneText(proseText);
        Text first = proseText;
        app.CyrToLat(first);
        lower->SetPaneText(first);
        QApplication::processEvents();
        upper->setFocus();
        upper->moveCursor(QTextCursor::End);
        std::vector<double> full;
        for (int i = 0; i < 10; ++i) {
            typeKey(upper, cyrLetters.at(i));
            QElapsedTimer timer;
            timer.start();
            Text result = upper->GetPaneText();
            app.CyrToLat(result);
            lower->SetPaneText(result);
            QApplication::processEvents();
            full.push_back(timer.nsecsElapsed() / 1e6);
        }
        const Figures f = figures(full);
        std::printf("a -> %3d x: result %9zu characters, full conversion per keystroke median "
                    "%8.2f ms, worst %8.2f ms\n",
            k, lower->textSize(), f.median, f.worst);
    }
    app.UseUserTable(active);
    std::printf(
        "the other pane %s the conversion of the edited one\n", correct ? "held" : "DID NOT HOLD");
    doc->SetTextModified(false);
    frame.reset();
    return correct ? 0 : 1;
}
