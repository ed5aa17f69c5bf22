#pragma once
// What the operating system offers for talking to another instance of the program run by
// the same user: a private folder for the socket and lock files, and the peer check.

#include <QString>

// A folder only the current user can enter (created 0700 when missing):
// $XDG_RUNTIME_DIR/orvessa, else /tmp/orvessa-<uid>. Empty when it cannot be made private.
QString PrivateRuntimeFolder();

// True when the process at the other end of the connected local socket runs as the same
// user as we do.
bool PeerIsSameUser(qintptr socketDescriptor);
