// A random session of the whole program in this process, as runProgram runs
// it: typing in both panes (Cyrillic, Latin, emoji, line ends), keys that
// move and delete, undo and redo, pastes (one from a clipboard owner that
// answers once and goes away, under X), the menu's commands, the table
// dialog (edits, reset, loading random table files, OK or Cancel), tables
// and modes, resizing, opening and saving files in every encoding, and a
// second start that hands a file over. Questions get random answers. After
// every step what must hold is checked: in terminal mode a pane that follows
// another holds the full conversion of it; a saved file decodes to the text
// of the pane it was written from; an opened file's text is in a pane; the
// settings file stays readable. A crash or a sanitizer report ends the
// program, and the seed and the last steps are printed then too.
//
//   LEXORIA_SESSION_SEED=N     the seed (default: from the clock; printed)
//   LEXORIA_SESSION_SECONDS=N  how long (default 20)
//   LEXORIA_SESSION_STEPS=N    stop after step N (a replay of a failure)
//   LEXORIA_SESSION_VERBOSE=1  print each step and the panes after it
#include "helper_session.h"

#include "app/commands.h"
#include "app/lexoriaapp.h"
#include "app/qtsettingsstore.h"
#include "document/filedialogs.h"
#include "document/lexoriadoc.h"
#include "lexoria/core/codepage.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"
#include "lexoria/core/textformat.h"
#include "platform/codepages.h"
#include "program/program.h"
#include "ui/actioncollection.h"
#include "ui/lexoriaview.h"
#include "ui/mainframe.h"
#include "ui/tabledlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

using namespace lexoria;
using namespace lexoria::testing;

namespace {

const QString Program = QStringLiteral(LEXORIA_BINARY_DIR "/lexoria");

// The seed and the last steps, kept where a signal handler can print them.
struct Journal
{
    static constexpr int Kept = 40;
    char lines[Kept][200] {};
    unsigned long long seed = 0;
    long step = 0;
    char replay[400] {};

    void add(long number, const QString &what)
    {
        step = number;
        std::snprintf(lines[number % Kept], sizeof lines[0], "  step %ld: %s\n", number,
            what.left(170).toUtf8().constData());
    }
    // Async-signal-safe: only write(2) on what is already formatted.
    void print() const
    {
        const auto put = [](const char *s) { (void)!::write(2, s, std::strlen(s)); };
        put("---- random session: the last steps\n");
        for (long n = std::max(1L, step - Kept + 1); n <= step; ++n)
            put(lines[n % Kept]);
        put(replay);
    }
};
Journal journal;

void onFatalSignal(int sig)
{
    journal.print();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#if defined(__SANITIZE_ADDRESS__)
void onSanitizerDeath()
{
    journal.print();
}
#endif

unsigned long long envNumber(const char *name, unsigned long long fallback)
{
    bool ok = false;
    const unsigned long long v = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? v : fallback;
}

// Answers every question at random (from its own generator, so that the
// number of questions a step meets does not shift the steps after it).
class RandomPrompter : public Prompter
{
public:
    std::mt19937_64 rng;
    QStringList shown;

    Answer show(const QString &text, Buttons buttons, Icon) override
    {
        shown.append(text);
        switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return rng() % 2 ? Answer::Yes : Answer::No;
        case Buttons::YesNoCancel:
            return std::array { Answer::Yes, Answer::No, Answer::Cancel }[rng() % 3];
        }
        return Answer::Cancel;
    }
};

// The open and save dialogs: each answers once with the name set for it
// ("" cancels).
class ChosenFiles : public FileDialogs
{
public:
    QString open, save;
    QString getOpenFileName(const QString &) override { return std::exchange(open, QString()); }
    QString getSaveFileName(const QString &, const QString &) override
    {
        return std::exchange(save, QString());
    }
};

// What typing is made of.
const char *const Pieces[] = { "а", "б", "в", "г", "д", "е", "ё", "ж", "з", "и", "й", "к", "л", "м",
    "н", "о", "п", "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
    "А", "Ё", "Ж", "Щ", "Ъ", "Я", "a", "b", "c", "e", "h", "i", "j", "k", "s", "x", "y", "z", "A",
    "C", "S", "Y", "Z", "'", "\"", "`", "#", " ", " ", "\n", "\n", "1", "€", "ü", "😀", "👍🏽",
    "\t", "zh", "sh", "shh", "ch", "ya", "yu", "e'", "''", "\r\n" };

enum class Sync { None, CyrLat, LatCyr };

struct Step
{
    const char *name;
    int weight;
    std::function<void()> run;
};

class RandomSession
{
public:
    RandomSession(CMainFrame &frame, CLexoriaDoc &doc, CLexoriaApp &app, RandomPrompter &prompter,
        ChosenFiles &files, const QString &dir)
        : m_frame(frame)
        , m_doc(doc)
        , m_app(app)
        , m_prompter(prompter)
        , m_files(files)
        , m_dir(dir)
        , m_settingsFile(QtSettingsStore().fileName())
    {
    }

