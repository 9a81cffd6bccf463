#pragma once

#include <QString>
#include <QStringList>

namespace lexoria {

/// The string table: every fixed text of the program but the commands' own
/// (app/commands.h), looked up by number.
QString text(unsigned id);
/// True when the table holds a text of that number (even an empty one).
bool hasText(unsigned id);

/// text(id) with %1 (and %2...) replaced by `args` and %u by decimal numbers
/// taken from `numbers` in order. Arguments are inserted verbatim; a marker
/// without a value stays as it is.
QString formatText(unsigned id, const QStringList &args = {}, const QList<qint64> &numbers = {});

/// The fields of the document type string (text 128), by position.
enum class DocumentTypeField {
    WindowTitle = 0,
    DocumentName,
    NewFileName,
    FilterName,
    FilterExtension,
    FileTypeId,
    FileTypeName,
};
QString documentTypeField(DocumentTypeField field);

inline constexpr unsigned TXT_DOCUMENT_TYPE = 128;
inline constexpr unsigned TXT_APP_TITLE = 57344;
inline constexpr unsigned TXT_IDLE_PROMPT = 57345;
inline constexpr unsigned TXT_CONTEXT_HELP_PROMPT = 57346;
inline constexpr unsigned TXT_UNTITLED = 61443;
inline constexpr unsigned TXT_OUT_OF_MEMORY = 61475;
inline constexpr unsigned TXT_OPEN_TITLE = 61440;
inline constexpr unsigned TXT_SAVE_AS_TITLE = 61441;
inline constexpr unsigned TXT_ALL_FILES = 61442;
inline constexpr unsigned TXT_ASK_TRANSLITERATED_OPEN = 61447;
inline constexpr unsigned TXT_ASK_TRANSLITERATED_SAVE = 61448;
inline constexpr unsigned TXT_ASK_TRANSLITERATED_SEND = 61449;
inline constexpr unsigned TXT_PRINT_TO_PORT = 61504;
inline constexpr unsigned TXT_PAGE = 61507;
inline constexpr unsigned TXT_PRINT_TO_FILE = 61513;
inline constexpr unsigned TXT_OPEN_FAILED = 61697;
inline constexpr unsigned TXT_SAVE_FAILED = 61698;
inline constexpr unsigned TXT_SAVE_CHANGES = 61699;
inline constexpr unsigned TXT_FILE_TOO_LARGE = 61701;
inline constexpr unsigned TXT_HELP_NOT_STARTED = 61703;
inline constexpr unsigned TXT_UNREGISTER_DONE = 61707;
inline constexpr unsigned TXT_UNREGISTER_FAILED = 61708;
inline constexpr unsigned TXT_MAIL_MISSING = 61840;
inline constexpr unsigned TXT_MAIL_DAMAGED = 61841;
inline constexpr unsigned TXT_MAIL_FAILED = 61842;
inline constexpr unsigned TXT_MAIL_NOT_SET_UP = 61843;
inline constexpr unsigned TXT_FIRST_FILE_ERROR_CAUSE = 61856; // + cause number 1..14
inline constexpr unsigned TXT_NAME_NOT_REPRESENTABLE = 62209;
inline constexpr unsigned TXT_CHARACTER_NOT_IN_CODE_PAGE = 62210;
inline constexpr unsigned TXT_TABLE_FILE_NOT_REGULAR = 62242;
inline constexpr unsigned TXT_TABLE_FILE_NOT_READ = 62212;
inline constexpr unsigned TXT_TABLE_FILE_TOO_LARGE = 62213;
inline constexpr unsigned TXT_TABLE_FILE_BAD_LINE = 62214;
inline constexpr unsigned TXT_TABLE_FILE_BAD = 62215;
inline constexpr unsigned TXT_TABLE_FILE_NOT_WRITTEN = 62216;
// Causes inside the table-file messages.
inline constexpr unsigned TXT_TABLE_FILE_INVALID_UTF8 = 62217;
inline constexpr unsigned TXT_TABLE_FILE_NO_TAB = 62218;
inline constexpr unsigned TXT_TABLE_FILE_NOT_A_LETTER = 62219;
inline constexpr unsigned TXT_TABLE_FILE_LETTER_AGAIN = 62220;
inline constexpr unsigned TXT_TABLE_FILE_LETTERS_MISSING = 62221;
inline constexpr unsigned TXT_TABLE_FILE_LETTER_MISSING = 62224;
inline constexpr unsigned TXT_TABLE_FILE_LINE_BREAK = 62222;
inline constexpr unsigned TXT_TABLE_FILE_NOT_ENCODABLE = 62223;
inline constexpr unsigned TXT_TABLE_FILE_UNKNOWN_CONTEXT = 62225;
inline constexpr unsigned TXT_TABLE_FILE_CONTEXT_AGAIN = 62226;
inline constexpr unsigned TXT_TABLE_FILE_HAS_CONTEXTS = 62227;
inline constexpr unsigned TXT_SAVE_AS_UTF8_INSTEAD = 62240;
inline constexpr unsigned TXT_ENCODING_UNAVAILABLE = 62241;
inline constexpr unsigned TXT_MAIL_BODY_TOO_LARGE = 62272;
inline constexpr unsigned TXT_NO_PRINTER = 62273;
inline constexpr unsigned TXT_PRINTER_NOT_FOUND = 62274;
inline constexpr unsigned TXT_PRINT_PROGRESS_TITLE = 62275;
inline constexpr unsigned TXT_PRINT_PROGRESS_ON = 62276;
inline constexpr unsigned TXT_PRINT_PROGRESS_CANCEL = 62277;
inline constexpr unsigned TXT_PRINTING_UNAVAILABLE = 62278;
inline constexpr unsigned TXT_MODULE_NOT_FOUND = 62280;
inline constexpr unsigned TXT_MODULE_NOT_LOADED = 62281;
inline constexpr unsigned TXT_MODULE_OTHER_VERSION = 62282;
inline constexpr unsigned TXT_MODULE_NOT_OURS = 62283;
inline constexpr unsigned TXT_HANDOVER_WAITING = 62288;
inline constexpr unsigned TXT_PRINT_JOB_FAILED = 61702;

} // namespace lexoria
