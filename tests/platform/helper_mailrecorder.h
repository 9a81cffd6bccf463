#pragma once

// A mail program for the tests: registered as MAILER, it writes the address
// xdg-email hands it to a file, so a test sees exactly what a real mail
// program would have received. Other variables of the desktop are pointed at
// empty folders so that nothing of the machine's own takes part.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace lexoria::Testing {

class MailRecorder
{
public:
    /// With `installed` false no mail program is reachable at all: xdg-email
    /// finds neither MAILER, a handler nor a browser.
    explicit MailRecorder(bool installed = true, int exitCode = 0)
    {
        m_saved = QProcessEnvironment::systemEnvironment();
        const QString script = m_dir.filePath(QStringLiteral("recorder"));
        QFile f(script);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$LEXORIA_TEST_MAIL_RECORD\"\nexit "
                + QByteArray::number(exitCode) + "\n");
            f.close();
            f.setPermissions(
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        set("LEXORIA_TEST_MAIL_RECORD", record());
        set("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        set("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("data")));
        set("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        set("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("config")));
        set("BROWSER", m_dir.filePath(QStringLiteral("no-browser")));
        set("MAILER", installed ? script : QString());
        for (const char *name : { "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION",
                 "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "DISPLAY", "WAYLAND_DISPLAY" })
            unset(name);
    }
    ~MailRecorder()
    {
        for (const QByteArray &name : std::as_const(m_touched)) {
            if (m_saved.contains(QString::fromLatin1(name)))
                qputenv(name.constData(), m_saved.value(QString::fromLatin1(name)).toLocal8Bit());
            else
                qunsetenv(name.constData());
        }
    }

    QString record() const { return m_dir.filePath(QStringLiteral("received")); }

    /// The address the mail program received; nothing when it was not run.
    std::optional<QByteArray> received() const
    {
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }

    void forget() { QFile::remove(record()); }

    /// The value of field `name` of a mailto address, percent-decoded; nothing
    /// when the address has no such field.
    static std::optional<QByteArray> field(const QByteArray &mailto, const QByteArray &name)
    {
        const qsizetype query = mailto.indexOf('?');
        if (!mailto.startsWith("mailto:") || query < 0)
            return std::nullopt;
        for (const QByteArray &pair : mailto.mid(query + 1).split('&')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq >= 0 && pair.left(eq) == name)
                return QByteArray::fromPercentEncoding(pair.mid(eq + 1));
        }
        return std::nullopt;
    }

private:
    void set(const char *name, const QString &value)
    {
        m_touched.append(name);
        qputenv(name, value.toLocal8Bit());
    }
    void unset(const char *name)
    {
        m_touched.append(name);
        qunsetenv(name);
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_saved;
    QList<QByteArray> m_touched;
};

} // namespace lexoria::Testing
