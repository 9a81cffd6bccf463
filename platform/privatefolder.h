#pragma once

#include <QString>

namespace lexoria {

/// A folder of this run's own below the temporary folder, readable by this
/// user only, for files that another program reads after we handed it their
/// path (a mail program reading an attachment after xdg-email returned). It
/// is made when first needed and removed with everything in it when the
/// object goes; a lock file inside tells later runs whether its owner still
/// runs, so a folder left by a crash is removed at the next start. A back end
/// for another system is one source file that provides this class in place
/// of privatefolder.cpp (the folder's permissions and the owner's lock).
class PrivateFolder
{
public:
    /// `prefix` names the folders of this kind ("lexoria-mail"); `base` is
    /// the folder they live in, the system's temporary folder when empty.
    explicit PrivateFolder(QString prefix, QString base = QString());
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    /// A path for a new file named `fileName`, in a subfolder of its own so
    /// that names given twice do not meet. Empty when the folder cannot be
    /// made.
    QString newFilePath(const QString &fileName);
    /// The folder itself, empty until the first file path was asked for.
    QString path() const { return m_path; }

    /// Removes the folders of this kind below `base` whose owner no longer
    /// runs; returns how many went.
    static int removeLeftovers(const QString &prefix, const QString &base = QString());

private:
    bool create();

    QString m_prefix;
    QString m_base;
    QString m_path;
    int m_lockFd = -1;
    int m_count = 0;
};

} // namespace lexoria
