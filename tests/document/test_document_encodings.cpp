// Files in the encodings people have: detected or named, shown right in the
// panes, and written back byte for byte; text an encoding cannot hold is
// written only as UTF-8, and only when the person agrees.

#include "helper_docfixture.h"

#include "lexoria/core/tables.h"

using namespace lexoria;
using namespace lexoria::Testing;
using Answer = Prompter::Answer;
using Format = CLexoriaDoc::FileFormat;

namespace {

// Tests compare the prompts as an ordered list, so this question has to come before any question
// or message about the encoding.
const QString AskSave = QStringLiteral("Сохранить как транслитерированный текст?");

// Takes the array by value, so the shared sample stays as it is while replace() edits the copy.
// The LF inside an inserted "\r\n" is not replaced again: the 17 bytes of the Windows-1251 sample,
// with two line ends, become 19.
QByteArray withLineEnds(QByteArray bytes, const char *lineEnd)
{
    return bytes.replace("\n", lineEnd);
}

struct EncodedSample
{
    const char *name;
    TextEncoding encoding;
    // Goes into the expected file format. The mark itself also stands at the front of `bytes`, but
    // it must not turn up in the pane.
    bool bom;
    bool named; // must be named: detection takes such bytes for Windows-1251
    QByteArray bytes; // "Щука и ёж\nвторая\n" in that encoding, LF as the line end
};

// The bytes as the code pages' published tables give them, written out.
const EncodedSample Samples[] = {
    { "windows1251", TextEncoding::Windows1251, false, false,
        "\xD9\xF3\xEA\xE0 \xE8 \xB8\xE6\n\xE2\xF2\xEE\xF0\xE0\xFF\n" },
    { "utf8", TextEncoding::Utf8, false, false,
        "\xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0 \xD0\xB8 \xD1\x91\xD0\xB6\n"
        "\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xB0\xD1\x8F\n" },
    { "utf8bom", TextEncoding::Utf8, true, false,
        "\xEF\xBB\xBF\xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0 \xD0\xB8 \xD1\x91\xD0\xB6\n"
        "\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xB0\xD1\x8F\n" },
    { "koi8r", TextEncoding::Koi8R, false, true,
        "\xFD\xD5\xCB\xC1 \xC9 \xA3\xD6\n\xD7\xD4\xCF\xD2\xC1\xD1\n" },
    { "ibm866", TextEncoding::Ibm866, false, true,
        "\x99\xE3\xAA\xA0 \xA8 \xF1\xA6\n\xA2\xE2\xAE\xE0\xA0\xEF\n" },
};

struct LineEndRow
{
    const char *name;
    // Builds both the file and the text expected in the pane, so a pane that normalised its line
    // ends would fail.
    const char *bytes;
    LineEnding lineEnd;
};

const LineEndRow LineEnds[] = {
    { "crlf", "\r\n", LineEnding::CrLf },
    { "lf", "\n", LineEnding::Lf },
    { "cr", "\r", LineEnding::Cr },
};

// Five samples with three line ends make fifteen files, all run through one document. Each must
// open with the format just written and not with what the file before it left behind.
TEST_F(DocTest, EveryEncodingAndLineEndOpensRightAndSavesBackTheSameBytes)
{
    for (const EncodedSample &sample : Samples) {
        for (const LineEndRow &le : LineEnds) {
            SCOPED_TRACE(std::string(sample.name) + " " + le.name);
            const QByteArray bytes = withLineEnds(sample.bytes, le.bytes);
            const QString path = file(QStringLiteral("%1-%2.txt").arg(sample.name, le.name));
            writeBytes(path, bytes);
            ASSERT_TRUE(doc.OpenNamedFile(path));
            if (sample.named) {
                ASSERT_TRUE(doc.ReopenInEncoding(sample.encoding));
            }
            // The same for all the encodings. In the utf8bom row the mark is missing here on
            // purpose: the format carries it, and the save has to put it back for the copy to
            // match.
            const Text expected = u("Щука и ёж") + u(le.bytes) + u("вторая") + u(le.bytes);
            EXPECT_EQ(upper.text, expected);
            EXPECT_EQ(doc.fileFormat(), (Format { sample.encoding, sample.bom, le.lineEnd }));
            EXPECT_FALSE(doc.IsTextModified());

            const QString copy = file(QStringLiteral("copy-%1-%2.txt").arg(sample.name, le.name));
            // No picks the upper pane, where the decoded text is; Yes would write the lower one.
            answer({ Answer::No });
            ASSERT_TRUE(doc.SaveTextFile(copy));
            EXPECT_EQ(readBytes(copy), bytes);
        }
    }
}

TEST_F(DocTest, BytesThatAreNotUtf8StayWindows1251WithEveryByteKept)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
    };
    // In the second row D0 A9 and D1 83 are whole letters, but the last D0 lacks its second byte.
    // In the third, FF can never occur in UTF-8. Byte 98 has no character in the Windows-1251
    // table and must still come back as 98.
    const Row rows[] = {
        { "ascii only", "plain text\r\nsecond line\r\n" },
        { "utf-8 cut short", "\xD0\xA9\xD1\x83\xD0" },
        { "utf-8 then a 1251 byte", "\xD0\xA9 \xFF\xFE\x98" },
        { "empty", "" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = file("bytes.txt");
        writeBytes(path, row.bytes);
        ASSERT_TRUE(doc.OpenNamedFile(path));
        EXPECT_EQ(doc.fileFormat().encoding, TextEncoding::Windows1251);
        EXPECT_EQ(upper.text, text1251(row.bytes));
        answer({ Answer::No });
        ASSERT_TRUE(doc.SaveTextFile(file("back.txt")));
        EXPECT_EQ(readBytes(file("back.txt")), row.bytes);
        ASSERT_TRUE(doc.StartNewText());
    }
}

