// How open the files of an install root are. Its folders are 2770: owner and group (the
// `vocalon` account and group) only, and new entries take the folder's group. The call
// database and its -wal and -shm companions, and the files the programs exchange, are
// 0660; logs 0640; the secrets `data` and `sql server.ini` 0600. scripts/install-root sets
// these on what it installs; the programs keep them by creating with the mask below.
#pragma once

#include "common/platform/File.h"

namespace vl {

inline constexpr FileMode kRootFolderMode = 02770;
inline constexpr FileMode kSharedFileMode = 0660;
inline constexpr FileMode kLogFileMode = 0640;
inline constexpr FileMode kSecretFileMode = 0600;

// Sets the process's file-creation mask to 007, so nothing the program creates, whatever
// mode its call names, is open to other users. Called first thing in main.
void RestrictFileCreationMask();

}  // namespace vl
