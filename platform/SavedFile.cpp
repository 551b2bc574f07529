/*
 * Replaces a file through a temporary in the same folder. The constructor clears leftovers, then
 * creates and locks the temporary and sets its mode; write() fills it; commit() syncs it, renames
 * it over the target and only then closes it. The lock ties running writes to
 * removeStaleTemporaries(), which deletes only what it can lock itself. Without a successful
 * commit() the destructor removes the temporary.
 */
#include "platform/SavedFile.h"

#include "platform/AppError.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The folder and name of target as written, without resolving a symlink at the name itself.
QString folderOf(const QString &target)
{
    return QFileInfo(target).absolutePath();
}

} // namespace

bool SavedFile::existsAt(const QString &path)
{
    struct stat st;
    // Any failure of lstat() reads as absent, also a folder that may not be searched.
    return ::lstat(encoded(path).constData(), &st) == 0;
}

uint SavedFile::modeFor(const QString &target)
{
    struct stat st;
    // stat() follows a symlink: the file it points at is the one being replaced, as the operator sees it.
    if (::stat(encoded(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    // The execute bits are dropped here: a database of mode 0755 gives 0644.
    if (::stat(encoded(paths::filePath(QStringLiteral("data.mdb"))).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0666;
    // umask() can only be read by setting it, so the old mask is put back at once. A mask of 022
    // gives 0644 below.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

QFileDevice::Permissions SavedFile::permissionsFor(const QString &target)
{
    const uint mode = modeFor(target);
    QFileDevice::Permissions p;
    // Qt tells the file's owner from the current user, so each owner bit sets both flags; 0640
    // becomes read and write for these two and read for the group.
    const struct
    {
        uint bit;
        QFileDevice::Permissions flags;
    } bits[] = {{0400, QFileDevice::ReadOwner | QFileDevice::ReadUser},
                {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
                {0100, QFileDevice::ExeOwner | QFileDevice::ExeUser},
                {0040, QFileDevice::ReadGroup},
                {0020, QFileDevice::WriteGroup},
                {0010, QFileDevice::ExeGroup},
                {0004, QFileDevice::ReadOther},
                {0002, QFileDevice::WriteOther},
                {0001, QFileDevice::ExeOther}};
    for (const auto &b : bits)
        if (mode & b.bit)
            p |= b.flags;
    return p;
}

void SavedFile::syncFolderOf(const QString &path)
{
    const int dir = ::open(encoded(folderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is passed over silently; in commit() the rename has
    // already happened by then.
    if (dir < 0)
        return;
    ::fsync(dir);
    ::close(dir);
}

void SavedFile::removeStaleTemporaries(const QString &target)
{
    const QFileInfo info(target);
    // The name is escaped so that its dots match only dots. For data.mdb, ".data.mdb.a1B2c3"
    // matches, while its "-journal" companion does not and is removed along with it below.
    const QRegularExpression own(QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}$")
                                     .arg(QRegularExpression::escape(info.fileName())));
    QDir folder(info.absolutePath());
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!own.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        // O_NOFOLLOW refuses a symlink and O_NONBLOCK keeps a named pipe from blocking the open;
        // fstat() then admits regular files only.
        const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // A running write holds its temporary locked; only an unlocked one is a leftover.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(encoded(path).constData());
            ::unlink(encoded(path + QStringLiteral("-journal")).constData());
        }
        ::close(fd);
    }
}

SavedFile::SavedFile(const QString &target) : m_target(target)
{
    removeStaleTemporaries(target);
    const QFileInfo info(target);
    // mkostemp() writes the chosen letters into this array. The temporary sits in the target's
    // folder because rename() cannot cross file systems.
    QByteArray name = encoded(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        // Copied first, because building the message may change errno.
        const int e = errno;
        throw AppError(QStringLiteral("无法写入 %1：%2").arg(target, systemReason(e)));
    }
    m_temporary = QFile::decodeName(name);
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    // mkostemp() creates the file with mode 0600. The destructor does not run for a constructor
    // that throws, so a failure here must close and unlink by itself.
    if (::fchmod(m_fd, modeFor(target)) != 0) {
        const int e = errno;
        ::close(m_fd);
        ::unlink(name.constData());
        m_fd = -1;
        throw AppError(QStringLiteral("无法写入 %1：%2").arg(target, systemReason(e)));
    }
}

SavedFile::~SavedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).constData());
        ::unlink(encoded(m_temporary + QStringLiteral("-journal")).constData());
    }
}

void SavedFile::write(const char *data, qsizetype size)
{
    while (size > 0) {
        // The system may take fewer bytes than asked: 4096 of 10000 leaves 5904 for the next
        // round. An interrupted call has written nothing and is repeated.
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            throw AppError(QStringLiteral("无法写入 %1：%2").arg(m_target, systemReason(e)));
        }
        data += n;
        size -= n;
    }
}

void SavedFile::commit()
{
    // A full disk may show only now, when the file system allocates what was written.
    if (::fsync(m_fd) != 0) {
        const int e = errno;
        throw AppError(QStringLiteral("无法写入 %1：%2").arg(m_target, systemReason(e)));
    }
    // rename() replaces the name itself: a symlink there is replaced, the file it points at left alone. The
    // temporary is still open and locked, so no other run takes it for a leftover.
    if (::rename(encoded(m_temporary).constData(), encoded(QFileInfo(m_target).absoluteFilePath()).constData()) != 0) {
        const int e = errno;
        throw AppError(QStringLiteral("无法替换 %1：%2").arg(m_target, systemReason(e)));
    }
    ::close(m_fd);
    // Keeps the destructor from closing the descriptor twice; a second commit() would fail at
    // fsync() and throw.
    m_fd = -1;
    m_committed = true;
    syncFolderOf(m_target);
}

void saveWholeFile(const QString &target, const QByteArray &bytes)
{
    // If write() or commit() throws, leaving this scope removes the temporary. Empty bytes give an
    // empty target.
    SavedFile file(target);
    file.write(bytes);
    file.commit();
}
