// kalmo-admin: command-line companion for site administrators.
#include "command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace admin {

static std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> r;
  return r;
}

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) {
  registry()[name] = Command{usage, fn};
}

}  // namespace admin

static bool isHelp(const char* a) { return !std::strcmp(a, "--help") || !std::strcmp(a, "-h"); }

// Asked for (--help): on standard output; after a usage error: on standard error.
static void usage(std::FILE* out) {
  std::fprintf(out, "usage: kalmo-admin COMMAND [ARGS]\n       kalmo-admin COMMAND --help\ncommands:\n");
  for (auto& [name, cmd] : admin::registry())
    std::fprintf(out, "  %s %s\n", name.c_str(), cmd.usage);
}

#ifdef KALMO_ADMIN_QT
// The commands this program does not hold (and the full list of commands)
// come from kalmo-admin-qt, which is run in its place with the same arguments.
// Returns only when that program cannot be run.
static void runQtCommands(char** argv) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = 0;
  std::string dir(self);
  dir.resize(dir.rfind('/') + 1);
  for (const char* rel : {KALMO_ADMIN_QT, KALMO_ADMIN_QT_INSTALLED}) {
    std::string path = dir + rel;
    if (::access(path.c_str(), X_OK) == 0) {
      ::execv(path.c_str(), argv);
      std::fprintf(stderr, "kalmo-admin: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
      return;
    }
  }
}
#endif

int main(int argc, char** argv) {
  const bool help = argc < 2 || isHelp(argv[1]);
  auto it = help ? admin::registry().end() : admin::registry().find(argv[1]);
#ifdef KALMO_ADMIN_QT
  if (it == admin::registry().end()) runQtCommands(argv);
#endif
  if (help) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (it == admin::registry().end()) {
    std::fprintf(stderr, "kalmo-admin: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
  }
  // A command's help, whatever else is on the line.
  for (int i = 2; i < argc; ++i)
    if (isHelp(argv[i])) {
      std::printf("usage: kalmo-admin %s %s\n", argv[1], it->second.usage);
      return 0;
    }
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second.fn(args);
}
