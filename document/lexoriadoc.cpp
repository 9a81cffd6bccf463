#include "document/lexoriadoc.h"

#include "app/lexoriaapp.h"
#include "app/texts.h"
#include "document/mailsender.h"
#include "document/rawfile.h"
#include "document/waitcursor.h"
#include "lexoria/core/codepage.h"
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

// What an edit is converted with: the pass-order conversions, or the
// faithful ones while that way is on.
struct EditConversions
{
    const Converter &passOrder;
    const FaithfulConverter *faithful;

    bool isLatBreak(char32_t c) const
    {
        return faithful ? faithful->isLatBreak(c) : passOrder.isLatBreak(c);
    }
    std::size_t cyrToLatLength(TextView t) const { return passOrder.cyrToLatLength(t); }
    ConvertStatus cyrToLat(Text &t) const
    {
        return faithful ? faithful->cyrToLat(t) : passOrder.cyrToLat(t);
    }
    ConvertStatus latToCyr(Text &t) const
    {
        return faithful ? faithful->latToCyr(t) : passOrder.latToCyr(t);
    }
};

} // namespace

// Cyrillic to Latin replaces each letter on its own, so the edited letters
// alone are converted again; the faithful way writes a capital by the letter
// after it, so there the letter before the edit is converted again too, with
// the one after the edit as its context. Latin to Cyrillic depends on the neighbours up to
// the nearest character that no table entry holds, on either side. Line ends
// are such characters when no entry holds one, so the stretch stays within
// the edited line and the other pane's line of the same number.
bool CLexoriaDoc::convertEdit(
    PaneLink *from, PaneLink *to, bool toLatin, const PaneLink::Edit &edit)
{
    if (m_converted.from != from || m_converted.fromVersion != edit.versionBefore
        || m_converted.toVersion != to->textVersion() || edit.line < 0)
        return false;
    const EditConversions c { m_app.converter(), m_app.faithfulConverter() };
    if (!c.isLatBreak(U'\r') || !c.isLatBreak(U'\n'))
        return false;
    const std::size_t lineStart = to->lineOffset(edit.line);
    if (lineStart == PaneLink::npos)
        return false;
    const TextView line = edit.lineText;
    if (edit.position < edit.lineStart || edit.position - edit.lineStart + edit.added > line.size())
        return false;
    const std::size_t column = edit.position - edit.lineStart;

    std::size_t at = 0;
    std::size_t oldLength = 0;
    std::size_t begin = 0;
    Text replacement;
    if (toLatin) {
        const std::size_t from = c.faithful && column > 0 ? column - 1 : column;
        const std::size_t end = column + edit.added;
        at = c.cyrToLatLength(line.substr(0, from));
        oldLength
            = c.cyrToLatLength(line.substr(from, column - from)) + c.cyrToLatLength(edit.removed);
        const std::size_t length = c.cyrToLatLength(line.substr(from, end - from));
        replacement = Text(line.substr(from, end - from + (c.faithful && end < line.size())));
        if (at > MaxPaneResult || oldLength > MaxPaneResult || length > MaxPaneResult
            || c.cyrToLat(replacement) == ConvertStatus::TooLarge)
            return false;
        // A form's length does not depend on its neighbours.
        replacement.resize(length);
    } else {
        begin = column;
        while (begin > 0 && !c.isLatBreak(line[begin - 1]))
            --begin;
        std::size_t end = column + edit.added;
        while (end < line.size() && !c.isLatBreak(line[end]))
            ++end;
        replacement = Text(line.substr(begin, end - begin));
        if (c.latToCyr(replacement) == ConvertStatus::TooLarge)
            return false;
        // Keys typed at one place start their stretches at the same break:
        // the line before it is what it was at the last edit, and so is its
        // conversion in the other pane, so where that ends is known.
        // Converting it again would cost a keystroke in a long line the
        // line's length.
        if (m_converted.stretchLine == edit.line && m_converted.stretchBegin == begin) {
            at = m_converted.stretchAt;
        } else {
            Text before(line.substr(0, begin));
            if (c.latToCyr(before) == ConvertStatus::TooLarge)
                return false;
            at = before.size();
        }
        // The stretch's old conversion ends where the conversion of the rest
        // of the line begins in the other pane's line: whichever of the two
        // is shorter is converted.
        const std::size_t oldChars = end - begin - edit.added + edit.removed.size();
        const std::size_t otherLength = to->lineLength(edit.line);
        if (otherLength != PaneLink::npos && line.size() - end < oldChars) {
            Text after(line.substr(end));
            if (c.latToCyr(after) == ConvertStatus::TooLarge || at + after.size() > otherLength)
                return false;
            oldLength = otherLength - at - after.size();
        } else {
            Text old = Text(line.substr(begin, column - begin)) + edit.removed
                + Text(line.substr(column + edit.added, end - column - edit.added));
            if (c.latToCyr(old) == ConvertStatus::TooLarge)
                return false;
            oldLength = old.size();
        }
    }
    const std::size_t size = to->textSize();
    if (lineStart + at + oldLength > size || size - oldLength + replacement.size() > MaxPaneResult)
        return false;
    if (!to->replaceInLine(edit.line, lineStart + at, oldLength, replacement))
        return false;
    m_converted = { from, from->textVersion(), to->textVersion() };
    if (!toLatin) {
        m_converted.stretchLine = edit.line;
        m_converted.stretchBegin = begin;
        m_converted.stretchAt = at;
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