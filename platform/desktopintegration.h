#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace lexoria {

/// Association of the program and its document type (.tlt, "Lexoria
/// Document") with the desktop shell, for the current user. Start-up
/// registers at every start and ignores the result; a program whose
/// installation the desktop already knows (a package, a registered prefix)
/// writes nothing. The unregister switch removes exactly what registration
/// wrote. A back end per desktop: the
/// freedesktop one below, a registry one on Windows, in a source file of its
/// own that defines createDesktopIntegration().
class DesktopIntegration
{
public:
    virtual ~DesktopIntegration() = default;

    /// Writes what is missing or out of date; true when everything is in place.
    virtual bool registerApplication() = 0;
    /// Removes the registration; true when nothing of it is left.
    virtual bool unregisterApplication() = 0;
    /// False when the desktop surely has no menu of its own (a global menu)
    /// to show the window's menu bar in, so that the window need not ask; it
    /// shows its own menu bar either way.
    virtual bool mayShowGlobalMenu() const { return true; }
    /// Keeps the toolkit from trying to start a session bus where none can
    /// be had; call once the application object exists, before any window.
    virtual void skipSessionBusThatCannotStart() const { }
};

/// The back end for this desktop, registering `executablePath` (absolute)
/// as the program that opens the document type.
std::unique_ptr<DesktopIntegration> createDesktopIntegration(const QString &executablePath);

/// freedesktop.org desktop entry, shared-mime-info package, hicolor icons and
/// the default application in mimeapps.list, below the user's XDG folders.
class XdgDesktopIntegration : public DesktopIntegration
{
public:
    struct Options
    {
        QString executablePath;
        QString dataHome; ///< $XDG_DATA_HOME or ~/.local/share
        QString configHome; ///< $XDG_CONFIG_HOME or ~/.config
        /// $XDG_DATA_DIRS or /usr/local/share and /usr/share: where the
        /// desktop reads the files an installation ships.
        QStringList dataDirs;
        /// update-mime-database and update-desktop-database run only after a
        /// change, and are killed after this long so start-up never hangs.
        int toolTimeoutMs = 3000;
    };

    /// The folders from the environment, as the XDG base directory rules say.
    static Options defaultOptions(const QString &executablePath);

    explicit XdgDesktopIntegration(Options options);

    /// Writes nothing, and is done, when the program's installation is
    /// registered with the desktop already (installedForTheDesktop()).
    bool registerApplication() override;
    bool unregisterApplication() override;
    /// A global menu is reached over the session bus: none without its
    /// address ($DBUS_SESSION_BUS_ADDRESS) or the user's bus
    /// ($XDG_RUNTIME_DIR/bus). Asking there would start a bus (dbus-launch)
    /// only to find no menu on it.
    bool mayShowGlobalMenu() const override;
    /// Without a session bus, the first widget a program makes has Qt's
    /// accessibility bridge ask D-Bus for one, which then tries to start a
    /// bus for the display (dbus-launch) and waits: a few milliseconds of
    /// every start. Where that cannot succeed (sessionBusCanStart() false),
    /// the bridge is made now and finds no bus without trying; the programs
    /// this one starts get the environment as it was.
    void skipSessionBusThatCannotStart() const override;
    /// Whether asking for the session bus can reach one: its address, the
    /// user's bus, or a dbus-launch on the PATH to start one.
    bool sessionBusCanStart() const;

    /// Whether the share folder of the program's own installation (beside
    /// its bin folder, links resolved) is one of the data folders and holds
    /// the desktop entry and the MIME package: a package or a prefix the
    /// desktop reads. A build tree or a private prefix is not.
    bool installedForTheDesktop() const;

    /// The desktop entry as registered: the shipped one with Exec and TryExec
    /// naming this executable.
    QByteArray desktopEntry() const;
    /// Paths, relative to the data folder, of every file registration writes.
    static QStringList ownedDataFiles();

    static constexpr const char *desktopId = "lexoria.desktop";
    static constexpr const char *mimeType = "application/x-lexoria-document";

private:
    bool writeIfChanged(const QString &relativePath, const QByteArray &data, bool *changed) const;
    void runTool(const QString &tool, const QString &folder) const;

    Options m_options;
};

namespace Internal {

/// One argument of a desktop entry's Exec key: quoted when it holds a
/// reserved character, with % doubled (not a field code).
QString quoteExecArgument(const QString &argument);
/// The escapes of a desktop entry string value (\\ \n \t \r).
QString escapeDesktopString(const QString &value);

/// mimeapps.list edits, on the file's text; both keep every other line.
/// Sets `desktopId` as default for `mimeType` unless another default exists.
QByteArray withDefaultApplication(
    const QByteArray &mimeApps, const QByteArray &mimeType, const QByteArray &desktopId);
/// Removes the default for `mimeType` when it is exactly `desktopId`, and the
/// then empty group.
QByteArray withoutDefaultApplication(
    const QByteArray &mimeApps, const QByteArray &mimeType, const QByteArray &desktopId);

/// Replaces `path` by `data` with every guarantee of the file-I/O module: a
/// symbolic link is written through, an existing file keeps its permissions,
/// owner and attributes, and anything but a regular file is left alone.
bool writeFileAtomically(const QString &path, const QByteArray &data);

} // namespace Internal

} // namespace lexoria
