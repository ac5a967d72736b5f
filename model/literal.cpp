#include "model/literal.h"

#include <array>
#include <charconv>
#include <cstring>

namespace model {

namespace {

enum CharClass : std::uint8_t {
  kSpace = 1,
  kLetter = 2,
  kDigit = 4,
  kPunct = 8,
  kSymbol = 16,
  kWordTail = 32,  // may continue a word: letters, digits, '_' and '\''
};

// One lookup per byte: the lexer's inner loops run once per character.
constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c : {9, 10, 11, 12, 13, 32, 160}) t[c] |= kSpace;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kLetter | kWordTail;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kLetter | kWordTail;
  for (int c = 192; c <= 255; ++c) {
    if (c != 215 && c != 247) t[c] |= kLetter | kWordTail;
  }
  for (int c = '0'; c <= '9'; ++c) t[c] |= kDigit | kWordTail;
  t['_'] |= kWordTail;
  t['\''] |= kWordTail;
  for (unsigned char c : std::string_view(",;()[]{}_`")) t[c] |= kPunct;
  for (unsigned char c : std::string_view("!@#$%&*+./<=>?\\^|:-~")) t[c] |= kSymbol;
  return t;
}();

bool hasClass(unsigned char c, std::uint8_t cls) { return (kClasses[c] & cls) != 0; }

}  // namespace

bool isSpaceChar(unsigned char c) { return hasClass(c, kSpace); }
bool isLetterChar(unsigned char c) { return hasClass(c, kLetter); }
bool isDigitChar(unsigned char c) { return hasClass(c, kDigit); }
bool isPunctChar(unsigned char c) { return hasClass(c, kPunct); }
bool isSymbolChar(unsigned char c) { return hasClass(c, kSymbol); }

namespace {

// The value of a digit in `base`, or -1 when the byte is no digit of it.
int digitValue(unsigned char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

struct ControlName {
  std::string_view name;
  int code;
};

// The names a text literal may use for control characters and the blank.
constexpr std::array<ControlName, 34> kControlNames = {{
    {"NUL", 0},  {"SOH", 1},  {"STX", 2},  {"ETX", 3},  {"EOT", 4},  {"ENQ", 5},  {"ACK", 6},
    {"BEL", 7},  {"BS", 8},   {"HT", 9},   {"LF", 10},  {"VT", 11},  {"FF", 12},  {"CR", 13},
    {"SO", 14},  {"SI", 15},  {"DLE", 16}, {"DC1", 17}, {"DC2", 18}, {"DC3", 19}, {"DC4", 20},
    {"NAK", 21}, {"SYN", 22}, {"ETB", 23}, {"CAN", 24}, {"EM", 25},  {"SUB", 26}, {"ESC", 27},
    {"FS", 28},  {"GS", 29},  {"RS", 30},  {"US", 31},  {"SP", 32},  {"DEL", 127},
}};

constexpr int kEmptyEscape = -1;

// Decodes one escape whose backslash is at s[i]. On success advances i past
// it and gives the character code, or kEmptyEscape for "\&" and a gap of
// white space between two backslashes; gives no value for anything else,
// including a code above 255.
std::optional<int> decodeEscape(std::string_view s, std::size_t& i) {
  std::size_t j = i + 1;
  if (j >= s.size()) return std::nullopt;
  const unsigned char c = static_cast<unsigned char>(s[j]);
  switch (c) {
    case 'a': i = j + 1; return 7;
    case 'b': i = j + 1; return 8;
    case 't': i = j + 1; return 9;
    case 'n': i = j + 1; return 10;
    case 'v': i = j + 1; return 11;
    case 'f': i = j + 1; return 12;
    case 'r': i = j + 1; return 13;
    case '\\': case '"': case '\'': i = j + 1; return c;
    case '&': i = j + 1; return kEmptyEscape;
    case '^':
      if (j + 1 < s.size() && s[j + 1] >= '@' && s[j + 1] <= '_') {
        i = j + 2;
        return s[j + 1] - '@';
      }
      return std::nullopt;
    default:
      break;
  }
  if (isSpaceChar(c)) {
    while (j < s.size() && isSpaceChar(static_cast<unsigned char>(s[j]))) ++j;
    if (j < s.size() && s[j] == '\\') {
      i = j + 1;
      return kEmptyEscape;
    }
    return std::nullopt;
  }
  int base = 10;
  if (c == 'x') base = 16, ++j;
  else if (c == 'o') base = 8, ++j;
  if (j < s.size() && digitValue(static_cast<unsigned char>(s[j]), base) >= 0) {
    // Consume the whole run even when the code is already too large, so the
    // scan stays linear and one malformed escape is one failure.
    int code = 0;
    bool tooLarge = false;
    for (int d; j < s.size() && (d = digitValue(static_cast<unsigned char>(s[j]), base)) >= 0; ++j) {
      if (!tooLarge) code = code * base + d;
      if (code > 255) tooLarge = true;
    }
    if (tooLarge) return std::nullopt;
    i = j;
    return code;
  }
  if (base != 10) return std::nullopt;
  // Control names, the longest that matches, so that "\SOH" is SOH and not
  // SO followed by H.
  if (c < 'A' || c > 'Z') return std::nullopt;
  const char* tail = s.data() + j;
  const std::size_t room = s.size() - j;
  const ControlName* best = nullptr;
  for (const ControlName& n : kControlNames) {
    const std::size_t len = n.name.size();
    if (n.name[0] == static_cast<char>(c) && len <= room &&
        std::memcmp(tail, n.name.data(), len) == 0 && (!best || len > best->name.size())) {
      best = &n;
    }
  }
  if (!best) return std::nullopt;
  i += 1 + best->name.size();
  return best->code;
}

// Scans the text literal whose opening quote is at s[i]. Gives the offset
// after the closing quote, appending the decoded characters to `out` when it
// is given, or no value when the literal does not lex.
std::optional<std::size_t> scanText(std::string_view s, std::size_t i, std::string* out) {
  ++i;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      if (out) *out += c;
      ++i;
      continue;
    }
    auto code = decodeEscape(s, i);
    if (!code) return std::nullopt;
    if (*code != kEmptyEscape && out) *out += static_cast<char>(*code);
  }
  return std::nullopt;
}