    QString failure; // empty while everything holds
    long steps = 0;
    // How often each check ran, for the closing line.
    struct Counts
    {
        long follows = 0, saved = 0, opened = 0, settings = 0, dialogs = 0, handed = 0,
             passingOwner = 0;
    } counts;

    void run(unsigned long long seed, qint64 ms, long maxSteps)
    {
        m_rng.seed(seed);
        const std::vector<Step> all = table();
        int total = 0;
        for (const Step &s : all)
            total += s.weight;
        QElapsedTimer clock;
        clock.start();
        while (failure.isEmpty() && (maxSteps ? steps < maxSteps : clock.elapsed() < ms)) {
            ++steps;
            m_prompter.rng.seed(seed ^ (0x9E3779B97F4A7C15ull * std::uint64_t(steps)));
            int chosen = int(m_rng() % unsigned(total));
            const Step *step = &all.front();
            for (const Step &s : all) {
                if ((chosen -= s.weight) < 0) {
                    step = &s;
                    break;
                }
            }
            m_what = QString::fromLatin1(step->name);
            journal.add(steps, m_what + QStringLiteral(" (under way)"));
            // Where a save that a question leads to goes.
            m_files.open.clear();
            m_files.save = m_dir
                + QStringLiteral("/asked%1.%2").arg(pick(3)).arg(chance(50) ? u"tlt" : u"txt");
            step->run();
            journal.add(steps, m_what);
            QApplication::processEvents();
            if (m_verbose)
                std::fprintf(stderr, "step %ld: %s\n  upper %s\n  lower %s\n", steps,
                    qPrintable(m_what), qPrintable(show(pane(true).GetPaneText())),
                    qPrintable(show(pane(false).GetPaneText())));
            if (failure.isEmpty())
                checkAfterStep();
        }
    }

private:
    std::uint64_t pick(std::uint64_t n) { return n ? m_rng() % n : 0; }
    bool chance(int percent) { return int(m_rng() % 100) < percent; }
    void fail(const QString &why)
    {
        if (failure.isEmpty())
            failure = why;
    }

    CLexoriaView &pane(bool upper)
    {
        return upper ? static_cast<CLexoriaView &>(*m_frame.upperPane()) : *m_frame.lowerPane();
    }

    QString randomText(int pieces)
    {
        QString s;
        for (int i = 0; i < pieces; ++i)
            s += QString::fromUtf8(Pieces[pick(std::size(Pieces))]);
        return s;
    }

