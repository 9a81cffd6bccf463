/*
 * Keeps the fixed messages in one hash keyed by number and turns an entry into the string a caller
 * shows. Lookups go through text(), which formatText() and documentTypeField() build on: the first
 * fills in markers, the second cuts one field out of a multi-line entry. hasText() asks the hash
 * directly. The hash is the only shared state, is made on the first lookup and is not changed
 * afterwards, so no set-up call is needed. An unknown number is not an error here: it comes out as
 * an empty string from the lookup, and so from the two functions built on it.
 */
#include "app/texts.h"

#include <QHash>

namespace lexoria {

namespace {

// The whole string table: the program's messages and the framework's texts
// (commands carry their own, app/commands.h). Some of the framework's messages
// stay in English, as users of the program know them. A text with a name in
// texts.h is keyed by that name, so that its number is written once.
const QHash<unsigned, QString> &table()
{
    // A function-local static is built once, on the first call, and the language makes that first
    // call wait-safe between threads. It also spares other static initialisers from depending on
    // the order in which source files are initialised. Named constants and bare numbers share one
    // key space, and a number listed twice raises no error: the later entry replaces the earlier
    // one. Before adding a bare number, compare it with texts.h too; 61700, for example, sits
    // between TXT_SAVE_CHANGES (61699) and TXT_FILE_TOO_LARGE (61701).
    static const QHash<unsigned, QString> t = {
        // Document type: window title, document name, name in the list of
        // new-document types, filter name, extension, file type id and name.
        { TXT_DOCUMENT_TYPE,
            QStringLiteral("Lexoria\n\nLexoria\nТранслитерированные файлы (*.tlt)\n.tlt\n"
                           "Lexoria.Document\nLexoria Document") },

        // The program's own texts and the Russian texts of the framework.
        { TXT_APP_TITLE, QStringLiteral("Lexoria") },
        { TXT_IDLE_PROMPT, QStringLiteral("Для справок нажмите  F1") },
        { TXT_CONTEXT_HELP_PROMPT,
            QStringLiteral("Выберите объект, справку о котором хотите получить") },
        { TXT_OPEN_TITLE, QStringLiteral("Открыть") },
        { TXT_SAVE_AS_TITLE, QStringLiteral("Сохранить как") },
        { TXT_ALL_FILES, QStringLiteral("Все файлы (*.*)") },
        { TXT_UNTITLED, QStringLiteral("Безымянный") },
        { TXT_ASK_TRANSLITERATED_OPEN, QStringLiteral("Это транслитерированный текст?") },
        { TXT_ASK_TRANSLITERATED_SAVE, QStringLiteral("Сохранить как транслитерированный текст?") },
        { TXT_ASK_TRANSLITERATED_SEND, QStringLiteral("Отправить транслитерированный текст?") },
        { 61457, QStringLiteral("&Скрыть") },
        { TXT_OUT_OF_MEMORY, QStringLiteral("Недостаточно памяти.") },
        { 61505, QStringLiteral("&Одна стр.") },
        { 61506, QStringLiteral("&Две стр.") },
        { TXT_PAGE, QStringLiteral("Стр. %u") },
        { 61508, QStringLiteral("Стр. %u\nВсего %u-%u\n") },
        { 61511, QStringLiteral("Файлы принтера (*.prn)|*.prn|Все файлы (*.*)|*.*||") },
        { 61512, QStringLiteral("Печать в файл") },
        { 61696, QStringLiteral("Неверное имя файла.") },
        { TXT_OPEN_FAILED, QStringLiteral("Ошибка при открытии документа.") },
        { TXT_SAVE_FAILED, QStringLiteral("Ошибка при сохранении документа.") },
        { TXT_SAVE_CHANGES, QStringLiteral("Сохранить изменения в %1?") },
        { 61700, QStringLiteral("Ошибка при создании пустого документа.") },
        { TXT_FILE_TOO_LARGE, QStringLiteral("Файл слишком велик и не может быть открыт.") },
        { TXT_MAIL_MISSING,
            QStringLiteral("Невозможно загрузить систему поддержки электронной почты.") },
        { TXT_MAIL_DAMAGED, QStringLiteral("Библиотека почтовой системы повреждена.") },
        { TXT_MAIL_FAILED, QStringLiteral("Почтовой системе не удалось отправить сообщение.") },
        { TXT_MAIL_NOT_SET_UP,
            QStringLiteral("Почтовая программа не настроена. Выберите программу для "
                           "электронной почты в настройках рабочего стола.") },

        // Texts that stay in English.
        { 61184, QStringLiteral("Change the window size") },
        { 61185, QStringLiteral("Change the window position") },
        { 61186, QStringLiteral("Reduce the window to an icon") },
        { 61187, QStringLiteral("Enlarge the window to full size") },
        { 61190, QStringLiteral("Close the active window and prompts to save the documents") },
        { 61202, QStringLiteral("Restore the window to normal size") },
        { 61445, QStringLiteral("Close print preview mode\nCancel Preview") },
        { 61446, QStringLiteral("an unnamed file") },
        { 61472, QStringLiteral("No error message is available.") },
        { 61473, QStringLiteral("An unsupported operation was attempted.") },
        { 61474, QStringLiteral("A required resource was unavailable.") },
        { 61476, QStringLiteral("An unknown error has occurred.") },
        { TXT_PRINT_TO_PORT, QStringLiteral("on %1") },
        { 61509, QStringLiteral("prn") },
        { 61510, QStringLiteral("Output.prn") },
        { TXT_PRINT_TO_FILE, QStringLiteral("to %1") },
        { TXT_PRINT_JOB_FAILED, QStringLiteral("Could not start print job.") },
        { TXT_HELP_NOT_STARTED, QStringLiteral("Failed to launch help.") },
        { 61704, QStringLiteral("Internal application error.") },
        { 61705, QStringLiteral("Command failed.") },
        { TXT_UNREGISTER_DONE,
            QStringLiteral("System registry entries have been removed and the INI file (if "
                           "any) was deleted.") },
        { TXT_UNREGISTER_FAILED,
            QStringLiteral("Not all of the system registry entries (or INI file) were "
                           "removed.") },
        { 61728, QStringLiteral("Unexpected file format.") },
        { 61729,
            QStringLiteral("%1\nCannot find this file.\nPlease verify that the correct path "
                           "and file name are given.") },
        { 61730, QStringLiteral("Destination disk drive is full.") },
        { 61731, QStringLiteral("Unable to read from %1, it is opened by someone else.") },
        { 61732,
            QStringLiteral("Unable to write to %1, it is read-only or opened by someone "
                           "else.") },
        { 61733, QStringLiteral("An unexpected error occurred while reading %1.") },
        { 61734, QStringLiteral("An unexpected error occurred while writing %1.") },
        { TXT_FIRST_FILE_ERROR_CAUSE, QStringLiteral("No error occurred.") },
        { 61857, QStringLiteral("An unknown error occurred while accessing %1.") },
        { 61858, QStringLiteral("%1 was not found.") },
        { 61859, QStringLiteral("%1 contains an invalid path.") },
        { 61860, QStringLiteral("%1 could not be opened because there are too many open files.") },
        { 61861, QStringLiteral("Access to %1 was denied.") },
        { 61862, QStringLiteral("An invalid file handle was associated with %1.") },
        { 61863, QStringLiteral("%1 could not be removed because it is the current directory.") },
        { 61864, QStringLiteral("%1 could not be created because the directory is full.") },
        { 61865, QStringLiteral("Seek failed on %1") },
        { 61866, QStringLiteral("A hardware I/O error was reported while accessing %1.") },
        { 61867, QStringLiteral("A sharing violation occurred while accessing %1.") },
        { 61868, QStringLiteral("A locking violation occurred while accessing %1.") },
        { 61869, QStringLiteral("Disk full while accessing %1.") },
        { 61870, QStringLiteral("An attempt was made to access %1 past its end.") },

        // Messages of this program's own, for what the platform adds.
        { TXT_NAME_NOT_REPRESENTABLE, QStringLiteral("Имя файла не может быть представлено: %1") },
        { TXT_CHARACTER_NOT_IN_CODE_PAGE,
            QStringLiteral("Текст содержит символ %1, которого нет в кодировке %3, "
                           "поэтому он не сохранён в %2.") },
        { TXT_TABLE_FILE_NOT_READ, QStringLiteral("Не удалось прочитать файл %1: %2.") },
        { TXT_TABLE_FILE_TOO_LARGE,
            QStringLiteral("Файл %1 слишком велик для таблицы транслитерации (больше 1 МиБ).") },
        { TXT_TABLE_FILE_BAD_LINE,
            QStringLiteral("Файл %1 не является таблицей транслитерации: строка %u: %2.") },
        { TXT_TABLE_FILE_BAD, QStringLiteral("Файл %1 не является таблицей транслитерации: %2.") },
        { TXT_TABLE_FILE_NOT_WRITTEN, QStringLiteral("Не удалось записать файл %1: %2.") },
        { TXT_TABLE_FILE_INVALID_UTF8, QStringLiteral("текст не в кодировке UTF-8") },
        { TXT_TABLE_FILE_NO_TAB,
            QStringLiteral("между буквой и представлением нет знака табуляции") },
        { TXT_TABLE_FILE_NOT_A_LETTER, QStringLiteral("«%1» — не одна из 66 русских букв") },
        { TXT_TABLE_FILE_LETTER_AGAIN, QStringLiteral("буква %1 уже была в строке %u") },
        { TXT_TABLE_FILE_LETTERS_MISSING, QStringLiteral("нет букв: %1") },
        { TXT_TABLE_FILE_LINE_BREAK,
            QStringLiteral("представление буквы %1 содержит перевод строки") },
        { TXT_TABLE_FILE_NOT_ENCODABLE,
            QStringLiteral("представление буквы %1 содержит символ %2, который нельзя "
                           "записать в UTF-8") },
        { TXT_TABLE_FILE_LETTER_MISSING, QStringLiteral("нет буквы %1") },
        { TXT_TABLE_FILE_UNKNOWN_CONTEXT,
            QStringLiteral("«%1» — не название места в слове (start, end, after-vowel, "
                           "after-consonant, after-sign, before-vowel, before-consonant, "
                           "before-sign, after- или before- и буква)") },
        { TXT_TABLE_FILE_CONTEXT_AGAIN,
            QStringLiteral("место %1 для буквы %2 уже было в строке %u") },
        { TXT_TABLE_FILE_HAS_CONTEXTS,
            QStringLiteral("у буквы %1 есть вариант для места в слове, а таблица из 66 "
                           "представлений его не вмещает") },
        { TXT_SAVE_AS_UTF8_INSTEAD,
            QStringLiteral("Текст содержит символ %1, которого нет в кодировке %2. "
                           "Сохранить файл %3 в кодировке UTF-8?") },
        { TXT_ENCODING_UNAVAILABLE, QStringLiteral("Кодировка %1 недоступна в этой системе.") },
        { TXT_TABLE_FILE_NOT_REGULAR, QStringLiteral("это не обычный файл") },
        { TXT_MAIL_BODY_TOO_LARGE,
            QStringLiteral("Текст слишком велик для тела письма: почтовая программа не "
                           "может получить его так. Отправить его вложенным файлом?") },
        { TXT_NO_PRINTER,
            QStringLiteral("Принтер не найден: система печати (CUPS) не установлена или в "
                           "ней нет ни одного принтера. Напечатать текст можно в файл PDF.") },
        { TXT_PRINTER_NOT_FOUND, QStringLiteral("Принтер «%1» не найден.") },
        { TXT_PRINT_PROGRESS_TITLE, QStringLiteral("Печать") },
        { TXT_PRINT_PROGRESS_ON, QStringLiteral("on the") },
        { TXT_PRINT_PROGRESS_CANCEL, QStringLiteral("Отмена") },
        { TXT_PRINTING_UNAVAILABLE, QStringLiteral("Печать и просмотр недоступны.") },
        { TXT_MODULE_NOT_FOUND, QStringLiteral("Модуль %1 не найден (искали: %2).") },
        { TXT_MODULE_NOT_LOADED, QStringLiteral("Модуль %1 не загружается: %2") },
        { TXT_MODULE_OTHER_VERSION,
            QStringLiteral("Модуль %1 принадлежит версии %2, а программа версии %3.") },
        { TXT_MODULE_NOT_OURS, QStringLiteral("Файл %1 не модуль этой программы: %2") },
        { TXT_HANDOVER_WAITING,
            QStringLiteral("Lexoria уже запущена, но сейчас занята. Файл %1 откроется в ней, "
                           "как только она освободится.") },
    };
    // The reference stays valid until the static is destroyed at program exit, so callers look up
    // in place without copying the hash.
    return t;
}

} // namespace

// Markers such as %1 and %u come back unexpanded, so an entry that has them is meant to go through
// formatText().
QString text(unsigned id)
{
    // value() gives a default-constructed, empty QString for a number that is not in the table. It
    // does not insert the number, as a non-const operator[] would.
    return table().value(id);
}

// Tells a missing number from an entry whose text is empty, which the result of text() alone
// cannot do.
bool hasText(unsigned id)
{
    return table().contains(id);
}

// The two lists are used differently: a digit picks an argument by its place, so the wording may
// use arguments in any order or more than once, while each %u takes the next number.
// TXT_TABLE_FILE_BAD_LINE with args {"a.tlt", "x"} and numbers {12} gives a.tlt for %1, 12 for %u
// and x for %2. TXT_CHARACTER_NOT_IN_CODE_PAGE names %3 before %2, so callers must pass arguments
// by marker number, not by their order in the sentence.
QString formatText(unsigned id, const QStringList &args, const QList<qint64> &numbers)
{
    // One pass from left to right, so that an argument which itself holds
    // "%1" or "%u" (a file name may) is inserted verbatim and never expanded.
    const QString s = text(id);
    QString out;
    // Only a starting size: the string still grows when the values are longer than their markers.
    out.reserve(s.size());
    // Counts the numbers already used; the digit markers leave it alone.
    qsizetype nextNumber = 0;
    // The walk goes by UTF-16 units. A surrogate pair is copied as its two halves in turn and
    // stays whole, since neither half can equal a percent sign.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A percent sign in the last place has nothing after it to read, so it is copied as plain
        // text.
        if (c == QLatin1Char('%') && i + 1 < s.size()) {
            const QChar n = s.at(i + 1);
            // Once the numbers run out, the test fails and the marker is copied as it stands. Text
            // 61508 with numbers {3, 1} has 3 and 1 in its first two places and keeps the last %u.
            if (n == QLatin1Char('u') && nextNumber < numbers.size()) {
                // QString::number writes plain decimal digits whatever the locale, so 1500 gets no
                // group separator.
                out += QString::number(numbers.at(nextNumber++));
                // Steps over the second character of the marker; the loop's own increment steps
                // over the first.
                ++i;
                continue;
            }
            // Exactly one digit is read, so a text can address at most nine arguments: %12 means
            // the first argument followed by a literal 2. There is no escape for a percent sign
            // either: in %%1 the first sign is copied and %1 is then replaced.
            if (n.isDigit() && n != QLatin1Char('0')) {
                // Markers count from 1 and the list from 0, so %1 reads args.at(0).
                const qsizetype index = n.digitValue() - 1;
                // A marker beyond the list, such as %3 with two arguments, falls through to the
                // plain copy below, and its digit follows in the next round.
                if (index < args.size()) {
                    out += args.at(index);
                    ++i;
                    continue;
                }
            }
        }
        // Reached by ordinary characters and by the percent sign of a marker that got no value.
        out += c;
    }
    return out;
}

// The enum values are positions in the newline-separated entry, so the order of DocumentTypeField
// and the order of the lines in TXT_DOCUMENT_TYPE must change together. FilterExtension is 4, and
// counting lines from 0 that gives .tlt.
QString documentTypeField(DocumentTypeField field)
{
    // Equal start and end cut out a single field. Empty fields are counted, because section()
    // skips them only when told to: DocumentName (1) is the empty line between the two newlines,
    // and dropping that line would shift every later field by one. A position past the last field
    // gives an empty string.
    return text(TXT_DOCUMENT_TYPE).section(QLatin1Char('\n'), int(field), int(field));
}

} // namespace lexoria