// Scans the character literal whose opening quote is at s[i].
std::optional<std::size_t> scanChar(std::string_view s, std::size_t i) {
  ++i;
  if (i >= s.size() || s[i] == '\'') return std::nullopt;
  if (s[i] == '\\') {
    auto code = decodeEscape(s, i);
    if (!code || *code == kEmptyEscape) return std::nullopt;
  } else {
    ++i;
  }
  if (i >= s.size() || s[i] != '\'') return std::nullopt;
  return i + 1;
}

// Lexes the numeral at s[i] into t and gives the offset after it, or no
// value when a base prefix is not followed by a digit of its base.
std::optional<std::size_t> lexNumeral(std::string_view s, std::size_t i, Token& t) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  std::size_t j = i;
  int base = 10;
  if (at(j) == '0' && j + 1 < s.size()) {
    const unsigned char p = at(j + 1);
    if (p == 'x' || p == 'X') base = 16;
    else if (p == 'o' || p == 'O') base = 8;
  }
  if (base != 10) {
    j += 2;
    if (j >= s.size() || digitValue(at(j), base) < 0) return std::nullopt;
  }
  t.base = static_cast<std::uint8_t>(base);
  t.digitsBegin = static_cast<std::uint8_t>(j - i);
  while (j < s.size() && digitValue(at(j), base) >= 0) ++j;
  bool whole = true;
  if (j + 1 < s.size() && at(j) == '.' && digitValue(at(j + 1), base) >= 0) {
    whole = false;
    j += 1;
    while (j < s.size() && digitValue(at(j), base) >= 0) ++j;
  }
  if (base == 10 && j < s.size() && (at(j) == 'e' || at(j) == 'E')) {
    std::size_t k = j + 1;
    bool negative = false;
    if (k < s.size() && (at(k) == '+' || at(k) == '-')) negative = at(k++) == '-';
    if (k < s.size() && isDigitChar(at(k))) {
      // Saturate: beyond 10^18 only "too large" matters to the readers.
      std::uint64_t exp = 0;
      bool tooLarge = false;
      for (; k < s.size() && isDigitChar(at(k)); ++k) {
        if (!tooLarge) exp = exp * 10 + (at(k) - '0');
        if (exp > 1'000'000'000'000'000'000ULL) tooLarge = true;
      }
      j = k;
      // An exponent of -0 is 0: the numeral stays whole.
      if (negative && (exp != 0 || tooLarge)) {
        whole = false;
      } else {
        t.exponent = exp;
        t.expTooLarge = tooLarge;
      }
    }
  }
  t.kind = whole ? TokenKind::Whole : TokenKind::NonWhole;
  return j;
}

}  // namespace