    // Key events as a keyboard sends them: one event a character (a pair
    // of surrogates is one character), Enter for a line end.
    void typeInto(QWidget *w, const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r')
                continue;
            if (c == u'\n') {
                pressKey(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            } else if (c.isHighSurrogate() && i + 1 < text.size()) {
                pressKey(w, Qt::Key_unknown, Qt::NoModifier, text.mid(i, 2));
                ++i;
            } else if (c == u'\t') {
                pressKey(w, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
            } else {
                pressKey(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            }
        }
    }

    bool trigger(Command id)
    {
        m_frame.actions().updateActions();
        QAction *a = m_frame.actions().action(id);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        QApplication::processEvents();
        return true;
    }

    // Edits: the pane that was meant, its text and the other's before.
    struct Before
    {
        bool upper;
        Text mine, other;
    };
    // The pane the window's commands act on.
    bool activeIsUpper() const
    {
        return m_frame.activePane() == static_cast<CLexoriaView *>(m_frame.upperPane());
    }

    Before before(bool upper)
    {
        return { upper, pane(upper).GetPaneText(), pane(!upper).GetPaneText() };
    }

    void afterEdit(const Before &b)
    {
        const Text mine = pane(b.upper).GetPaneText();
        const Text other = pane(!b.upper).GetPaneText();
        const bool follows = m_app.TerminalMode != 0
            && (b.upper ? m_app.DirectionCyrLat != 0 : m_app.DirectionLatCyr != 0);
        const Sync own = b.upper ? Sync::CyrLat : Sync::LatCyr;
        if (mine == b.mine && other == b.other)
            return;
        if (follows && m_sync == own) {
            checkFollows(b.upper);
            return;
        }
        m_sync = Sync::None;
    }

    // The pane that follows holds the full conversion of the one typed in.
    void checkFollows(bool upper)
    {
        Text want = pane(upper).GetPaneText();
        const ConvertStatus status = upper ? m_app.CyrToLat(want) : m_app.LatToCyr(want);
        if (status != ConvertStatus::Done) {
            m_sync = Sync::None;
            return;
        }
        const Text got = pane(!upper).GetPaneText();
        ++counts.follows;
        if (got != want)
            fail(QStringLiteral("in terminal mode the %1 pane is not the full conversion of the "
                                "%2: %3 instead of %4")
                     .arg(upper ? u"lower" : u"upper", upper ? u"upper" : u"lower",
                         show(got).left(300), show(want).left(300)));
    }

    void checkAfterStep()
    {
        // The settings file: readable, and the store reads it.
        if (steps % 10 == 0) {
            const QString conf = m_settingsFile;
            if (QFile::exists(conf)) {
                ++counts.settings;
                QSettings s(conf, QSettings::IniFormat);
                (void)s.allKeys();
                if (s.status() != QSettings::NoError)
                    fail(QStringLiteral("the settings file is not readable: ") + conf);
                QtSettingsStore fresh(conf);
                (void)fresh.ReadInt(Settings::CurrentTable.section, Settings::CurrentTable.name, 1);
            }
        }
        // An unexpected dialog would stop every later step.
        if (QWidget *modal = QApplication::activeModalWidget())
            fail(QStringLiteral("a dialog stayed open after the step: ") + modal->windowTitle());
    }

    static Text decodeFile(const QByteArray &bytes, TextEncoding encoding, bool mark)
    {
        const auto codec = systemTextCodec(encoding);
        return codec
            ? codec->decode(std::string_view(bytes.constData(), size_t(bytes.size())), mark)
            : Text();
    }

    QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // --- The steps ---------------------------------------------------------

    void moveCursor(QWidget *w)
    {
        static const int keys[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
            Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp };
        for (int n = int(pick(4)); n > 0; --n) {
            const Qt::KeyboardModifiers mods = chance(20) ? Qt::ControlModifier
                : chance(20)                              ? Qt::ShiftModifier
                                                          : Qt::NoModifier;
            pressKey(w, keys[pick(std::size(keys))], mods);
        }
    }

    void typing()
    {
        const bool upper = chance(50);
        CLexoriaView &p = focusPane(upper);
        if (p.GetPaneText().size() > 3000) {
            m_what += QStringLiteral(" (all deleted first)");
            const Before b = before(upper);
            pressKey(&p, Qt::Key_A, Qt::ControlModifier);
            pressKey(&p, Qt::Key_Delete);
            afterEdit(b);
        }
        moveCursor(&p);
        const QString text = randomText(1 + int(pick(10)));
        m_what += QStringLiteral(" %1: %2").arg(upper ? u"upper" : u"lower", text);
        const Before b = before(upper);
        typeInto(&p, text);
        afterEdit(b);
    }

    void keys()
    {
        const bool upper = chance(50);
        CLexoriaView &p = focusPane(upper);
        static const std::pair<int, Qt::KeyboardModifiers> keys[] = { { Qt::Key_Backspace,
                                                                          Qt::NoModifier },
            { Qt::Key_Delete, Qt::NoModifier }, { Qt::Key_Backspace, Qt::ShiftModifier },
            { Qt::Key_Backspace, Qt::ControlModifier }, { Qt::Key_Delete, Qt::ControlModifier },
            { Qt::Key_Left, Qt::ShiftModifier }, { Qt::Key_Right, Qt::ShiftModifier },
            { Qt::Key_Home, Qt::ShiftModifier }, { Qt::Key_Return, Qt::NoModifier },
            { Qt::Key_Return, Qt::ShiftModifier }, { Qt::Key_A, Qt::ControlModifier },
            { Qt::Key_Up, Qt::NoModifier }, { Qt::Key_End, Qt::NoModifier } };
        m_what += upper ? QStringLiteral(" upper:") : QStringLiteral(" lower:");
        const Before b = before(upper);
        for (int n = 1 + int(pick(6)); n > 0; --n) {
            const auto &[key, mods] = keys[pick(std::size(keys))];
            m_what += QStringLiteral(" %1/%2").arg(key, 0, 16).arg(int(mods) >> 25);
            pressKey(&p, key, mods, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        }
        afterEdit(b);
    }

    // Focuses a pane as a click would; the window's commands then act on the
    // active pane, which is the one focused last.
    CLexoriaView &focusPane(bool upper)
    {
        CLexoriaView &p = pane(upper);
        m_frame.activateWindow();
        p.setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        return p;
    }

    void undoRedo()
    {
        const bool upper = chance(50);
        CLexoriaView &p = focusPane(upper);
        const int how = int(pick(4));
        const bool viaMenu = how == 3;
        const bool target = viaMenu ? activeIsUpper() : upper;
        const Before b = before(target);
        switch (how) {
        case 0:
            m_what += QStringLiteral(" Ctrl+Z");
            pressKey(&p, Qt::Key_Z, Qt::ControlModifier);
            break;
        case 1:
            m_what += QStringLiteral(" Ctrl+Y");
            pressKey(&p, Qt::Key_Y, Qt::ControlModifier);
            break;
        case 2:
            m_what += QStringLiteral(" Ctrl+Shift+Z");
            pressKey(&p, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        default:
            m_what += QStringLiteral(" menu undo");
            trigger(CMD_UNDO);
        }
        m_what += target ? QStringLiteral(" upper") : QStringLiteral(" lower");
        afterEdit(b);
    }

    void clipboard()
    {
        const bool upper = chance(50);
        CLexoriaView &p = focusPane(upper);
        moveCursor(&p);
        const int how = int(pick(6));
        // Copy, cut and one of the pastes go through the menu.
        const bool viaMenu = how == 1 || how == 3 || how == 4;
        const bool target = viaMenu ? activeIsUpper() : upper;
        const Before b = before(target);
        switch (how) {
        case 0:
        case 1: {
            const QString text = randomText(1 + int(pick(30)));
            m_what += QStringLiteral(" paste %1").arg(text);
            QApplication::clipboard()->setText(text);
            if (how == 0)
                pressKey(&p, Qt::Key_V, Qt::ControlModifier);
            else
                trigger(CMD_PASTE);
            break;
        }
        case 2: {
            // Rich text with a plain form, as a browser offers it.
            const QString text = randomText(1 + int(pick(10)));
            m_what += QStringLiteral(" paste html %1").arg(text);
            auto *mime = new QMimeData;
            mime->setHtml(QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>"));
            if (chance(70))
                mime->setText(text);
            QApplication::clipboard()->setMimeData(mime);
            pressKey(&p, Qt::Key_V, Qt::ControlModifier);
            break;
        }
        case 3:
            m_what += QStringLiteral(" copy");
            trigger(CMD_COPY);
            break;
        case 4:
            m_what += QStringLiteral(" cut");
            trigger(CMD_CUT);
            break;
        default:
            pasteFromOwnerThatGoes(p);
        }
        m_what += target ? QStringLiteral(" upper") : QStringLiteral(" lower");
        afterEdit(b);
    }

    // A program that holds the clipboard, answers one request and ends:
    // the pane must insert what it got, or nothing, and go on.
    void pasteFromOwnerThatGoes(CLexoriaView &p)
    {
        const QString text = randomText(1 + int(pick(12)));
        m_what += QStringLiteral(" paste from a passing owner %1").arg(text);
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
            m_what += QStringLiteral(" (no X: plain paste)");
            QApplication::clipboard()->setText(text);
            pressKey(&p, Qt::Key_V, Qt::ControlModifier);
            return;
        }
        ++counts.passingOwner;
        QProcess owner;
        owner.start(QStringLiteral("xclip"),
            { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-loops"),
                QStringLiteral("1") });
        if (!owner.waitForStarted(5000))
            return;
        owner.write(text.toUtf8());
        owner.closeWriteChannel();
        // Until it owns the clipboard (a change that this program sees).
        QElapsedTimer wait;
        wait.start();
        while (!QApplication::clipboard()->ownsClipboard() && wait.elapsed() < 300)
            QTest::qWait(10);
        QTest::qWait(20);
        pressKey(&p, Qt::Key_V, Qt::ControlModifier);
        if (!owner.waitForFinished(200)) {
            owner.kill();
            owner.waitForFinished(1000);
        }
    }

    void command()
    {
        static const Command commands[]
            = { CMD_CYR_TO_LAT, CMD_LAT_TO_CYR, CMD_CYR_TO_LAT, CMD_LAT_TO_CYR, CMD_TERMINAL_TOGGLE,
                  CMD_TERMINAL_ON, CMD_TERMINAL_OFF, CMD_TERMINAL_BOTH, CMD_TERMINAL_CYR_LAT,
                  CMD_TERMINAL_LAT_CYR, CMD_TERMINAL_ON, CMD_NEW_TEXT, CMD_SELECT_ALL,
                  CMD_NEXT_PANE, CMD_PREV_PANE, CMD_VIEW_TOOLBAR, CMD_VIEW_STATUS_BAR,
                  CMD_SAVE_WINDOWS_1251, CMD_SAVE_UTF8, CMD_SAVE_KOI8_R, CMD_SAVE_IBM866,
                  CMD_COLOR_CYR, CMD_COLOR_LAT, CMD_RECENT_FILE_1, Command(CMD_RECENT_FILE_1 + 1) };
        const Command id = commands[pick(std::size(commands))];
        m_what += QStringLiteral(" %1").arg(int(id));
        m_frame.setColorChooser([this](QWidget *) -> std::optional<QColor> {
            if (chance(30))
                return std::nullopt;
            return QColor::fromRgb(QRgb(m_rng() & 0xFFFFFF));
        });
        const Text upper = pane(true).GetPaneText(), lower = pane(false).GetPaneText();
        if (!trigger(id)) {
            m_what += QStringLiteral(" (disabled)");
            return;
        }
        switch (int(id)) {
        case CMD_CYR_TO_LAT:
        case CMD_LAT_TO_CYR: {
            const bool fromUpper = id == CMD_CYR_TO_LAT;
            if (pane(fromUpper).GetPaneText() != (fromUpper ? upper : lower)) {
                fail(QStringLiteral("a conversion changed the pane it converts from"));
                return;
            }
            m_sync = fromUpper ? Sync::CyrLat : Sync::LatCyr;
            checkFollows(fromUpper);
            break;
        }
        case CMD_NEW_TEXT:
        case CMD_RECENT_FILE_1:
        case CMD_RECENT_FILE_1 + 1:
            if (pane(true).GetPaneText() != upper || pane(false).GetPaneText() != lower)
                m_sync = Sync::None;
            break;
        default:
            break;
        }
    }

    // A whole conversion, often with the terminal mode that follows it on:
    // the steps after it check that the other pane keeps up.
    void convert()
    {
        const bool fromUpper = chance(60);
        if (chance(60)) {
            trigger(CMD_TERMINAL_ON);
            trigger(fromUpper ? CMD_TERMINAL_CYR_LAT : CMD_TERMINAL_LAT_CYR);
            m_what += QStringLiteral(" terminal mode on,");
        }
        m_what += fromUpper ? QStringLiteral(" to Latin") : QStringLiteral(" to Cyrillic");
        const Text from = pane(fromUpper).GetPaneText();
        if (!trigger(fromUpper ? CMD_CYR_TO_LAT : CMD_LAT_TO_CYR))
            return;
        if (pane(fromUpper).GetPaneText() != from) {
            fail(QStringLiteral("a conversion changed the pane it converts from"));
            return;
        }
        m_sync = fromUpper ? Sync::CyrLat : Sync::LatCyr;
        checkFollows(fromUpper);
    }

    void tableDialog()
    {
        const bool user = chance(70);
        m_what += user ? QStringLiteral(" user") : QStringLiteral(" gost");
        bool opened = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dlg = qobject_cast<CTableDlg *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            poll.stop();
            opened = true;
            ++counts.dialogs;
            driveTableDialog(*dlg, user);
            if (dlg->isVisible())
                dlg->reject();
        });
        poll.start();
        trigger(user ? CMD_TABLE_USER : CMD_TABLE_GOST);
        poll.stop();
        if (!opened)
            m_what += QStringLiteral(" (did not open)");
        m_sync = Sync::None; // the table in use may have changed
    }

    QString randomTableFile()
    {
        const QString path = m_dir + QStringLiteral("/t%1.table").arg(pick(4));
        QByteArray bytes;
        Table t = builtinGostTable();
        for (int n = int(pick(8)); n > 0; --n) {
            const QString text = randomText(int(pick(4))).remove(u'\n').remove(u'\r');
            const auto cps = fromUtf8(text.toStdString());
            t[pick(TableSize)] = cps;
        }
        const auto file = formatTableFile(t);
        bytes = file ? QByteArray::fromStdString(*file) : QByteArray();
        switch (pick(5)) {
        case 0: // damaged somewhere
            if (!bytes.isEmpty())
                bytes[qsizetype(pick(std::uint64_t(bytes.size())))] = char(m_rng());
            break;
        case 1: // cut short
            bytes.truncate(qsizetype(pick(std::uint64_t(bytes.size()) + 1)));
            break;
        case 2: // CR LF and a mark
            bytes.replace("\n", "\r\n");
            bytes.prepend("\xEF\xBB\xBF");
            break;
        default:
            break;
        }
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }

    void driveTableDialog(CTableDlg &d, bool user)
    {
        d.setFileChooser([this](QWidget *, CTableDlg::FileRole role) {
            if (chance(15))
                return QString();
            return role == CTableDlg::FileRole::Load ? randomTableFile()
                                                     : m_dir + QStringLiteral("/saved.table");
        });
        for (int n = int(pick(5)); n > 0; --n) {
            switch (pick(user ? 5 : 1)) {
            case 0:
                m_what += QStringLiteral(" box");
                QTest::mouseClick(d.useTableBox(), Qt::LeftButton);
                break;
            case 1: {
                const int row = int(pick(TableSize));
                const QString text = randomText(int(pick(4))).remove(u'\n').remove(u'\r');
                m_what += QStringLiteral(" edit %1=%2").arg(row).arg(text);
                d.TableList->setCurrentCell(row, 0);
                d.TableList->setFocus();
                pressKey(d.TableList, Qt::Key_F2);
                QLineEdit *editor = nullptr;
                for (QLineEdit *e : d.TableList->findChildren<QLineEdit *>()) {
                    if (e->isVisible())
                        editor = e;
                }
                if (editor) {
                    pressKey(editor, Qt::Key_A, Qt::ControlModifier);
                    pressKey(editor, Qt::Key_Backspace);
                    typeInto(editor, text);
                    pressKey(editor, chance(80) ? Qt::Key_Return : Qt::Key_Escape);
                }
                break;
            }
            case 2:
                if (d.resetButton()->isVisible()) {
                    m_what += QStringLiteral(" reset");
                    QTest::mouseClick(d.resetButton(), Qt::LeftButton);
                }
                break;
            case 3:
                m_what += QStringLiteral(" load");
                QTest::mouseClick(d.loadButton(), Qt::LeftButton);
                break;
            default:
                m_what += QStringLiteral(" save");
                QTest::mouseClick(d.saveButton(), Qt::LeftButton);
                break;
            }
            QApplication::processEvents();
        }
        if (chance(60)) {
            m_what += QStringLiteral(" OK");
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
        } else {
            m_what += QStringLiteral(" Cancel");
            QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
        }
    }

    void resize()
    {
        const int w = 200 + int(pick(1000)), h = 150 + int(pick(800));
        m_what += QStringLiteral(" %1x%2").arg(w).arg(h);
        if (chance(10)) {
            m_frame.showMaximized();
        } else {
            m_frame.showNormal();
            m_frame.resize(w, h);
        }
        if (chance(50)) {
            const int top = int(pick(400));
            m_frame.splitter()->setSizes({ top, 400 - top });
        }
        QApplication::processEvents();
    }

    // A file of random text in a random encoding, with or without a mark,
    // with the line ends of one system or another.
    QString writeRandomFile(QByteArray *bytesOut, const QString &prefix = QStringLiteral("f"))
    {
        const bool latin = chance(50);
        // A new name each time: asking for the document's own file again
        // only brings the window to the front.
        const QString path = m_dir
            + QStringLiteral("/%1%2.%3")
                  .arg(prefix)
                  .arg(++m_filesMade)
                  .arg(latin ? u"tlt" : u"txt");
        QString text = randomText(int(pick(40)));
        const char *ends[] = { "\n", "\r\n", "\r" };
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QStringLiteral("\n"), QString::fromLatin1(ends[pick(3)]));
        const TextEncoding enc = textEncodings()[pick(textEncodings().size())].encoding;
        const bool mark = enc == TextEncoding::Utf8 && chance(40);
        const auto codec = systemTextCodec(enc);
        const Text cps = fromUtf8(text.toStdString());
        std::optional<std::string> bytes = codec ? codec->encode(cps, mark) : std::nullopt;
        if (!bytes) // characters the code page lacks: UTF-8 then
            bytes = TextCodec::utf8().encode(cps, mark);
        if (chance(5)) // a byte that is not UTF-8
            bytes->push_back(char(0xFF));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes->data(), qint64(bytes->size()));
        *bytesOut = QByteArray::fromStdString(*bytes);
        m_what += QStringLiteral(" %1 (%2%3, %4 bytes)")
                      .arg(QFileInfo(path).fileName(),
                          QString::fromLatin1(textEncodingName(enc).name.data(),
                              qsizetype(textEncodingName(enc).name.size())),
                          mark ? u" with mark" : u"")
                      .arg(bytes->size());
        return path;
    }

