/*
 * Builds the about box and works out the version line it shows. The build's version text is parsed
 * into four 16-bit parts, and these are turned into a line that falls back to the program's name
 * alone when the text does not parse. The caller puts that line into the dialog's public
 * VersionText before running it, and the dialog copies it into its label on being shown.
 */
#include "ui/aboutdlg.h"

#include "lexoria/version.h"
#include "ui/icons.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <charconv>

namespace lexoria {

namespace {

// The box's own texts. The contact lines name the maker, not a person; the
// addresses lie under a domain reserved for examples.
const QString Title = QStringLiteral("О программе Lexoria");
const QString NamePart = QStringLiteral("Lexoria. ");
const QString VersionPart = QStringLiteral("Версия ");
const QString DeveloperLine = QStringLiteral("Разработчик:\nкоманда Lexoria, Quorvane");
const QString MailLine = QStringLiteral("Эл. почта:\nlexoria@quorvane.example");
const QString WebLine = QStringLiteral("Сайт: https://lexoria.quorvane.example/");
const QString NoticeLine = QStringLiteral("© Quorvane. Все права защищены.");
const QString OkText = QStringLiteral("OK");

// Plain text is set explicitly because QLabel otherwise guesses from the content whether a text is
// markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

std::optional<VersionNumber> parseVersionNumber(std::string_view text)
{
    std::uint16_t parts[4] = {};
    int count = 0;
    const char *p = text.data();
    const char *const end = text.data() + text.size();
    for (;;) {
        // Checked at the start of each part, so it turns away an empty text, a trailing dot as in
        // "2." and a fifth part, the last before it could be written past the array.
        if (count == 4 || p == end || *p < '0' || *p > '9')
            return std::nullopt;
        unsigned value = 0;
        const auto [next, ec] = std::from_chars(p, end, value);
        // from_chars reports a number too big for unsigned; the second test catches those that fit
        // there but not in 16 bits, such as 65536.
        if (ec != std::errc() || value > 0xFFFF)
            return std::nullopt;
        parts[count++] = std::uint16_t(value);
        p = next;
        if (p == end)
            break;
        if (*p != '.')
            return std::nullopt;
        ++p;
    }
    return VersionNumber { parts[0], parts[1], parts[2], parts[3] };
}

QString aboutVersionText(const std::optional<VersionNumber> &version)
{
    QString text = NamePart;
    if (!version)
        return text;
    // The third part is shown only together with a fourth that is not 0.
    const QString number = version->revision != 0
        ? QStringLiteral("%1.%2.%3.%4")
              .arg(version->major)
              .arg(version->minor)
              .arg(version->build)
              .arg(version->revision)
        : QStringLiteral("%1.%2").arg(version->major).arg(version->minor);
    return text + VersionPart + number;
}

std::optional<VersionNumber> programVersion()
{
    return parseVersionNumber(ProductVersion);
}

CAboutDlg::CAboutDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(Title);
    setObjectName(QStringLiteral("CAboutDlg"));

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(applicationIcon().pixmap(side, side));
    m_version = plainLabel(QString(), this);
    m_version->setObjectName(QStringLiteral("version"));
    m_ok = new QPushButton(OkText, this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);

    auto *grid = new QGridLayout(this);
    // Ties the box to its size hint. The version label is still empty here, so the box has to fit
    // itself again once the text is set.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(2 * grid->horizontalSpacing());
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(m_version, 0, 1, Qt::AlignVCenter);
    grid->addWidget(m_ok, 0, 3, Qt::AlignTop);
    grid->addWidget(plainLabel(DeveloperLine, this), 1, 1);
    grid->addWidget(plainLabel(MailLine, this), 1, 2);
    grid->addWidget(plainLabel(WebLine, this), 2, 1, 1, 3);
    grid->addWidget(plainLabel(NoticeLine, this), 3, 1, 1, 3);
    grid->setColumnStretch(2, 1);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::showEvent(QShowEvent *event)
{
    // The version line shows the text as it is when the box opens.
    m_version->setText(VersionText);
    QDialog::showEvent(event);
}

void runAboutCommand(QWidget *parent)
{
    CAboutDlg dlg(parent);
    // Must be set before exec(), since the label takes its text when the box is shown.
    dlg.VersionText = aboutVersionText(programVersion());
    dlg.exec();
}

} // namespace lexoria
