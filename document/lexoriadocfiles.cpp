// The document's files: opening, reading, encoding and saving them, and the
// messages their failures give.
#include "document/lexoriadoc.h"

#include "app/lexoriaapp.h"
#include "app/qttext.h"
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

namespace {

constexpr int InvalidFileCause = 6;
constexpr int EndOfFileCause = 14;

// What follows the last dot of the whole path; a dot in a folder name counts,
// so "/a.b/notes" has the extension "b/notes".
QString extensionOf(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// The same file: the same full path, or (links, bind mounts) the same inode.
bool sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    return Internal::sameFile(nativePath(a).toStdString(), nativePath(b).toStdString());
}

// A character as a message names it: itself and its code point.
QString shownCharacter(char32_t cp)
{
    return toQString(TextView(&cp, 1)) + QStringLiteral(" (")
        + QString::fromStdString(codePointName(cp)) + QLatin1Char(')');
}

QString encodingLabel(TextEncoding encoding)
{
    return QString::fromUtf8(textEncodingName(encoding).label);
}

} // namespace

void CLexoriaDoc::setPathAndTitle(const QString &path)
{
    m_path = path;
    m_title = fileNameOf(path);
    emit titleChanged();
}

void CLexoriaDoc::setUntitled()
{
    m_path.clear();
    m_title = text(TXT_UNTITLED);
    emit titleChanged();
}

std::optional<bool> CLexoriaDoc::fileKind(const QString &path, unsigned questionId)
{
    const QString ext = extensionOf(path);
    if (ext == QLatin1String("txt"))
        return false;
    if (ext == QLatin1String("tlt"))
        return true;
    switch (m_prompter.show(text(questionId), Prompter::Buttons::YesNo, Prompter::Icon::Question)) {
    case Prompter::Answer::Yes:
        return true;
    case Prompter::Answer::No:
        return false;
    default:
        return std::nullopt;
    }
}

void CLexoriaDoc::reportFileFailure(
    const Internal::FileResult &result, const QString &path, bool saving)
{
    using Kind = Internal::FileResult::Kind;
    const QString shown = QDir::toNativeSeparators(path);
    QString message;
    Prompter::Icon icon = Prompter::Icon::Exclamation;
    switch (result.kind) {
    case Kind::SystemError:
        message = formatText(
            TXT_FIRST_FILE_ERROR_CAUSE + unsigned(Internal::causeOfError(result.error)), { shown });
        break;
    case Kind::NotRegular:
        message = formatText(TXT_FIRST_FILE_ERROR_CAUSE + InvalidFileCause, { shown });
        break;
    case Kind::ShortRead:
        if (!saving)
            message = formatText(TXT_FIRST_FILE_ERROR_CAUSE + EndOfFileCause, { shown });
        break;
    case Kind::TooLarge:
        // Too large is no fault of the file: a notice, not a warning.
        if (!saving) {
            message = text(TXT_FILE_TOO_LARGE);
            icon = Prompter::Icon::None;
        }
        break;
    default:
        break;
    }
    if (message.isEmpty())
        message = text(saving ? TXT_SAVE_FAILED : TXT_OPEN_FAILED);
    m_prompter.show(message, Prompter::Buttons::Ok, icon);
}

void CLexoriaDoc::ClearPanes()
{
    if (m_panes.empty())
        return;
    upperPane()->SetPaneText(Text());
    lowerPane()->SetPaneText(Text());
}

bool CLexoriaDoc::StartNewText()
{
    ClearPanes();
    m_path.clear();
    m_encodingChosen = false;
    setFileFormat({});
    SetTextModified(false);
    emit titleChanged();
    return true;
}

bool CLexoriaDoc::IsTransliteratedFile(const QString &path)
{
    return fileKind(path, TXT_ASK_TRANSLITERATED_OPEN).value_or(false);
}

bool CLexoriaDoc::OpenTextFile(const QString &path)
{
    return readFile(path, std::nullopt) == OpenResult::Opened;
}

