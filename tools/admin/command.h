#pragma once
// A kalmo-admin subcommand lives in its own file and registers itself:
//   static admin::Registrar reg("dump", "TABLE [--index FILE]", runDump);
#include <string>
#include <vector>

namespace admin {

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  const char* usage = "";
  CommandFn fn = nullptr;
};

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn);
};

}  // namespace admin
