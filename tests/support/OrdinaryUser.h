#pragma once
// Runs a test case as an ordinary user. CI runs the tests as root, and root reads unreadable files and writes into
// read-only folders, so a case about permissions proves nothing there. Put CORVESSA_AS_ORDINARY_USER() first in
// such a test function: as root it runs this test program again with just this case (and its data row) as the
// user "corvessa-test", created on first use, and takes the child's verdict; as any other user the case simply
// runs on. init() and cleanup() run in the child as well, so the child builds its own program folder, from a copy
// of the template database; other files of the build or source tree may be out of the child's reach.
#include <QString>

namespace ordinaryUser {

// The account the cases run as when the tests run as root.
QString accountName();

// The account's user and group ids, creating the account when missing. False with the reason in *why.
bool accountIds(uint *uid, uint *gid, QString *why);

// Whether this process may read and write everything regardless of permissions.
bool isPrivileged();

// As root: runs the current test function (and data row) in a child process as the ordinary user, reports the
// child's failure or skip as this case's own, and returns true (the caller returns at once). Not root: false.
bool runCurrentCaseInChild();

} // namespace ordinaryUser

#define CORVESSA_AS_ORDINARY_USER()                                                                                 \
    do {                                                                                                            \
        if (ordinaryUser::runCurrentCaseInChild())                                                                  \
            return;                                                                                                 \
    } while (false)
