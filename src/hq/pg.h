#pragma once
// A thin layer over libpq: one connection, statements with text parameters,
// COPY in and out. Every failure throws PgError with the server's message;
// libpq's messages never carry the password of the connection.
#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hq {

class PgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A statement's rows; text values unless the statement asked for binary ones.
class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r, PQclear) {}
  int rows() const { return PQntuples(r_.get()); }
  bool isNull(int row, int col) const { return PQgetisnull(r_.get(), row, col); }
  std::string text(int row, int col) const { return PQgetvalue(r_.get(), row, col); }
  std::string_view bytes(int row, int col) const {
    return {PQgetvalue(r_.get(), row, col), size_t(PQgetlength(r_.get(), row, col))};
  }
  long long number(int row, int col) const { return std::stoll(text(row, col)); }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> r_;
};

// A parameter of a statement: text, SQL NULL, or bytes sent as binary (bytea).
struct PgParam {
  std::optional<std::string> value;
  bool binary = false;
  PgParam(std::nullopt_t) {}
  PgParam(std::string v) : value(std::move(v)) {}
  PgParam(const char* v) : value(v) {}
  PgParam(long long v) : value(std::to_string(v)) {}
  PgParam(int v) : value(std::to_string(v)) {}
  static PgParam bytes(std::string v) {
    PgParam p(std::move(v));
    p.binary = true;
    return p;
  }
};

class Pg {
 public:
  // Connects with a libpq connection string ("host=... dbname=...", or a
  // postgresql:// address); the password comes from where libpq finds it
  // (a service file, ~/.pgpass, PGPASSWORD). Throws PgError on failure.
  explicit Pg(const std::string& conninfo);
  ~Pg();
  Pg(const Pg&) = delete;
  Pg& operator=(const Pg&) = delete;

  void exec(const std::string& sql);
  // binaryResult: values as the server's binary forms (bytea: the bytes).
  PgResult query(const std::string& sql, const std::vector<PgParam>& params = {}, bool binaryResult = false);
  // COPY ... FROM STDIN: `produce` hands text-format data to `put` in pieces.
  void copyIn(const std::string& sql, const std::function<void(const std::function<void(std::string_view)>& put)>& produce);
  // COPY ... TO STDOUT: each data row (with its line end) to `row`.
  void copyOut(const std::string& sql, const std::function<void(std::string_view)>& row);

  PGconn* raw() { return c_; }

 private:
  [[noreturn]] void fail(const std::string& what);
  PGconn* c_ = nullptr;
};

// A text-format COPY value: backslash, tab and line ends escaped.
void copyEscape(std::string& out, std::string_view s);

}  // namespace hq
