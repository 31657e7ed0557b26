/*
 * Wraps one libpq connection, offering a plain statement, a parameterised query, and COPY in both
 * directions. Each turns a failed status into a PgError that carries the server's message with
 * trailing line ends removed. Results are cleared as soon as their status and message are read,
 * except a query's, whose PGresult passes to PgResult.
 */
#include "hq/pg.h"

namespace hq {

namespace {

// Copies a libpq message, with null giving an empty string, and strips its trailing newlines and
// spaces.
std::string trimmed(const char* msg) {
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

Pg::Pg(const std::string& conninfo) {
  c_ = PQconnectdb(conninfo.c_str());
  // PQconnectdb returns null only when it cannot allocate; a failed connection still has to be
  // finished, and c_ is cleared afterwards.
  if (!c_ || PQstatus(c_) != CONNECTION_OK) {
    const std::string why = trimmed(c_ ? PQerrorMessage(c_) : "out of memory");
    PQfinish(c_);
    c_ = nullptr;
    throw PgError("cannot reach the database: " + why);
  }
  // Texts travel as UTF-8 whatever the client's locale; times in one zone so
  // that the times of runs read alike from every machine.
  exec("SET client_encoding = 'UTF8'");
}

Pg::~Pg() { PQfinish(c_); }

// Reads the connection's last error, for failures reported by libpq calls rather than by a result.
void Pg::fail(const std::string& what) { throw PgError(what + ": " + trimmed(PQerrorMessage(c_))); }

void Pg::exec(const std::string& sql) {
  PGresult* r = PQexec(c_, sql.c_str());
  const auto st = PQresultStatus(r);
  // The message is copied before PQclear frees the result it lives in; a statement that returns
  // rows also passes, its rows dropped.
  const std::string err = trimmed(PQresultErrorMessage(r));
  PQclear(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw PgError(err);
}

PgResult Pg::query(const std::string& sql, const std::vector<PgParam>& params, bool binaryResult) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const PgParam& p : params) {
    // A parameter without a value goes as SQL NULL; lengths count only for binary ones, and
    // parameter types are left to the server.
    values.push_back(p.value ? p.value->data() : nullptr);
    lengths.push_back(p.value ? int(p.value->size()) : 0);
    formats.push_back(p.binary ? 1 : 0);
  }
  PGresult* r = PQexecParams(c_, sql.c_str(), int(params.size()), nullptr, values.data(), lengths.data(),
                             formats.data(), binaryResult ? 1 : 0);
  const auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    const std::string err = trimmed(PQresultErrorMessage(r));
    PQclear(r);
    throw PgError(err);
  }
  return PgResult(r);
}

void Pg::copyIn(const std::string& sql,
                const std::function<void(const std::function<void(std::string_view)>& put)>& produce) {
  PGresult* r = PQexec(c_, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
  const std::string err = trimmed(PQresultErrorMessage(r));
  PQclear(r);
  if (!ok) throw PgError(err);
  // Data is gathered and handed to libpq in pieces of about 1 MiB.
  std::string pending;
  pending.reserve(1 << 20);
  auto flush = [&] {
    if (!pending.empty() && PQputCopyData(c_, pending.data(), int(pending.size())) != 1) fail("COPY");
    pending.clear();
  };
  try {
    produce([&](std::string_view s) {
      pending.append(s);
      if (pending.size() >= (1 << 20)) flush();
    });
    flush();
  } catch (...) {
    PQputCopyEnd(c_, "aborted");
    while (PGresult* e = PQgetResult(c_)) PQclear(e);
    throw;
  }
  if (PQputCopyEnd(c_, nullptr) != 1) fail("COPY");
  std::string failure;
  // Every pending result is read; the first one that is not COMMAND_OK supplies the error.
  while (PGresult* e = PQgetResult(c_)) {
    if (PQresultStatus(e) != PGRES_COMMAND_OK && failure.empty()) failure = trimmed(PQresultErrorMessage(e));
    PQclear(e);
  }
  if (!failure.empty()) throw PgError(failure);
}

void Pg::copyOut(const std::string& sql, const std::function<void(std::string_view)>& row) {
  PGresult* r = PQexec(c_, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COPY_OUT;
  const std::string err = trimmed(PQresultErrorMessage(r));
  PQclear(r);
  if (!ok) throw PgError(err);
  char* buf = nullptr;
  int n;
  // With async 0 the call blocks; it returns a row's length, -1 at the end of the data, or -2 on
  // failure. Each row's buffer is freed once row has seen it.
  while ((n = PQgetCopyData(c_, &buf, 0)) > 0) {
    row(std::string_view(buf, size_t(n)));
    PQfreemem(buf);
  }
  if (n == -2) fail("COPY");
  std::string failure;
  while (PGresult* e = PQgetResult(c_)) {
    if (PQresultStatus(e) != PGRES_COMMAND_OK && failure.empty()) failure = trimmed(PQresultErrorMessage(e));
    PQclear(e);
  }
  if (!failure.empty()) throw PgError(failure);
}

// Escapes the four characters that COPY's text format treats specially; every other byte is
// written unchanged.
void copyEscape(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

}  // namespace hq
