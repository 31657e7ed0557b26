// The lexer of the expression language.
#include "xbase/expr_int.h"

namespace xb::detail {

namespace {

// Turns an expression text into a flat vector of tokens in one left-to-right pass. Each token
// holds its kind, its byte offset and, for numbers, names and texts, a view into the input, so the
// input must outlive the tokens. Whitespace is skipped. Numbers, identifiers, quoted texts and
// dotted words are tried before single punctuation, and two-character operators are chosen by
// looking one character ahead. Any character that starts no token throws a syntax error carrying
// its offset.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

// The message counts from 1 while `position` keeps the 0-based offset: an error at offset 4 reads
// "at position 5".
[[noreturn]] void syntaxError(std::string_view text, int pos, const std::string& what) {
  Error e(EG_SYNTAX, "Syntax error: " + what + " at position " + std::to_string(pos + 1),
          std::string(text));
  e.position = pos;
  throw e;
}

// The dotted words: .T. .F. .Y. .N. .AND. .OR. .NOT.
struct Dotted {
  const char* word;
  Tok kind;
};
constexpr Dotted kDotted[] = {
    {".T.", Tok::True},  {".F.", Tok::False},  {".Y.", Tok::True},  {".N.", Tok::False},
    {".AND.", Tok::And}, {".OR.", Tok::Or},    {".NOT.", Tok::Not},
};

}  // namespace

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  // push records the token and moves i past it, so every branch advances by giving the token's
  // length rather than stepping i itself.
  auto push = [&](Tok k, size_t start, size_t len, std::string_view txt = {}) {
    out.push_back(Token{k, int(start), txt});
    i = start + len;
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') { ++i; continue; }
    size_t start = i;
    // One character of lookahead; '\0' past the end matches none of the two-character tests below.
    char n = i + 1 < s.size() ? s[i + 1] : '\0';
    // A leading point starts a number only when a digit follows, so ".5" is a number while ".T."
    // falls through to the dotted words.
    if (isDigit(c) || (c == '.' && isDigit(n))) {
      size_t j = i;
      while (j < s.size() && isDigit(s[j])) ++j;
      // A point belongs to the number unless a dotted word (.AND.) follows it.
      if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && isIdentStart(s[j + 1]))) {
        ++j;
        while (j < s.size() && isDigit(s[j])) ++j;
      }
      push(Tok::Number, start, j - start, s.substr(start, j - start));
      continue;
    }
    if (isIdentStart(c)) {
      size_t j = i;
      while (j < s.size() && isIdentChar(s[j])) ++j;
      push(Tok::Ident, start, j - start, s.substr(start, j - start));
      continue;
    }
    if (c == '"' || c == '\'') {
      // Texts have no escapes: a text ends at the next quote of the same kind, so a single quote
      // inside needs double quotes around it. The token's text excludes both quotes.
      size_t end = s.find(c, i + 1);
      if (end == std::string_view::npos) syntaxError(s, int(start), "unterminated text");
      push(Tok::String, start, end - start + 1, s.substr(start + 1, end - start - 1));
      continue;
    }
    if (c == '.') {
      bool found = false;
      for (const Dotted& d : kDotted) {
        std::string_view w(d.word);
        // Dotted words match in either case (".and." is And); a point that starts none of them, as
        // in ".X.", is an error.
        if (iequals(s.substr(i, w.size()), w)) {
          push(d.kind, start, w.size());
          found = true;
          break;
        }
      }
      if (!found) syntaxError(s, int(start), "unexpected '.'");
      continue;
    }
    switch (c) {
      case '(': push(Tok::LParen, start, 1); break;
      case ')': push(Tok::RParen, start, 1); break;
      case '[': push(Tok::LBracket, start, 1); break;
      case ']': push(Tok::RBracket, start, 1); break;
      case '{': push(Tok::LBrace, start, 1); break;
      case '}': push(Tok::RBrace, start, 1); break;
      case ',': push(Tok::Comma, start, 1); break;
      case '+': push(Tok::Plus, start, 1); break;
      // "->" is tested before minus, so "a->b" never lexes as a minus followed by a greater-than.
      case '-': n == '>' ? push(Tok::Arrow, start, 2) : push(Tok::Minus, start, 1); break;
      case '*': n == '*' ? push(Tok::Power, start, 2) : push(Tok::Star, start, 1); break;
      case '^': push(Tok::Power, start, 1); break;
      case '/': push(Tok::Slash, start, 1); break;
      case '%': push(Tok::Percent, start, 1); break;
      case '$': push(Tok::Contains, start, 1); break;
      case '#': push(Tok::NotEq, start, 1); break;
      case '=': n == '=' ? push(Tok::ExactEq, start, 2) : push(Tok::Eq, start, 1); break;
      case '!': n == '=' ? push(Tok::NotEq, start, 2) : push(Tok::Not, start, 1); break;
      case '<':
        if (n == '=') push(Tok::LessEq, start, 2);
        else if (n == '>') push(Tok::NotEq, start, 2);
        else push(Tok::Less, start, 1);
        break;
      case '>': n == '=' ? push(Tok::GreaterEq, start, 2) : push(Tok::Greater, start, 1); break;
      case ':':
        if (n != '=') syntaxError(s, int(start), "unexpected ':'");
        push(Tok::Assign, start, 2);
        break;
      default:
        syntaxError(s, int(start), std::string("unexpected character"));
    }
  }
  // End sits at the text's length, so an error found there reports one past the last character;
  // the parser relies on End always being the last token.
  out.push_back(Token{Tok::End, int(s.size()), {}});
  return out;
}

}  // namespace xb::detail
