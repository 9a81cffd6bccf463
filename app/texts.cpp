#include "app/texts.h"

#include <QHash>

namespace lexoria {

namespace {

// The whole string table. Command texts are "prompt\ntool tip" (the prompt
// alone where the command has no tool tip); message texts follow. Some of the
// framework's messages stay in English, as users of the program know them.
const QHash<unsigned, QString> &table()
{
    static const QHash<unsigned, QString> t = {
        // Document type: window title, document name, name in the list of
        // new-document types, filter name, extension, file type id and name.
        { 128,
            QStringLiteral("Lexoria\n\nLexoria\nТранслитерированные файлы (*.tlt)\n.tlt\n"
                           "Lexoria.Document\nLexoria Document") },

        // Commands.
        { 32771,
            QStringLiteral("Транслитерация всего кириллического текста в латинский\n"
                           "Кириллица - латиница") },
        { 32772,
            QStringLiteral("Транслитерация латинского текста в кириллический\n"
                           "Латиница - кириллица") },
        { 32773, QStringLiteral("Просмотр и изменение таблицы транслитерации") },
        { 32774,
            QStringLiteral("Включение/выключение режима немедленного преобразования вводимых "
                           "символов\nРежим \"терминала\"") },
        { 32775,
            QStringLiteral("Отправить документ по электронной почте в теле письма\n"
                           "Отправить письмо") },
        { 32776,
            QStringLiteral("Установка цвета фона верхнего окна с кириллическим текстом\n"
                           "Цвет верхнего окна") },
        { 32777,
            QStringLiteral("Установка цвета фона нижнего окна с транслитерированным текстом\n"
                           "Цвет нижнего окна") },
        { 32786,
            QStringLiteral("Просмотр и выбор для работы таблицы преобразований по ГОСТ 16876") },
        { 32787,
            QStringLiteral("Просмотр, редактирование и выбор пользовательской таблицы "
                           "преобразований") },
        { 32788,
            QStringLiteral("Включение режима немедленного преобразования вводимых символов\n"
                           "Режим \"терминала\"") },
        { 32789,
            QStringLiteral("Выключение режима немедленного преобразования вводимых символов\n"
                           "Режим \"терминала\"") },
        { 32790,
            QStringLiteral("Включение режима немедленного преобразования для обоих "
                           "направлений") },
        { 32791,
            QStringLiteral("Направление немедленного преобразования \"кириллица - латиница\"") },
        { 32792,
            QStringLiteral("Направление немедленного преобразования \"латиница - кириллица\"") },
        { 32793,
            QStringLiteral("Включение/выключение точного преобразования: знаки, кавычки и "
                           "заглавные буквы по их месту в слове") },
        { 32800, QStringLiteral("Чтение файла заново в кодировке Windows-1251\nWindows-1251") },
        { 32801, QStringLiteral("Чтение файла заново в кодировке UTF-8\nUTF-8") },
        { 32802, QStringLiteral("Чтение файла заново в кодировке KOI8-R\nKOI8-R") },
        { 32803, QStringLiteral("Чтение файла заново в кодировке IBM866 (DOS)\nIBM866") },
        { 32808, QStringLiteral("Сохранение файла в кодировке Windows-1251\nWindows-1251") },
        { 32809, QStringLiteral("Сохранение файла в кодировке UTF-8\nUTF-8") },
        { 32810, QStringLiteral("Сохранение файла в кодировке KOI8-R\nKOI8-R") },
        { 32811, QStringLiteral("Сохранение файла в кодировке IBM866 (DOS)\nIBM866") },
        { 32820, QStringLiteral("Поиск предыдущего вхождения искомого текста\nНайти ранее") },
        { 57600, QStringLiteral("Очистка окон и подготовка к вводу нового текста\nНовый текст") },
        { 57601,
            QStringLiteral("Открытие существующего файла с транслитерированным или "
                           "кириллическим текстом\nОткрыть") },
        { 57603,
            QStringLiteral("Сохранение кириллического или транслитерированного текста в "
                           "файле\nСохранить") },
        { 57604,
            QStringLiteral("Сохранение кириллического или транслитерированного текста в "
                           "файле\nСохранить") },
        { 57606,
            QStringLiteral("Настройка размеров страницы и параметров принтера\n"
                           "Режимы печати") },
        { 57607, QStringLiteral("Печать кириллического или транслитерированного текста\nПечать") },
        { 57609, QStringLiteral("Просмотр документа перед печатью\nПросмотр") },
        { 57612,
            QStringLiteral("Отправить документ по электронной почте как присоединенный файл") },
        // The recent-file items all carry the same prompt.
        { 57616, QStringLiteral("Открыть этот документ") },
        { 57617, QStringLiteral("Открыть этот документ") },
        { 57618, QStringLiteral("Открыть этот документ") },
        { 57619, QStringLiteral("Открыть этот документ") },
        { 57634, QStringLiteral("Копирование выделенного текста в буфер обмена\nКопировать") },
        { 57635,
            QStringLiteral("Удаление фрагмента текста и его сохранение в буфере обмена\n"
                           "Вырезать") },
        { 57636, QStringLiteral("Поиск указанного текста в активном окне\nНайти") },
        { 57637, QStringLiteral("Вставка текста из буфера обмена\nВставить") },
        { 57640, QStringLiteral("Поиск следующего вхождения искомого текста\nНайти далее") },
        { 57642, QStringLiteral("Выделить содержимое всего документа\nВыделить все") },
        { 57643, QStringLiteral("Отмена последнего выполненного действия\nОтменить") },
        { 57644, QStringLiteral("Повтор последнего отмененного действия\nПовторить") },
        { 57664,
            QStringLiteral("Информация о версии программы и адрес разработчика\nО программе") },
        { 57665, QStringLiteral("Завершение работы с программой и сохранение текстов\nВыход") },
        { 57666,
            QStringLiteral("Открывает содержание справочной системы\n"
                           "Содержание справочной системы") },
        { 57667, QStringLiteral("Вызов справочной системы программы\nСправки") },
        { 57668, QStringLiteral("Инструкции по использованию справочной системы\nСправки") },
        { 57669, QStringLiteral("Справки для выбранных кнопок, меню и окон\nСправки") },
        { 59392, QStringLiteral("Показать или скрыть панель инструментов\nПанель инструментов") },
        { 59393, QStringLiteral("Показать или скрыть строку состояния\nСтрока состояния") },

        // The program's own texts and the Russian texts of the framework.
        { 57344, QStringLiteral("Lexoria") },
        { 57345, QStringLiteral("Для справок нажмите  F1") },
        { 57346, QStringLiteral("Выберите объект, справку о котором хотите получить") },
        { 61440, QStringLiteral("Открыть") },
        { 61441, QStringLiteral("Сохранить как") },
        { 61442, QStringLiteral("Все файлы (*.*)") },
        { 61443, QStringLiteral("Безымянный") },
        { 61447, QStringLiteral("Это транслитерированный текст?") },
        { 61448, QStringLiteral("Сохранить как транслитерированный текст?") },
        { 61449, QStringLiteral("Отправить транслитерированный текст?") },
        { 61457, QStringLiteral("&Скрыть") },
        { 61475, QStringLiteral("Недостаточно памяти.") },
        { 61505, QStringLiteral("&Одна стр.") },
        { 61506, QStringLiteral("&Две стр.") },
        { 61507, QStringLiteral("Стр. %u") },
        { 61508, QStringLiteral("Стр. %u\nВсего %u-%u\n") },
        { 61511, QStringLiteral("Файлы принтера (*.prn)|*.prn|Все файлы (*.*)|*.*||") },
        { 61512, QStringLiteral("Печать в файл") },
        { 61696, QStringLiteral("Неверное имя файла.") },
        { 61697, QStringLiteral("Ошибка при открытии документа.") },
        { 61698, QStringLiteral("Ошибка при сохранении документа.") },
        { 61699, QStringLiteral("Сохранить изменения в %1?") },
        { 61700, QStringLiteral("Ошибка при создании пустого документа.") },
        { 61701, QStringLiteral("Файл слишком велик и не может быть открыт.") },
        { 61840, QStringLiteral("Невозможно загрузить систему поддержки электронной почты.") },
        { 61841, QStringLiteral("Библиотека почтовой системы повреждена.") },
        { 61842, QStringLiteral("Почтовой системе не удалось отправить сообщение.") },
        { 61843,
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
        { 61504, QStringLiteral("on %1") },
        { 61509, QStringLiteral("prn") },
        { 61510, QStringLiteral("Output.prn") },
        { 61513, QStringLiteral("to %1") },
        { 61702, QStringLiteral("Could not start print job.") },
        { 61703, QStringLiteral("Failed to launch help.") },
        { 61704, QStringLiteral("Internal application error.") },
        { 61705, QStringLiteral("Command failed.") },
        { 61707,
            QStringLiteral("System registry entries have been removed and the INI file (if "
                           "any) was deleted.") },
        { 61708,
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
        { 61856, QStringLiteral("No error occurred.") },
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
        { 62209, QStringLiteral("Имя файла не может быть представлено: %1") },
        { 62210,
            QStringLiteral("Текст содержит символ %1, которого нет в кодировке %3, "
                           "поэтому он не сохранён в %2.") },
        { 62212, QStringLiteral("Не удалось прочитать файл %1: %2.") },
        { 62213,
            QStringLiteral("Файл %1 слишком велик для таблицы транслитерации (больше 1 МиБ).") },
        { 62214, QStringLiteral("Файл %1 не является таблицей транслитерации: строка %u: %2.") },
        { 62215, QStringLiteral("Файл %1 не является таблицей транслитерации: %2.") },
        { 62216, QStringLiteral("Не удалось записать файл %1: %2.") },
        { 62217, QStringLiteral("текст не в кодировке UTF-8") },
        { 62218, QStringLiteral("между буквой и представлением нет знака табуляции") },
        { 62219, QStringLiteral("«%1» — не одна из 66 русских букв") },
        { 62220, QStringLiteral("буква %1 уже была в строке %u") },
        { 62221, QStringLiteral("нет букв: %1") },
        { 62224, QStringLiteral("нет буквы %1") },
        { 62222, QStringLiteral("представление буквы %1 содержит перевод строки") },
        { 62223,
            QStringLiteral("представление буквы %1 содержит символ %2, который нельзя "
                           "записать в UTF-8") },
        { 62240,
            QStringLiteral("Текст содержит символ %1, которого нет в кодировке %2. "
                           "Сохранить файл %3 в кодировке UTF-8?") },
        { 62241, QStringLiteral("Кодировка %1 недоступна в этой системе.") },
        { 62242, QStringLiteral("это не обычный файл") },
        { 62272,
            QStringLiteral("Текст слишком велик для тела письма: почтовая программа не "
                           "может получить его так. Отправить его вложенным файлом?") },
        { 62273,
            QStringLiteral("Принтер не найден: система печати (CUPS) не установлена или в "
                           "ней нет ни одного принтера. Напечатать текст можно в файл PDF.") },
        { 62274, QStringLiteral("Принтер «%1» не найден.") },
        { 62275, QStringLiteral("Печать") },
        { 62276, QStringLiteral("on the") },
        { 62277, QStringLiteral("Отмена") },
        { 62288,
            QStringLiteral("Lexoria уже запущена, но сейчас занята. Файл %1 откроется в ней, "
                           "как только она освободится.") },
    };
    return t;
}

} // namespace

QString text(unsigned id)
{
    return table().value(id);
}

bool hasText(unsigned id)
{
    return table().contains(id);
}

QString formatText(unsigned id, const QStringList &args, const QList<qint64> &numbers)
{
    // One pass from left to right, so that an argument which itself holds
    // "%1" or "%u" (a file name may) is inserted verbatim and never expanded.
    const QString s = text(id);
    QString out;
    out.reserve(s.size());
    qsizetype nextNumber = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('%') && i + 1 < s.size()) {
            const QChar n = s.at(i + 1);
            if (n == QLatin1Char('u') && nextNumber < numbers.size()) {
                out += QString::number(numbers.at(nextNumber++));
                ++i;
                continue;
            }
            if (n.isDigit() && n != QLatin1Char('0')) {
                const qsizetype index = n.digitValue() - 1;
                if (index < args.size()) {
                    out += args.at(index);
                    ++i;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

QString promptText(unsigned id)
{
    return text(id).section(QLatin1Char('\n'), 0, 0);
}

QString toolTipText(unsigned id)
{
    const QString t = text(id);
    const qsizetype nl = t.indexOf(QLatin1Char('\n'));
    return nl < 0 ? QString() : t.mid(nl + 1);
}

QString documentTypeField(DocumentTypeField field)
{
    return text(TXT_DOCUMENT_TYPE).section(QLatin1Char('\n'), int(field), int(field));
}

} // namespace lexoria
