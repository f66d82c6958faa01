#pragma once
// Where the program keeps its files, the Linux counterparts of the Windows
// known folders: the per-user data folder and the documents folder.

#include <string>

namespace tavrin::platform {

// $XDG_DATA_HOME, else $HOME/.local/share.
std::string LocalAppDataDir();
// The user's documents folder as `xdg-user-dir DOCUMENTS` names it (read from
// $XDG_CONFIG_HOME/user-dirs.dirs), else $HOME/Documents.
std::string DocumentsDir();
// $HOME, else the password database's home directory, else "/tmp".
std::string HomeDir();
// Creates the folder and its missing parents; true when it exists afterwards.
bool MakeDirs(const std::string &path);

} // namespace tavrin::platform
