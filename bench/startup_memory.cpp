// The program's resident memory when it idles right after start-up, set
// against a bare Qt window of the main window's size measured the same way:
// each runs as a process of its own (on the platform QT_QPA_PLATFORM names,
// offscreen when unset, with a settings folder of its own), and once the
// start-up has settled (the splash closes after about 4 s) its VmRSS is read
// from /proc. The program should stay within twice the bare window.
//
// Usage: bench_startup_memory [program [settle-seconds]]
//        defaults: tavrin beside this benchmark, 7 s.
// Exit status 1 when the ratio is above 2.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The main window's first size.
constexpr int kWindowWidth = 1304;
constexpr int kWindowHeight = 816;

// A status line of /proc/<pid>/status, in kB; -1 when missing.
long StatusKb(pid_t pid, const char *key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(key) + ":";
  for (std::string line; std::getline(f, line);)
    if (line.rfind(prefix, 0) == 0)
      return std::stol(line.substr(prefix.size()));
  return -1;
}

struct Sample {
  long rssKb = -1;
  long peakKb = -1;
};

// Starts `argv` with output to /dev/null, waits `settle` and reads its
// memory, then ends it.
Sample Measure(const std::vector<std::string> &args, double settle) {
  std::vector<char *> argv;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  Sample s;
  if (err != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    return s;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  s.rssKb = StatusKb(pid, "VmRSS");
  s.peakKb = StatusKb(pid, "VmHWM");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return s;
}

int BareWindow(int argc, char **argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.resize(kWindowWidth, kWindowHeight);
  w.show();
  return QApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare")
    return BareWindow(argc, argv);

  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string program = argc > 1 ? argv[1] : (self.parent_path() / "tavrin").string();
  const double settle = argc > 2 ? std::atof(argv[2]) : 7.0;

  // Settings, folders and the splash as on a first start; nothing of the
  // user's is read or written.
  char dir[] = "/tmp/bench_startup_memory.XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 2;
  }
  setenv("XDG_DATA_HOME", dir, 1);
  setenv("XDG_CONFIG_HOME", dir, 1);
  setenv("HOME", dir, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0); // unless one is named

  const Sample bare = Measure({self.string(), "--bare"}, settle);
  const Sample prog = Measure({program}, settle);
  std::filesystem::remove_all(dir);
  if (bare.rssKb <= 0 || prog.rssKb <= 0) {
    std::fprintf(stderr, "no figure read\n");
    return 2;
  }
  const double ratio = double(prog.rssKb) / double(bare.rssKb);
  std::printf("platform %s, %.1f s after start\n", std::getenv("QT_QPA_PLATFORM"), settle);
  std::printf("bare Qt window %dx%d: VmRSS %6.1f MB (peak %6.1f MB)\n", kWindowWidth,
              kWindowHeight, bare.rssKb / 1024.0, bare.peakKb / 1024.0);
  std::printf("%-26s VmRSS %6.1f MB (peak %6.1f MB)\n", program.c_str(), prog.rssKb / 1024.0,
              prog.peakKb / 1024.0);
  std::printf("ratio %.2f (target at most 2.00)\n", ratio);
  return ratio <= 2.0 ? 0 : 1;
}
