/*
 * Gives tests a disk that really runs out of space, by mounting a small tmpfs on a folder and
 * writing a filler file until no more fits. If the mount fails, the reason is kept and fill()
 * refuses to run, so it never fills the disk that holds the folder. The destructor removes the
 * mount.
 */
#include "FullDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

FullDisk::FullDisk(const QString &folder, qint64 sizeBytes) : m_folder(QDir(folder).absolutePath())
{
    QDir().mkpath(m_folder);
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_whyNot = QStringLiteral("cannot mount a small tmpfs to fill (%1); run the tests as root to test a full "
                                  "disk")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    // Detaching works even while files on the mount are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

qint64 FullDisk::freeBytes() const
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(m_folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool FullDisk::fill(qint64 room)
{
    if (!m_mounted)
        return false;
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break; // ENOSPC
    }
    // Cuts the filler's end to give back about room bytes: a filler of 1048576 with room 4096
    // shrinks to 1044480.
    if (room > 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::ftruncate(fd, size > room ? size - room : 0);
    }
    ::close(fd);
    return room > 0 || freeBytes() == 0;
}
