/*
 * Works out the user's folders from the environment and creates folders on demand. HomeDir is the
 * base of the other two lookups, and each has a fallback, so a path comes back in any case. The
 * lookups do not create what they name; that is left to MakeDirs.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin::platform {

namespace {
std::string EnvOr(const char *name, const std::string &fallback) {
  const char *v = std::getenv(name);
  // A variable set to nothing counts as unset.
  return (v && *v) ? std::string(v) : fallback;
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documenti"
std::string ParseUserDirLine(const std::string &line, const std::string &key,
                             const std::string &home) {
  const std::string prefix = key + "=";
  if (line.compare(0, prefix.size(), prefix) != 0)
    return {};
  std::string v = line.substr(prefix.size());
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
    v = v.substr(1, v.size() - 2);
  // With home /home/user, "$HOME/Documenti" becomes /home/user/Documenti; a path still not
  // absolute is then refused.
  if (v.compare(0, 5, "$HOME") == 0)
    v = home + v.substr(5);
  if (v.empty() || v[0] != '/')
    return {};
  return v;
}
} // namespace

std::string HomeDir() {
  const char *h = std::getenv("HOME");
  if (h && *h)
    return h;
  if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
    return pw->pw_dir;
  return "/tmp";
}

std::string LocalAppDataDir() { return EnvOr("XDG_DATA_HOME", HomeDir() + "/.local/share"); }

std::string DocumentsDir() {
  const std::string home = HomeDir();
  const std::string cfg = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  std::ifstream in(cfg + "/user-dirs.dirs");
  std::string line;
  // A missing file leaves the stream failed, so the loop is skipped and the fallback applies.
  while (std::getline(in, line)) {
    std::string dir = ParseUserDirLine(line, "XDG_DOCUMENTS_DIR", home);
    if (!dir.empty())
      return dir;
  }
  return home + "/Documents";
}

bool MakeDirs(const std::string &path) {
  if (path.empty())
    return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  const size_t slash = path.find_last_of('/');
  // Parents come first: /a/b makes /a, and slash > 0 ends the recursion at the root.
  if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash)))
    return false;
  // EEXIST means the path appeared after the stat above; it is accepted if it is a folder.
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return false;
}

} // namespace tavrin::platform