    // An opened file's text is in one of the panes, decoded as the document
    // says it was read.
    void checkOpened(const QString &path)
    {
        // Not when the question about unsaved changes was answered Cancel.
        if (m_doc.path() != path || m_doc.IsTextModified())
            return;
        const CLexoriaDoc::FileFormat &f = m_doc.fileFormat();
        const Text want = decodeFile(readFile(path), f.encoding, f.byteOrderMark);
        ++counts.opened;
        if (pane(true).GetPaneText() != want && pane(false).GetPaneText() != want)
            fail(QStringLiteral("the opened file's text is in neither pane: %1; upper %2; lower %3")
                     .arg(show(want).left(200), show(pane(true).GetPaneText()).left(200),
                         show(pane(false).GetPaneText()).left(200)));
    }

    void open()
    {
        QByteArray bytes;
        const QString path = writeRandomFile(&bytes);
        m_files.open = chance(90) ? path : QString();
        trigger(CMD_OPEN);
        m_sync = Sync::None;
        checkOpened(path);
    }

    void reopen()
    {
        const Command id = Command(CMD_REOPEN_WINDOWS_1251 + int(pick(textEncodings().size())));
        m_what += QStringLiteral(" %1").arg(int(id));
        if (!trigger(id)) {
            m_what += QStringLiteral(" (disabled)");
            return;
        }
        m_sync = Sync::None;
        checkOpened(m_doc.path());
    }

