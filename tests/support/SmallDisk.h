#pragma once

// A real file system of a few hundred kilobytes that a test can fill to the last byte, to see what
// the program does when the disk is full. Mounting needs the right to mount (root in the test
// machine's container); without it isMounted() is false and the test skips. Everything in it is
// gone once the disk is unmounted.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
#ifdef Q_OS_LINUX
        if (!m_dir.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            options.constData()) == 0;
#else
        Q_UNUSED(bytes);
#endif
    }
    ~SmallDisk()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const
    {
        return m_mounted;
    }
    QString path() const
    {
        return m_dir.path();
    }
    QString filePath(const QString& name) const
    {
        return m_dir.filePath(name);
    }

    // Takes every byte still free with a file of its own; true when the disk then is full.
    bool fill() const
    {
#ifdef Q_OS_LINUX
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        // Large pieces first, then smaller ones down to a single byte: nothing is left over.
        static char block[64 * 1024] = {};
        for (size_t size = sizeof block; size > 0; size /= 2) {
            while (::write(fd, block, size) > 0) {
            }
            if (errno != ENOSPC) {
                ::close(fd);
                return false;
            }
        }
        ::close(fd);
        return true;
#else
        return false;
#endif
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
