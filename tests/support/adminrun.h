#pragma once
// Runs the built kalmo-admin (KALMO_ADMIN, set by the test folder's
// CMakeLists.txt) with arguments already quoted for the shell; standard error
// joins the output.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct AdminRun {
  int status;       // exit status, -1 when it did not exit
  std::string out;  // standard error and output
};

inline AdminRun admin(const std::string& args) {
  const std::string cmd = std::string("'") + KALMO_ADMIN + "' " + args + " 2>&1";
  AdminRun r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
