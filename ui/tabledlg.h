#pragma once

#include "lexoria/core/text.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace lexoria {

class CLexoriaApp;
class Prompter;

/// The transliteration table dialog: a caption naming the table, the box
/// "Использовать эту таблицу" and the 66 entries as a two-column list, the
/// letter on the left and its representation on the right. In the user form
/// the representations are edited in place (double click, F2 or typing on a
/// row), "Исходная" puts the initial values back, and a table file can be
/// loaded into the list or saved from it. Nothing leaves the dialog before
/// OK; what OK means is the opening command's business.
class CTableDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CTableDlg(Prompter &prompter, QWidget *parent = nullptr);
    ~CTableDlg() override;

    /// Set by the opening command before the dialog is shown.
    /// Non-zero: the entries cannot be edited.
    std::int32_t ReadOnly = 0;
    /// Non-zero: "Исходная" is shown; ResetValues then holds what it puts back.
    std::int32_t ShowReset = 0;
    /// The representations shown, in table order; after OK, what the list holds.
    Table Values;
    Table ResetValues;
    /// The box: 1 ticked, anything else cleared; after OK, 1 or 0.
    std::int32_t UseTable = 0;
    /// The line above the box that names the table shown.
    QString Caption;

    /// The list: column 0 the representation, column 1 the letter, shown
    /// letter first.
    QTableWidget *TableList = nullptr;

    QCheckBox *useTableBox() const { return m_useTable; }
    QLabel *captionLabel() const { return m_caption; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *saveButton() const { return m_save; }
    /// Offers the standard tables shipped with the program (user form only).
    QPushButton *standardButton() const { return m_standard; }

    /// The file dialogs of "Загрузить…" and "Сохранить…": returns the chosen
    /// path, or "" when the user cancelled. The default shows QFileDialog;
    /// tests put a script in its place.
    enum class FileRole { Load, Save };
    using FileChooser = std::function<QString(QWidget *parent, FileRole role)>;
    void setFileChooser(FileChooser chooser);

    /// The texts the list holds now, in table order.
    Table listValues() const;

    /// Takes the list's texts into Values and the box into UseTable, then
    /// ends with OK.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initDialog();
    void fillList(const Table &values);
    void fitRepresentations();
    void resetToInitial();
    void loadFromFile();
    void saveToFile();
    void loadPreset(const std::string &name);
    QString chooseFile(FileRole role);
    void showMessage(const QString &message);

    Prompter &m_prompter;
    QLabel *m_caption = nullptr;
    QCheckBox *m_useTable = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_standard = nullptr;
    FileChooser m_fileChooser;
    bool m_initialised = false;
};

/// CMD_TABLE_GOST: the GOST table for viewing; OK with the box ticked puts it
/// in use, OK with the box cleared while it is in use puts the stored user
/// table in use instead.
void runTableGostCommand(CLexoriaApp &app, QWidget *parent, Prompter &prompter);
/// CMD_TABLE_USER: the stored user table for editing; OK stores all 66
/// entries, then the box decides which table is in use.
void runTableUserCommand(CLexoriaApp &app, QWidget *parent, Prompter &prompter);

namespace Internal {

/// A representation as the list shows it and back. Every code point up to
/// U+10FFFF survives the round trip, lone surrogates included.
QString textToCell(const Text &text);
Text cellToText(const QString &cell);

} // namespace Internal

} // namespace lexoria
