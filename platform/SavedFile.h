#pragma once
// A file the program writes as a whole: settings, exports, the database's backup. The bytes go to a hidden
// temporary file beside the target (".NAME.XXXXXX"), every write is checked, and commit() syncs the file, gives it
// its mode, renames it over the target and syncs the folder. So a failed or killed write never replaces the earlier
// file, a saved file survives a power cut, and a symlink at the target is replaced, never written through.
//
// Modes: a file that replaces another keeps that file's mode; a new file takes the mode of the database, whose
// records it holds (files/data.mdb, when there is one).
#include <QByteArray>
#include <QFileDevice>
#include <QString>

class SavedFile
{
public:
    // Creates the temporary file; temporaries of the same target left by a write that was killed go first.
    // Throws AppError naming the target's folder when no file can be created there.
    explicit SavedFile(const QString &target);
    ~SavedFile(); // removes the temporary file unless committed
    SavedFile(const SavedFile &) = delete;
    SavedFile &operator=(const SavedFile &) = delete;

    const QString &target() const { return m_target; }
    const QString &temporaryPath() const { return m_temporary; }
    // The open temporary file, for writers that need a file handle of their own (use a dup() of it).
    int handle() const { return m_fd; }

    // Throws AppError with the system's reason (a full disk, a quota) when not all bytes were written.
    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    // Puts the file in place of the target. Throws AppError when it cannot; the target is then unchanged.
    void commit();

    // Whether something is at path: a file, a folder, or a symlink, a dangling one included.
    static bool existsAt(const QString &path);
    // Removes temporaries of target left by a killed write: ".NAME.XXXXXX" (and its "-journal") that no
    // running write holds.
    static void removeStaleTemporaries(const QString &target);
    // Syncs the folder holding path, so that a rename or a new name in it is on disk.
    static void syncFolderOf(const QString &path);
    // The mode a file written at target gets (see above).
    static uint modeFor(const QString &target);
    // The same as permissions, for a file the program creates in place and appends to (QFile::open).
    static QFileDevice::Permissions permissionsFor(const QString &target);

private:
    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};

// The whole of bytes as the new content of target. Throws AppError when it cannot be written.
void saveWholeFile(const QString &target, const QByteArray &bytes);