    // A saved file decodes, in the encoding it was saved in, to the text of
    // the pane it was written from.
    void save()
    {
        const bool as = chance(60);
        QString path = m_doc.path();
        if (as || path.isEmpty()) {
            path = m_dir + QStringLiteral("/s%1.%2").arg(pick(4)).arg(chance(50) ? u"tlt" : u"txt");
            m_files.save = chance(90) ? path : QString();
        }
        m_what += QStringLiteral(" %1 %2").arg(as ? u"as" : u"").arg(QFileInfo(path).fileName());
        QFile::remove(path + QStringLiteral(".none"));
        const QDateTime stamp = QFileInfo(path).lastModified();
        const bool wasModified = m_doc.IsTextModified();
        trigger(as ? CMD_SAVE_AS : CMD_SAVE);
        const bool written = m_doc.path() == path && !m_doc.IsTextModified()
            && (wasModified || QFileInfo(path).lastModified() != stamp || as);
        if (!written || !QFile::exists(path))
            return;
        const CLexoriaDoc::FileFormat &f = m_doc.fileFormat();
        const Text got = decodeFile(readFile(path), f.encoding, f.byteOrderMark);
        const bool lower = path.endsWith(QLatin1String(".tlt"));
        ++counts.saved;
        if (got != pane(false).GetPaneText() && (lower || got != pane(true).GetPaneText()))
            fail(QStringLiteral("the saved file %1 does not read back as its pane: %2")
                     .arg(QFileInfo(path).fileName(), show(got).left(200)));
    }