Parser::Parser(std::string_view text) : text_(text) {
  // Raw pointers and the class table keep this loop cheap even in an
  // unoptimised build: it runs once per byte of every text read.
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint8_t* classes = kClasses.data();
  const std::size_t n = text.size();
  // Open brackets, innermost last, as token indices: a "," marks the "("
  // that is innermost, and only when no other bracket opened after it.
  std::vector<std::size_t> open;
  // Every token but End takes at least one byte. Reserving that bound spares
  // the copies of growing; the pages of the unused part are never touched.
  tokens_.reserve(n + 1);
  std::size_t i = 0;
  while (true) {
    while (i < n && (classes[s[i]] & kSpace)) ++i;
    Token& t = tokens_.emplace_back();
    if (i >= n) {
      t.text = std::string_view(text.data() + n, 0);
      break;  // kind End
    }
    const unsigned char c = s[i];
    const std::uint8_t cls = classes[c];
    std::size_t end = i + 1;
    if (cls & kPunct) {
      t.kind = TokenKind::Punct;
      if (c == '(' || c == '[' || c == '{') {
        open.push_back(tokens_.size() - 1);
      } else if (c == ')' || c == ']' || c == '}') {
        // A closing bracket of another kind makes the text unreadable at
        // this point whatever it closes, so it simply closes the innermost.
        if (!open.empty()) open.pop_back();
      } else if (c == ',' && !open.empty()) {
        Token& group = tokens_[open.back()];
        if (*group.text.data() == '(') group.opensTuple = true;
      }
    } else if (cls & kLetter) {
      t.kind = TokenKind::Word;
      while (end < n && (classes[s[end]] & kWordTail)) ++end;
    } else if (cls & kSymbol) {
      t.kind = TokenKind::Symbol;
      while (end < n && (classes[s[end]] & kSymbol)) ++end;
    } else {
      std::optional<std::size_t> after;
      if (cls & kDigit) {
        after = lexNumeral(text, i, t);
      } else if (c == '"') {
        t.kind = TokenKind::TextLit;
        after = scanText(text, i, nullptr);
      } else if (c == '\'') {
        t.kind = TokenKind::CharLit;
        after = scanChar(text, i);
      }
      if (!after) {
        t = Token{};
        t.kind = TokenKind::Error;
        t.text = text.substr(i);
        break;
      }
      end = *after;
    }
    t.text = std::string_view(text.data() + i, end - i);
    i = end;
  }
}

const Token& Parser::peekAt(std::size_t ahead) const {
  const std::size_t last = tokens_.size() - 1;
  return tokens_[ahead >= last - pos_ ? last : pos_ + ahead];
}

void Parser::advance() {
  if (pos_ + 1 < tokens_.size()) ++pos_;
}

bool Parser::atPunct(char c) const {
  const Token& t = peek();
  return t.kind == TokenKind::Punct && t.text[0] == c;
}

bool Parser::atWord(std::string_view w) const {
  const Token& t = peek();
  return t.kind == TokenKind::Word && t.text == w;
}

bool Parser::atSymbol(std::string_view s) const {
  const Token& t = peek();
  return t.kind == TokenKind::Symbol && t.text == s;
}

bool Parser::takePunct(char c) {
  if (!atPunct(c)) return false;
  advance();
  return true;
}

bool Parser::takeWord(std::string_view w) {
  if (!atWord(w)) return false;
  advance();
  return true;
}

bool Parser::takeSymbol(std::string_view s) {
  if (!atSymbol(s)) return false;
  advance();
  return true;
}

std::string_view Parser::rest() const {
  if (pos_ == 0) return text_;
  const Token& last = tokens_[pos_ - 1];
  return text_.substr(static_cast<std::size_t>(last.text.data() - text_.data()) + last.text.size());
}

