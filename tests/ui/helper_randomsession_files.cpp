// The random session's steps with files and dialogs: the table dialog and
// random table files, resizing, opening, reopening and saving in every
// encoding, and a second start that hands a file over.
#include "helper_randomsession.h"

#include "helper_session.h"
#include "lexoria/core/codepage.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"
#include "platform/codepages.h"
#include "ui/lexoriaview.h"
#include "ui/mainframe.h"
#include "ui/tabledlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace lexoria::testing {

namespace {

const QString Program = QStringLiteral(LEXORIA_BINARY_DIR "/lexoria");

} // namespace

void RandomSession::tableDialog()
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

QString RandomSession::randomTableFile()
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

void RandomSession::driveTableDialog(CTableDlg &d, bool user)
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

void RandomSession::resize()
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
QString RandomSession::writeRandomFile(QByteArray *bytesOut, const QString &prefix)
{
    const bool latin = chance(50);
    // A new name each time: asking for the document's own file again
    // only brings the window to the front.
    const QString path = m_dir
        + QStringLiteral("/%1%2.%3").arg(prefix).arg(++m_filesMade).arg(latin ? u"tlt" : u"txt");
    QString text = randomText(int(pick(40)));
    const char *ends[] = { "\n", "\r\n", "\r" };
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Now and then every line ends its own way, as in a file put together
    // from others.
    if (chance(25)) {
        QString mixed;
        for (QChar c : std::as_const(text))
            mixed += c == u'\n' ? QString::fromLatin1(ends[pick(3)]) : QString(c);
        text = mixed;
    } else {
        text.replace(QStringLiteral("\n"), QString::fromLatin1(ends[pick(3)]));
    }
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

void RandomSession::open()
{
    QByteArray bytes;
    const QString path = writeRandomFile(&bytes);
    m_files.open = chance(90) ? path : QString();
    trigger(CMD_OPEN);
    m_sync = Sync::None;
    checkOpened(path);
}

void RandomSession::reopen()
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
void RandomSession::save()
{
    const bool as = chance(60);
    QString path = m_doc.path();
    if (as || path.isEmpty()) {
        path = m_dir + QStringLiteral("/s%1.%2").arg(pick(4)).arg(chance(50) ? u"tlt" : u"txt");
        m_files.save = chance(90) ? path : QString();
    }
    m_what += QStringLiteral(" %1 %2").arg(as ? u"as" : u"").arg(QFileInfo(path).fileName());
    QFile::remove(path + QStringLiteral(".none"));
    const bool existed = QFile::exists(path);
    const QDateTime stamp = QFileInfo(path).lastModified();
    const QByteArray old = readFile(path);
    const bool wasModified = m_doc.IsTextModified();
    trigger(as ? CMD_SAVE_AS : CMD_SAVE);
    // Saved as the document's own file while it was unchanged, a save that
    // was refused (no to UTF-8 for a character the chosen encoding lacks)
    // leaves the document as it was: only a file that changed was written.
    const bool touched
        = !existed || QFileInfo(path).lastModified() != stamp || readFile(path) != old;
    const bool written
        = m_doc.path() == path && !m_doc.IsTextModified() && (wasModified || touched);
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

void RandomSession::secondStart()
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

} // namespace lexoria::testing