    void secondStart()
    {
        QByteArray bytes;
        const QString path = writeRandomFile(&bytes, QStringLiteral("handed"));
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir + QStringLiteral("/second-config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir + QStringLiteral("/second-data"));
        second.setProcessEnvironment(env);
        second.start(Program, { QStringLiteral("--"), path });
        QElapsedTimer wait;
        wait.start();
        while (second.state() != QProcess::NotRunning && wait.elapsed() < 30000)
            QTest::qWait(10);
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished();
            fail(QStringLiteral("the second start did not end within 30 s"));
            return;
        }
        if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0) {
            fail(QStringLiteral("the second start ended with %1: %2")
                     .arg(second.exitCode())
                     .arg(QString::fromLocal8Bit(second.readAllStandardError()).left(300)));
            return;
        }
        ++counts.handed;
        // The handed-over file opens once this window gets to it (unless a
        // question about unsaved changes was answered Cancel).
        wait.restart();
        while (m_doc.path() != path && wait.elapsed() < 2000)
            QTest::qWait(10);
        m_sync = Sync::None;
        checkOpened(path);
    }

    std::vector<Step> table()
    {
        return {
            { "type", 30, [this] { typing(); } },
            { "keys", 12, [this] { keys(); } },
            { "undo/redo", 8, [this] { undoRedo(); } },
            { "clipboard", 8, [this] { clipboard(); } },
            { "command", 14, [this] { command(); } },
            { "convert", 8, [this] { convert(); } },
            { "table dialog", 3, [this] { tableDialog(); } },
            { "resize", 3, [this] { resize(); } },
            { "open", 3, [this] { open(); } },
            { "reopen", 2, [this] { reopen(); } },
            { "save", 4, [this] { save(); } },
            { "second start", 1, [this] { secondStart(); } },
        };
    }

