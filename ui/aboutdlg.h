#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

class QLabel;
class QPushButton;

namespace lexoria {

/// A product version in its four parts, as a version block's fixed record
/// gives it: the high and low halves of its most and least significant words.
struct VersionNumber
{
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
};

/// "2.0.0.0" and the like: one to four decimal parts of at most 65535, the
/// missing ones 0. Nothing for anything else.
std::optional<VersionNumber> parseVersionNumber(std::string_view text);

/// The line with the program's name and version in the about box:
/// "Lexoria. " and, when the version is known, "Версия " with all four parts
/// when the last is not 0, else only the first two ("Lexoria. Версия 2.0").
QString aboutVersionText(const std::optional<VersionNumber> &version);

/// The program's version as the build gives it; nothing when it is not one.
std::optional<VersionNumber> programVersion();

/// The about box: the program's icon, its name and version, the maker's
/// notice and contact lines, and OK.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    ~CAboutDlg() override;

    /// Shown in the version line when the box opens.
    QString VersionText;

    QLabel *versionLabel() const { return m_version; }
    QPushButton *okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_version = nullptr;
    QPushButton *m_ok = nullptr;
};

/// CMD_ABOUT: builds the version text afresh and shows the box modally.
void runAboutCommand(QWidget *parent);

} // namespace lexoria
