#include "document/lexoriadoc.h"

#include "app/lexoriaapp.h"
#include "app/texts.h"
#include "document/mailsender.h"
#include "document/rawfile.h"
#include "document/waitcursor.h"
#include "lexoria/core/codepage.h"
#include "lexoria/core/editeffect.h"
#include "platform/codepages.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <string>

namespace lexoria {

CLexoriaDoc::CLexoriaDoc(
    CLexoriaApp &app, Prompter &prompter, FileDialogs *dialogs, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_prompter(prompter)
    , m_dialogs(dialogs)
    , m_title(text(TXT_UNTITLED))
    , m_recent(4)
    , m_mail(std::make_unique<MailSender>(*this, prompter))
{
    connect(&m_recent, &RecentFileList::changed, this, &CLexoriaDoc::recentFilesChanged);
    // The other pane holds the conversion by the table that was in use; with
    // another table (or other modes) only a whole conversion is right again.
    connect(&m_app, &CLexoriaApp::modesChanged, this, [this] { m_converted = {}; });
    declareCommands();
}

CLexoriaDoc::~CLexoriaDoc() = default;

void CLexoriaDoc::attachPane(PaneLink *pane)
{
    if (pane)
        m_panes.push_back(pane);
}

void CLexoriaDoc::detachPanes()
{
    m_panes.clear();
}

void CLexoriaDoc::ConvertCyrToLat()
{
    convert(upperPane(), lowerPane(), true);
}

void CLexoriaDoc::ConvertLatToCyr()
{
    convert(lowerPane(), upperPane(), false);
}

void CLexoriaDoc::convert(PaneLink *from, PaneLink *to, bool toLatin)
{
    if (!from || !to || from == to)
        return;
    Text t = from->GetPaneText();
    // The length is known before the result is built, so a result that is
    // too large costs no memory.
    bool tooLarge = toLatin && m_app.converter().cyrToLatLength(t) > MaxPaneResult;
    if (!tooLarge) {
        const ConvertStatus status = toLatin ? m_app.CyrToLat(t) : m_app.LatToCyr(t);
        tooLarge = status == ConvertStatus::TooLarge || t.size() > MaxPaneResult;
    }
    if (tooLarge) {
        m_converted = {};
        m_prompter.show(
            text(TXT_OUT_OF_MEMORY), Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        return;
    }
    to->SetPaneText(t);
    m_converted = { from, from->textVersion(), to->textVersion() };
}

namespace {

// An edit that took out line ends joined the lines after its own to it; in
// the other pane, which holds the conversion, the lines of the same numbers
// with the same line ends between them (no table entry holds one, else there
// is no effect) are what the joined line was converted to.
std::size_t joinedLength(const PaneLink &pane, int line, TextView removed)
{
    std::size_t length = pane.lineLength(line);
    for (std::size_t i = 0; i < removed.size() && length != PaneLink::npos; ++i) {
        const char32_t c = removed[i];
        if (c != U'\r' && c != U'\n')
            continue;
        ++length;
        if (c == U'\r' && i + 1 < removed.size() && removed[i + 1] == U'\n')
            continue;
        const std::size_t next = pane.lineLength(++line);
        length = next == PaneLink::npos ? PaneLink::npos : length + next;
    }
    return length;
}

} // namespace

// What the edit changes in the other pane is the core's to tell
// (editEffect); the document knows where the panes' lines are and whether the
// other pane still holds the conversion of the edited one.
bool CLexoriaDoc::convertEdit(
    PaneLink *from, PaneLink *to, bool toLatin, const PaneLink::Edit &edit)
{
    if (m_converted.from != from || m_converted.fromVersion != edit.versionBefore
        || m_converted.toVersion != to->textVersion() || edit.line < 0)
        return false;
    const std::size_t otherLength = joinedLength(*to, edit.line, edit.removed);
    if (otherLength == PaneLink::npos)
        return false;
    const EditConverters converters { m_app.converter(), m_app.faithfulConverter() };
    const LineEdit lineEdit { edit.column, edit.removed, edit.added, edit.lineText };
    const StretchStart *previous
        = m_converted.stretchLine == edit.line ? &m_converted.stretch : nullptr;
    const std::optional<EditEffect> effect
        = editEffect(converters, toLatin, lineEdit, otherLength, previous, MaxPaneResult);
    if (!effect)
        return false;
    const std::size_t size = to->textSize();
    if (effect->at + effect->length > otherLength
        || size - effect->length + effect->replacement.size() > MaxPaneResult)
        return false;
    if (!to->replaceInLine(edit.line, effect->at, effect->length, effect->replacement))
        return false;
    m_converted = { from, from->textVersion(), to->textVersion() };
    if (!toLatin) {
        m_converted.stretchLine = edit.line;
        m_converted.stretch = effect->stretch;
    }
    return true;
}

// The two rules for converting after a change, side by side; they differ on
// purpose. After an edit the edited pane's own direction must be on as well:
// the directions say whose edits the other pane follows, so that with one
// direction on, the other pane can be corrected by hand without its changes
// being written back. Opening a Cyrillic file is no edit of either pane, and
// in terminal mode the two panes are meant to agree, so the opened text gets
// its transliteration whichever direction is on.
bool CLexoriaDoc::convertsAfterEdit(const PaneLink *pane) const
{
    if (m_app.TerminalMode == 0)
        return false;
    if (pane == upperPane())
        return m_app.DirectionCyrLat != 0;
    if (pane == lowerPane())
        return m_app.DirectionLatCyr != 0;
    return false;
}

bool CLexoriaDoc::convertsAfterOpen() const
{
    return m_app.TerminalMode != 0;
}

void CLexoriaDoc::PaneEdited(PaneLink *pane, const PaneLink::Edit *edit)
{
    if (convertsAfterEdit(pane)) {
        const bool toLatin = pane == upperPane();
        PaneLink *other = toLatin ? lowerPane() : upperPane();
        if (!edit || !convertEdit(pane, other, toLatin, *edit))
            convert(pane, other, toLatin);
    }
    SetTextModified(true);
}

void CLexoriaDoc::SetTextModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void CLexoriaDoc::SendTextInBody()
{
    m_mail->SendTextInBody();
}

void CLexoriaDoc::SendMailNote(const Text &text)
{
    m_mail->SendMailNote(text);
}

void CLexoriaDoc::SendTextAsAttachment()
{
    m_mail->SendTextAsAttachment();
}

Text CLexoriaDoc::paneText(bool transliterated) const
{
    const PaneLink *pane = transliterated ? lowerPane() : upperPane();
    return pane ? pane->GetPaneText() : Text();
}

QString CLexoriaDoc::title() const
{
    return m_title.isEmpty() ? text(TXT_UNTITLED) : m_title;
}

void CLexoriaDoc::declareCommands()
{
    handle(CMD_CYR_TO_LAT).does([this] { ConvertCyrToLat(); }).enabledWhen([this] {
        return upperPane() && !upperPane()->isPaneEmpty();
    });
    handle(CMD_LAT_TO_CYR).does([this] { ConvertLatToCyr(); }).enabledWhen([this] {
        return lowerPane() && !lowerPane()->isPaneEmpty();
    });
    handle(CMD_NEW_TEXT).does([this] { NewTextCommand(); });
    handle(CMD_OPEN).does([this] { OpenCommand(); });
    handle(CMD_SAVE).does([this] { SaveCurrent(); });
    handle(CMD_SAVE_AS).does([this] { SaveDocument(QString(), true); });
    const std::span<const TextEncodingName> encodings = textEncodings();
    for (std::size_t i = 0; i < encodings.size(); ++i) {
        const TextEncoding encoding = encodings[i].encoding;
        handle(Command(CMD_REOPEN_WINDOWS_1251 + i))
            .does([this, encoding] { ReopenInEncoding(encoding); })
            .enabledWhen([this] { return !m_path.isEmpty(); });
        handle(Command(CMD_SAVE_WINDOWS_1251 + i))
            .does([this, encoding] { setSaveEncoding(encoding); })
            .checkedWhen([this, encoding] { return m_format.encoding == encoding; });
    }
    handle(CMD_SEND_IN_BODY).does([this] { SendTextInBody(); });
    handle(CMD_SEND_ATTACHMENT).does([this] { SendTextAsAttachment(); });
    for (int i = 0; i < RecentFileCommands; ++i) {
        handle(Command(CMD_RECENT_FILE_1 + i))
            .does([this, i] { openRecent(i); })
            .enabledWhen([this, i] { return i < m_recent.count(); });
    }
}

} // namespace lexoria