TEST_F(DocTest, CharacterOutsideTheFilesEncodingIsSavedAsUtf8OnlyWhenAgreed)
{
    struct Row
    {
        const char *name;
        const char *character; // UTF-8
        QString shown;
    };
    // The question shows the character itself, also a U+FEFF, which is no
    // byte-order mark inside a text.
    const Row rows[] = {
        { "letter.txt", "\xC5\xBD", QStringLiteral("Ž (U+017D)") },
        { "mark.txt", "\xEF\xBB\xBF", QStringLiteral("\uFEFF (U+FEFF)") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The prompter keeps adding up what it showed, and the check below compares the whole
        // list, so each row starts from an empty one.
        prompter.shown().clear();
        const QString path = file(row.name);
        const QByteArray old = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"; // "Привет" in Windows-1251
        writeBytes(path, old);
        ASSERT_TRUE(doc.OpenNamedFile(path));
        // The character comes after the eight characters of "Привет, ", so the U+FEFF row tests
        // one in the middle of a text and not a mark at its start.
        upper.text = u((std::string("Привет, ") + row.character + "ofie\r\n").c_str());
        doc.SetTextModified(true);
        const Format before = doc.fileFormat();
        const QString question = QStringLiteral("Текст содержит символ %1, которого нет в "
                                                "кодировке Windows-1251. Сохранить файл %2 в "
                                                "кодировке UTF-8?")
                                     .arg(row.shown, path);

        // The first No picks the upper pane, the second declines UTF-8. The refusal must leave
        // file, format and modified flag alone, because the second attempt below starts from that
        // state.
        answer({ Answer::No, Answer::No });
        EXPECT_FALSE(doc.SaveCurrent());
        EXPECT_EQ(prompter.texts(), (QStringList { AskSave, question }));
        EXPECT_EQ(readBytes(path), old);
        EXPECT_EQ(doc.fileFormat(), before);
        EXPECT_TRUE(doc.IsTextModified());

        answer({ Answer::No, Answer::Yes });
        EXPECT_TRUE(doc.SaveCurrent());
        // UTF-8 goes out without a byte-order mark. In the "mark.txt" row EF BB BF appears only
        // after the comma and space, as an ordinary character, and the file has 12 + 2 + 3 + 6 =
        // 23 bytes.
        EXPECT_EQ(readBytes(path),
            QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, ") + row.character
                + "ofie\r\n");
        EXPECT_EQ(doc.fileFormat(), (Format { TextEncoding::Utf8, false, LineEnding::CrLf }));
        EXPECT_FALSE(doc.IsTextModified());
    }
}

TEST_F(DocTest, NewTextIsWindows1251UnlessItNeedsUtf8)
{
    upper.text = u("ёж\n");
    answer({ Answer::No });
    ASSERT_TRUE(doc.SaveTextFile(file("plain.txt")));
    EXPECT_EQ(readBytes(file("plain.txt")), "\xB8\xE6\n");

    ASSERT_TRUE(doc.StartNewText());
    // Back to the default format, so the UTF-8 seen below comes from the snowman alone and not
    // from the save before.
    EXPECT_EQ(doc.fileFormat(), Format {});
    upper.text = u("ёж ☃");
    // Only the pane question gets an answer: unlike an opened Windows-1251 file, a new text is
    // expected to move to UTF-8 without being asked about.
    answer({ Answer::No });
    ASSERT_TRUE(doc.SaveTextFile(file("snowman.txt")));
    EXPECT_EQ(readBytes(file("snowman.txt")), "\xD1\x91\xD0\xB6 \xE2\x98\x83");
    EXPECT_EQ(doc.fileFormat().encoding, TextEncoding::Utf8);
}

TEST_F(DocTest, TextNoEncodingCanHoldIsNotWritten)
{
    const QString path = file("u.txt");
    writeBytes(path, "\xD0\xAF");
    ASSERT_TRUE(doc.OpenNamedFile(path));
    // U+D800 is half of a surrogate pair, which UTF-8 does not allow. The cast is needed because a
    // character literal cannot name a surrogate. The valid 'a' before it must not reach the file
    // either.
    upper.text = Text { U'a', char32_t(0xD800) };
    answer({ Answer::No });
    EXPECT_FALSE(doc.SaveTextFile(path));
    const char32_t surrogate = 0xD800;
    EXPECT_EQ(prompter.texts(),
        (QStringList { AskSave,
            QStringLiteral("Текст содержит символ %1 (U+D800), которого нет в "
                           "кодировке UTF-8, поэтому он не сохранён в %2.")
                .arg(QString::fromUcs4(&surrogate, 1), path) }));
    EXPECT_EQ(readBytes(path), "\xD0\xAF");
}

TEST_F(DocTest, ChosenEncodingHoldsForTheNextSave)
{
    const QString path = file("dos.txt");
    writeBytes(path, "\xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0"); // "Щука" in UTF-8
    ASSERT_TRUE(doc.OpenNamedFile(path));
    // Text decoded from UTF-8 is now encoded as IBM866, so the eight bytes read become four on
    // saving.
    doc.setSaveEncoding(TextEncoding::Ibm866);
    answer({ Answer::No });
    ASSERT_TRUE(doc.SaveCurrent());
    EXPECT_EQ(readBytes(path), "\x99\xE3\xAA\xA0");
    EXPECT_EQ(doc.fileFormat().encoding, TextEncoding::Ibm866);
}

TEST_F(DocTest, ReopenAsksAboutChangesFirst)
{
    const QString path = file("re.txt");
    const QByteArray bytes = "\xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0";
    writeBytes(path, bytes);
    ASSERT_TRUE(doc.OpenNamedFile(path));
    EXPECT_EQ(upper.text, u("Щука"));
    upper.text = u("edited");
    doc.SetTextModified(true);

    answer({ Answer::Cancel });
    EXPECT_FALSE(doc.ReopenInEncoding(TextEncoding::Windows1251));
    EXPECT_EQ(upper.text, u("edited"));
    EXPECT_EQ(doc.fileFormat().encoding, TextEncoding::Utf8);

    // Here No drops the edit and lets the file be read again, whereas Cancel above kept both the
    // edit and the old encoding.
    answer({ Answer::No });
    EXPECT_TRUE(doc.ReopenInEncoding(TextEncoding::Windows1251));
    // The eight bytes that were four letters in UTF-8 are now eight Windows-1251 characters. They
    // look wrong, but saving them in that same encoding gives the original bytes back.
    EXPECT_EQ(upper.text, text1251(bytes));
    EXPECT_EQ(doc.fileFormat().encoding, TextEncoding::Windows1251);
    EXPECT_EQ(doc.path(), path);
    EXPECT_FALSE(doc.IsTextModified());
    answer({ Answer::No });
    ASSERT_TRUE(doc.SaveCurrent());
    EXPECT_EQ(readBytes(path), bytes);
}

TEST_F(DocTest, UserTableBeyondWindows1251GoesBothWaysThroughAFile)
{
    Table table = builtinDefaultUserTable();
    // Each letter has two entries, the capital before the small one, in alphabetical order with Ё
    // counted. Ж is number 7 from zero, so it has 14 and 15; Ч is 24, hence 48 and 49.
    table[14] = U"Ž"; // Ж
    table[15] = U"ž";
    table[48] = U"Č"; // Ч
    table[49] = U"č";
    table[50] = U"Š"; // Ш
    table[51] = U"š";
    app.UseUserTable(table);
    upper.text = u("Жёлтый чиж шуршит\r\n");
    doc.ConvertCyrToLat();
    EXPECT_EQ(lower.text, u("Žyoltyiy čiž šuršit\r\n"));
    ASSERT_TRUE(doc.SaveTextFile(file("latin.tlt")));
    EXPECT_EQ(doc.fileFormat().encoding, TextEncoding::Utf8);

    // Empties the panes, so the Cyrillic text checked at the end can only have come from the file
    // through the lower pane.
    ASSERT_TRUE(doc.StartNewText());
    ASSERT_TRUE(doc.OpenNamedFile(file("latin.tlt")));
    EXPECT_EQ(lower.text, u("Žyoltyiy čiž šuršit\r\n"));
    doc.ConvertLatToCyr();
    EXPECT_EQ(upper.text, u("Жёлтый чиж шуршит\r\n"));
}

} // namespace
