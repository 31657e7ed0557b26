// kalmo-admin: command-line companion for site administrators.
#include "command.h"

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

static void usage() {
  std::fprintf(stderr, "usage: kalmo-admin COMMAND [ARGS]\ncommands:\n");
  for (auto& [name, cmd] : admin::registry())
    std::fprintf(stderr, "  %s %s\n", name.c_str(), cmd.usage);
}

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    usage();
    return argc < 2 ? 2 : 0;
  }
  auto it = admin::registry().find(argv[1]);
  if (it == admin::registry().end()) {
    std::fprintf(stderr, "kalmo-admin: unknown command '%s'\n", argv[1]);
    usage();
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second.fn(args);
}