CLexoriaDoc::OpenResult CLexoriaDoc::readFile(
    const QString &path, std::optional<TextEncoding> encoding)
{
    const std::optional<bool> kind = fileKind(path, TXT_ASK_TRANSLITERATED_OPEN);
    if (!kind)
        return OpenResult::Cancelled;
    const bool transliterated = *kind;

    std::string bytes;
    const Internal::FileResult r = Internal::readTextFile(nativePath(path), bytes);
    if (!r.ok() && r.stage == Internal::FileResult::Stage::Open) {
        reportFileFailure(r, path, false);
        return OpenResult::Failed;
    }

    ClearPanes();
    SetTextModified(true);
    if (!r.ok()) {
        reportFileFailure(r, path, false);
        ClearPanes();
        return OpenResult::Failed;
    }

    // Unless told, a file is UTF-8 when its bytes say so and Windows-1251
    // otherwise; either way every byte comes back on saving.
    DetectedEncoding detected = detectTextEncoding(bytes);
    if (encoding) {
        detected.byteOrderMark = detected.byteOrderMark && *encoding == TextEncoding::Utf8;
        detected.encoding = *encoding;
    }
    const std::optional<TextCodec> codec = systemTextCodec(detected.encoding);
    if (!codec) {
        m_prompter.show(formatText(TXT_ENCODING_UNAVAILABLE, { encodingLabel(detected.encoding) }),
            Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        ClearPanes();
        return OpenResult::Failed;
    }
    const Text content = codec->decode(bytes, detected.byteOrderMark);
    m_encodingChosen = true;
    setFileFormat({ detected.encoding, detected.byteOrderMark, firstLineEnd(content) });
    SetTextModified(false);
    if (m_panes.empty())
        return OpenResult::Opened;
    if (transliterated) {
        lowerPane()->SetPaneText(content);
    } else {
        upperPane()->SetPaneText(content);
        if (convertsAfterOpen())
            ConvertCyrToLat();
    }
    return OpenResult::Opened;
}

bool CLexoriaDoc::SaveTextFile(const QString &path)
{
    bool transliterated = extensionOf(path) == QLatin1String("tlt");
    if (!transliterated) {
        switch (m_prompter.show(text(TXT_ASK_TRANSLITERATED_SAVE), Prompter::Buttons::YesNo,
            Prompter::Icon::Question)) {
        case Prompter::Answer::Yes:
            transliterated = true;
            break;
        case Prompter::Answer::No:
            break;
        default:
            return false; // dismissed: nothing is written
        }
    }
    PaneLink *source = transliterated ? lowerPane() : upperPane();
    const Text content = source ? source->GetPaneText() : Text();

    FileFormat format = m_format;
    const std::optional<std::string> bytes = encodeForSaving(content, path, &format);
    if (!bytes)
        return false;

    // The lower pane's text reaches the file by way of the upper pane; the
    // exchange is undone whatever the write's outcome, and neither setting is
    // an edit.
    Text upperText;
    if (transliterated && upperPane() && lowerPane() && upperPane() != lowerPane()) {
        upperText = upperPane()->GetPaneText();
        upperPane()->SetPaneText(content);
    }
    const Internal::FileResult r = Internal::writeFileSafely(nativePath(path), *bytes);
    if (transliterated && upperPane() && lowerPane() && upperPane() != lowerPane())
        upperPane()->SetPaneText(upperText);

    if (!r.ok()) {
        reportFileFailure(r, path, true);
        return false;
    }
    m_encodingChosen = true;
    format.lineEnd = firstLineEnd(content);
    setFileFormat(format);
    SetTextModified(false);
    return true;
}

std::optional<std::string> CLexoriaDoc::encodeForSaving(
    const Text &content, const QString &path, FileFormat *format)
{
    // A character the encoding lacks (pasted from elsewhere) would be lost or
    // replaced. A new text takes UTF-8 without asking; a file that has an
    // encoding of its own keeps it unless the person agrees to UTF-8, and
    // otherwise nothing is written and the file stays as it was.
    const QString shownPath = QDir::toNativeSeparators(path);
    std::size_t bad = 0;
    std::optional<std::string> bytes;
    if (const std::optional<TextCodec> codec = systemTextCodec(format->encoding)) {
        bytes = codec->encode(content, format->byteOrderMark, &bad);
    } else {
        m_prompter.show(formatText(TXT_ENCODING_UNAVAILABLE, { encodingLabel(format->encoding) }),
            Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        return std::nullopt;
    }
    if (bytes || format->encoding == TextEncoding::Utf8) {
        if (!bytes)
            m_prompter.show(
                formatText(TXT_CHARACTER_NOT_IN_CODE_PAGE,
                    { shownCharacter(content[bad]), shownPath, encodingLabel(format->encoding) }),
                Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        return bytes;
    }
    const std::size_t badInOwn = bad;
    std::optional<std::string> utf8 = TextCodec::utf8().encode(content, false, &bad);
    if (!utf8) {
        m_prompter.show(
            formatText(TXT_CHARACTER_NOT_IN_CODE_PAGE,
                { shownCharacter(content[bad]), shownPath, encodingLabel(TextEncoding::Utf8) }),
            Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        return std::nullopt;
    }
    if (m_encodingChosen
        && m_prompter.show(formatText(TXT_SAVE_AS_UTF8_INSTEAD,
                               { shownCharacter(content[badInOwn]), encodingLabel(format->encoding),
                                   shownPath }),
               Prompter::Buttons::YesNo, Prompter::Icon::Question)
            != Prompter::Answer::Yes)
        return std::nullopt;
    format->encoding = TextEncoding::Utf8;
    format->byteOrderMark = false;
    return utf8;
}

void CLexoriaDoc::setFileFormat(const FileFormat &format)
{
    if (m_format == format)
        return;
    m_format = format;
    emit fileFormatChanged();
}

void CLexoriaDoc::setSaveEncoding(TextEncoding encoding)
{
    m_encodingChosen = true;
    FileFormat format = m_format;
    format.encoding = encoding;
    format.byteOrderMark = encoding == TextEncoding::Utf8 && m_format.byteOrderMark;
    setFileFormat(format);
}

bool CLexoriaDoc::ReopenInEncoding(TextEncoding encoding)
{
    if (m_path.isEmpty() || !QuerySaveChanges())
        return false;
    return openFile(m_path, encoding) == OpenResult::Opened;
}

bool CLexoriaDoc::QuerySaveChanges()
{
    if (!m_modified)
        return true;
    const QString name = m_path.isEmpty() ? title() : fileNameOf(m_path);
    switch (m_prompter.show(formatText(TXT_SAVE_CHANGES, { name }), Prompter::Buttons::YesNoCancel,
        Prompter::Icon::None)) {
    case Prompter::Answer::Yes:
        return SaveCurrent();
    case Prompter::Answer::No:
        return true;
    default:
        return false;
    }
}

QString CLexoriaDoc::dialogFolder() const
{
    // The document's own folder; for a new text that of the most recent
    // file, where the person last worked; else the dialogs choose.
    const QString file = m_path.isEmpty() ? m_recent.at(0) : m_path;
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

bool CLexoriaDoc::SaveDocument(const QString &name, bool adopt)
{
    QString target = name;
    if (target.isEmpty()) {
        QString proposed = m_path;
        if (proposed.isEmpty()) {
            proposed = title();
            const qsizetype cut
                = proposed.indexOf(QRegularExpression(QStringLiteral("[ #%;/\\\\]")));
            if (cut >= 0)
                proposed.truncate(cut);
            proposed += QLatin1String(".tlt");
        }
        if (!m_dialogs)
            return false;
        target = m_dialogs->getSaveFileName(dialogFolder(), proposed);
        if (target.isEmpty())
            return false;
    }
    target = QFileInfo(target).absoluteFilePath();

    bool saved;
    {
        WaitCursor wait;
        saved = SaveTextFile(target);
    }
    // A failed save never creates the file (the text goes to a temporary file
    // first), so there is nothing to remove here.
    if (!saved)
        return false;
    if (adopt) {
        setPathAndTitle(target);
        m_recent.add(target);
    }
    return true;
}

bool CLexoriaDoc::SaveCurrent()
{
    if (m_path.isEmpty())
        return SaveDocument(QString(), true);
    // A file that is gone or read-only is saved under a name asked for.
    if (Internal::writability(nativePath(m_path).toStdString()) != Internal::Writability::Writable)
        return SaveDocument(QString(), true);
    return SaveDocument(m_path, true);
}

bool CLexoriaDoc::OpenNamedFile(const QString &path)
{
    return openNamed(path) == OpenResult::Opened;
}

CLexoriaDoc::OpenResult CLexoriaDoc::openNamed(const QString &path)
{
    // A name is a name exactly, quotes included: quoting is the shell's
    // business, and a name cut at a quote would open, and save into, another
    // file. Names from the dialogs, drops, the recent list and other starts
    // are absolute already; only the command line's may be relative.
    if (path.isEmpty())
        return OpenResult::Failed;
    const QString full = QDir::isAbsolutePath(path)
        ? QDir::cleanPath(path)
        : QDir::cleanPath(QFileInfo(path).absoluteFilePath());

    if (sameFile(full, m_path)) {
        emit raiseRequested();
        return OpenResult::Opened;
    }
    if (!QuerySaveChanges())
        return OpenResult::Cancelled;
    return openFile(full, std::nullopt);
}

CLexoriaDoc::OpenResult CLexoriaDoc::openFile(
    const QString &full, std::optional<TextEncoding> encoding)
{
    OpenResult result;
    const bool wasModified = m_modified;
    {
        WaitCursor wait;
        SetTextModified(false);
        result = readFile(full, encoding);
    }
    if (result != OpenResult::Opened) {
        if (!m_modified) {
            SetTextModified(wasModified);
        } else {
            setUntitled();
            StartNewText();
        }
        return result;
    }
    setPathAndTitle(full);
    m_recent.add(full);
    return OpenResult::Opened;
}

void CLexoriaDoc::NewTextCommand()
{
    if (!QuerySaveChanges())
        return;
    setUntitled();
    StartNewText();
}

void CLexoriaDoc::OpenCommand()
{
    if (!m_dialogs)
        return;
    const QString chosen = m_dialogs->getOpenFileName(dialogFolder());
    if (!chosen.isEmpty())
        OpenNamedFile(chosen);
}

bool CLexoriaDoc::openRecent(int index)
{
    const QString entry = m_recent.at(index);
    if (entry.isEmpty())
        return false;
    const OpenResult result = openNamed(entry);
    if (result == OpenResult::Failed)
        m_recent.remove(entry);
    return result == OpenResult::Opened;
}

} // namespace lexoria
