#pragma once
// A real small file system for tests of a full disk: a tmpfs mounted at a folder for the test's lifetime. Only
// root may mount; elsewhere isMounted() is false and whyNot() says why, for the test's skip message.
#include <QString>

class FullDisk
{
public:
    // Mounts a tmpfs of sizeBytes at folder (created when missing), hiding what the folder held.
    explicit FullDisk(const QString &folder, qint64 sizeBytes = 2 * 1024 * 1024);
    ~FullDisk(); // unmounts
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString folder() const { return m_folder; }

    // Takes all free space but `room` bytes with a hidden filler file. False when it cannot.
    bool fill(qint64 room = 0);
    // Bytes still free.
    qint64 freeBytes() const;

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_whyNot;
};