    CMainFrame &m_frame;
    CLexoriaDoc &m_doc;
    CLexoriaApp &m_app;
    RandomPrompter &m_prompter;
    ChosenFiles &m_files;
    QString m_dir;
    QString m_settingsFile;
    int m_filesMade = 0;
    bool m_verbose = qEnvironmentVariableIntValue("LEXORIA_SESSION_VERBOSE") != 0;
    std::mt19937_64 m_rng;
    QString m_what;
    Sync m_sync = Sync::None;
};

} // namespace

class TestRandomSession : public QObject
{
    Q_OBJECT

private slots:
    void randomSession();
};

void TestRandomSession::randomSession()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.path();
    for (const char *sub : { "config", "data", "run", "files", "second-config", "second-data" })
        QVERIFY(QDir().mkpath(base + QLatin1Char('/') + QLatin1String(sub)));
    QFile::setPermissions(base + QStringLiteral("/run"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (base + QStringLiteral("/run")).toLocal8Bit());

    const unsigned long long seed = envNumber("LEXORIA_SESSION_SEED",
        std::random_device {}() ^ (std::uint64_t(QDateTime::currentMSecsSinceEpoch()) << 20));
    const qint64 ms = qint64(envNumber("LEXORIA_SESSION_SECONDS", 20)) * 1000;
    const long maxSteps = long(envNumber("LEXORIA_SESSION_STEPS", 0));
    journal.seed = seed;
    std::snprintf(journal.replay, sizeof journal.replay,
        "replay: LEXORIA_SESSION_SEED=%llu LEXORIA_SESSION_STEPS=<the step> %s\n", seed,
        QCoreApplication::applicationFilePath().toLocal8Bit().constData());
    std::fprintf(stderr, "random session: seed %llu, %s\n", seed,
        maxSteps ? qPrintable(QStringLiteral("%1 steps").arg(maxSteps))
                 : qPrintable(QStringLiteral("%1 s").arg(ms / 1000)));
    for (const int sig : { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL })
        std::signal(sig, onFatalSignal);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(onSanitizerDeath);
#endif

    RandomPrompter prompter;
    ChosenFiles files;
    ProgramHooks hooks;
    hooks.prompter = &prompter;
    hooks.dialogs = &files;
    hooks.err = nullptr;
    QString failure;
    long steps = 0;
    RandomSession::Counts counts;
    QElapsedTimer clock;
    hooks.started = [&](CMainFrame &frame, CLexoriaDoc &doc) {
        QTimer::singleShot(0, &frame, [&] {
            clock.start();
            RandomSession session(
                frame, doc, doc.app(), prompter, files, base + QStringLiteral("/files"));
            session.run(seed, ms, maxSteps);
            failure = session.failure;
            steps = session.steps;
            counts = session.counts;
            doc.SetTextModified(false);
            frame.close();
            QCoreApplication::quit();
        });
    };
    const int exitCode = runProgram(QList<QByteArray> {}, hooks);
    const double minutes = double(clock.elapsed()) / 60000.0;
    std::fprintf(stderr, "random session: %ld steps in %.1f s (%.0f a minute)\n", steps,
        minutes * 60, minutes > 0 ? double(steps) / minutes : 0.0);
    std::fprintf(stderr,
        "random session: checked %ld conversions in terminal mode, %ld saved and %ld opened "
        "files, the settings file %ld times; %ld table dialogs, %ld second starts, %ld pastes "
        "from a passing owner\n",
        counts.follows, counts.saved, counts.opened, counts.settings, counts.dialogs, counts.handed,
        counts.passingOwner);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "random session: seed %llu, step %ld failed: %s\n", seed, steps,
            qPrintable(failure));
        journal.print();
        std::fprintf(stderr, "replay: LEXORIA_SESSION_SEED=%llu LEXORIA_SESSION_STEPS=%ld %s\n",
            seed, steps, qPrintable(QCoreApplication::applicationFilePath()));
        QFAIL(qPrintable(failure));
    }
    QCOMPARE(exitCode, 0);
}

QTEST_MAIN(TestRandomSession)
#include "tst_ui_randomsession.moc"
