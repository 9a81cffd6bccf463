// The random session's checks of what must hold: after an edit in terminal
// mode the pane that follows holds the full conversion of the other; an
// opened file's text is in a pane; the settings file stays readable.
#include "helper_randomsession.h"

#include "app/qtsettingsstore.h"
#include "helper_session.h"
#include "lexoria/core/codepage.h"
#include "lexoria/core/settingskeys.h"
#include "platform/codepages.h"
#include "ui/lexoriaview.h"
#include "ui/mainframe.h"

#include <QApplication>
#include <QFile>
#include <QSettings>

namespace lexoria::testing {

RandomSession::Before RandomSession::before(bool upper)
{
    return { upper, pane(upper).GetPaneText(), pane(!upper).GetPaneText() };
}

void RandomSession::afterEdit(const Before &b)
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
void RandomSession::checkFollows(bool upper)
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
                 .arg(upper ? u"lower" : u"upper", upper ? u"upper" : u"lower", show(got).left(300),
                     show(want).left(300)));
}

void RandomSession::checkAfterStep()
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
    // What each pane counts of its text without reading it, which the edits
    // within a line go by, is what its text holds.
    for (bool upper : { true, false }) {
        const Text t = pane(upper).GetPaneText();
        if (pane(upper).textSize() != t.size())
            fail(QStringLiteral("the %1 pane counts %2 code points, its text holds %3")
                     .arg(upper ? u"upper" : u"lower")
                     .arg(pane(upper).textSize())
                     .arg(t.size()));
        int line = 0;
        for (std::size_t start = 0, i = 0; i <= t.size(); ++i) {
            if (i < t.size() && t[i] != U'\r' && t[i] != U'\n')
                continue;
            if (pane(upper).lineLength(line) != i - start)
                fail(QStringLiteral("line %1 of the %2 pane counts %3 code points, not %4")
                         .arg(line)
                         .arg(upper ? u"upper" : u"lower")
                         .arg(pane(upper).lineLength(line))
                         .arg(i - start));
            if (i + 1 < t.size() && t[i] == U'\r' && t[i + 1] == U'\n')
                ++i;
            start = i + 1;
            ++line;
        }
    }
    // An unexpected dialog would stop every later step.
    if (QWidget *modal = QApplication::activeModalWidget())
        fail(QStringLiteral("a dialog stayed open after the step: ") + modal->windowTitle());
}

Text RandomSession::decodeFile(const QByteArray &bytes, TextEncoding encoding, bool mark)
{
    const auto codec = systemTextCodec(encoding);
    return codec ? codec->decode(std::string_view(bytes.constData(), size_t(bytes.size())), mark)
                 : Text();
}

QByteArray RandomSession::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An opened file's text is in one of the panes, decoded as the document
// says it was read.
void RandomSession::checkOpened(const QString &path)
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

} // namespace lexoria::testing