namespace {

// The whole-number grammar — "(" number ")", "-" number, or a numeral — read
// iteratively so that long runs of "(" or "-" cost no stack. Gives the
// numeral token and the number of minus signs before it.
std::optional<std::pair<const Token*, std::size_t>> readWholeToken(Parser& p) {
  std::size_t opened = 0;
  std::size_t minuses = 0;
  while (true) {
    if (p.takePunct('(')) ++opened;
    else if (p.takeSymbol("-")) ++minuses;
    else break;
  }
  const Token* numeral = &p.peek();
  if (numeral->kind != TokenKind::Whole) return std::nullopt;
  p.advance();
  for (; opened > 0; --opened) {
    if (!p.takePunct(')')) return std::nullopt;
  }
  return std::pair{numeral, minuses};
}

}  // namespace

std::optional<mpz_class> readInteger(Parser& p, int) {
  auto whole = readWholeToken(p);
  if (!whole) return std::nullopt;
  const Token& t = *whole->first;
  if (t.expTooLarge || t.exponent > kMaxUnboundedExponent) return std::nullopt;
  mpz_class value;
  const std::string digits(t.digits());
  if (mpz_set_str(value.get_mpz_t(), digits.c_str(), t.base) != 0) return std::nullopt;
  if (t.exponent > 0 && value != 0) {
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(t.exponent));
    value *= power;
  }
  if (whole->second % 2 == 1) value = -value;
  return value;
}

std::optional<std::int32_t> readInt(Parser& p, int) {
  auto whole = readWholeToken(p);
  if (!whole) return std::nullopt;
  const Token& t = *whole->first;
  // Unsigned arithmetic wraps modulo 2^32, which is the machine integer's
  // value; 10^32 is a multiple of 2^32, so larger exponents give 0.
  std::uint32_t value = 0;
  for (char c : t.digits()) {
    value = value * t.base + static_cast<std::uint32_t>(digitValue(static_cast<unsigned char>(c), t.base));
  }
  if (t.expTooLarge || t.exponent >= 32) {
    value = 0;
  } else {
    for (std::uint64_t k = 0; k < t.exponent; ++k) value *= 10;
  }
  if (whole->second % 2 == 1) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::optional<std::string> readText(Parser& p, int prec) {
  return readParens(p, prec, [](Parser& q, int) -> std::optional<std::string> {
    const Token& t = q.peek();
    if (t.kind != TokenKind::TextLit) return std::nullopt;
    std::string out;
    if (!scanText(t.text, 0, &out)) return std::nullopt;
    q.advance();
    return out;
  });
}

void showsInt(std::string& out, int prec, std::int64_t n) {
  const bool parens = n < 0 && prec > 6;
  if (parens) out += '(';
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
  if (parens) out += ')';
}

void showsInteger(std::string& out, int prec, const mpz_class& n) {
  const bool parens = sgn(n) < 0 && prec > 6;
  if (parens) out += '(';
  const std::size_t start = out.size();
  // mpz_sizeinbase may exceed the length by one; room for the sign and NUL.
  out.resize(start + mpz_sizeinbase(n.get_mpz_t(), 10) + 2);
  mpz_get_str(out.data() + start, 10, n.get_mpz_t());
  out.resize(start + std::char_traits<char>::length(out.data() + start));
  if (parens) out += ')';
}

void showsText(std::string& out, std::string_view text) {
  static constexpr std::array<const char*, 32> kNames = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
      "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The character written after this one: the next of the text, or the
    // closing quote.
    const char next = i + 1 < text.size() ? text[i + 1] : '"';
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else if (c < 32) {
      out += '\\';
      out += kNames[c];
      if (c == 14 && next == 'H') out += "\\&";
    } else if (c == 127) {
      out += "\\DEL";
    } else {
      out += '\\';
      showsInt(out, 0, c);
      if (isDigitChar(static_cast<unsigned char>(next))) out += "\\&";
    }
  }
  out += '"';
}

std::string showInteger(const mpz_class& n) {
  std::string out;
  showsInteger(out, 0, n);
  return out;
}

std::string showInt(std::int64_t n) {
  std::string out;
  showsInt(out, 0, n);
  return out;
}

}  // namespace model
