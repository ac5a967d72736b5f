#include "model/literal.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "io/check.h"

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
bool isDigitChar(unsigned char c) { return hasClass(c, kDigit); }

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

namespace {

// Lexes into `t` the token after the white space that starts at offset `i`
// of `text`, and gives the token's offset.
std::size_t lexToken(std::string_view text, std::size_t i, Token& t) {
  // Raw pointers and the class table keep this cheap even in an unoptimised
  // build: it runs once per byte of every text read.
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint8_t* classes = kClasses.data();
  const std::size_t n = text.size();
  while (i < n && (classes[s[i]] & kSpace)) ++i;
  t = Token{};
  if (i >= n) {
    t.text = std::string_view(text.data() + n, 0);
    return n;  // kind End
  }
  const unsigned char c = s[i];
  const std::uint8_t cls = classes[c];
  std::size_t end = i + 1;
  if (cls & kPunct) {
    t.kind = TokenKind::Punct;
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
      return i;
    }
    end = *after;
  }
  t.text = std::string_view(text.data() + i, end - i);
  return i;
}

// The open brackets of a group being scanned, innermost last, in about one
// byte each. An entry is 0 for "[" or "{"; for "(" it is the distance from
// the "(" below it (or from the group's start), as a base-128 number whose
// low digits come first and carry the high bit. The last byte of an entry
// never carries it, so the entry on top can be found from the end, and only
// a "(" has a last byte other than 0.
class OpenBrackets {
 public:
  // Keeps its bytes in `storage`, emptied first: a parser lends the same
  // storage to every scan, so that scanning many small groups allocates
  // nothing.
  OpenBrackets(std::size_t groupStart, std::vector<std::uint8_t>& storage)
      : bytes_(storage), innermostParen_(groupStart) {
    bytes_.clear();
  }

  bool empty() const { return bytes_.empty(); }
  bool innermostIsParen() const { return !bytes_.empty() && bytes_.back() != 0; }
  // The offset of the innermost open "("; only while there is one.
  std::size_t innermostParen() const { return innermostParen_ - 1; }

  void openParen(std::size_t at) {
    std::size_t delta = at + 1 - innermostParen_;
    innermostParen_ = at + 1;
    while (delta >= 0x80) {
      bytes_.push_back(static_cast<std::uint8_t>(0x80 | (delta & 0x7f)));
      delta >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(delta));
  }
  void openOther() { bytes_.push_back(0); }

  // Closes the innermost bracket, whatever its kind.
  void close() {
    CHECK(!bytes_.empty());
    std::size_t delta = bytes_.back();
    bytes_.pop_back();
    while (!bytes_.empty() && (bytes_.back() & 0x80)) {
      delta = (delta << 7) | (bytes_.back() & 0x7f);
      bytes_.pop_back();
    }
    innermostParen_ -= delta;
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  // One more than the offset of the innermost open "(", or the group's start.
  std::size_t innermostParen_;
};

}  // namespace

Parser::Parser(std::string_view text) : text_(text) { lexFrom(0); }

void Parser::lexFrom(std::size_t from) {
  tokenAt_ = lexToken(text_, from, token_);
}

void Parser::advance() {
  if (token_.kind == TokenKind::End || token_.kind == TokenKind::Error) return;
  restAt_ = tokenAt_ + token_.text.size();
  lexFrom(restAt_);
}

void Parser::reset(std::size_t pos) {
  CHECK(pos <= text_.size());
  restAt_ = pos;
  lexFrom(pos);
}

bool Parser::parenOpensTuple() {
  if (!atPunct('(')) return false;
  if (tokenAt_ < markedFrom_ || tokenAt_ >= markedTo_) markGroup(tokenAt_);
  const std::size_t bit = tokenAt_ - markedFrom_;
  return (tupleBits_[bit / 64] >> (bit % 64)) & 1;
}

namespace {

// Walks the tokens from offset `from`, handing each punctuation character
// and its offset to `punct` until it returns false or lexing ends. Gives the
// offset after the last token walked.
template <class Punct>
std::size_t walkPunctuation(std::string_view text, std::size_t from, Punct punct) {
  std::size_t i = from;
  Token t;
  for (;;) {
    const std::size_t at = lexToken(text, i, t);
    i = at + t.text.size();
    if (t.kind == TokenKind::End || t.kind == TokenKind::Error) return i;
    if (t.kind == TokenKind::Punct && !punct(t.text[0], at)) return i;
  }
}

bool opensBracket(char c) { return c == '(' || c == '[' || c == '{'; }
bool closesBracket(char c) { return c == ')' || c == ']' || c == '}'; }

}  // namespace

std::optional<Parser::ListRest> Parser::listRest() {
  if (tokenAt_ < measuredTo_) return std::nullopt;
  // A closing bracket of any kind at the list's own level ends it, as in
  // markGroup.
  ListRest rest;
  std::size_t depth = 0;
  measuredTo_ = walkPunctuation(text_, tokenAt_, [&](char c, std::size_t) {
    if (opensBracket(c)) {
      ++depth;
    } else if (closesBracket(c)) {
      if (depth == 0) return false;
      --depth;
    } else if (c == ',' && depth == 0) {
      ++rest.commas;
    }
    return true;
  });
  rest.bytes = measuredTo_ - tokenAt_;
  return rest;
}

void Parser::markGroup(std::size_t open) {
  // A closing bracket of another kind makes the text unreadable at that
  // point whatever it closes, so it simply closes the innermost bracket. The
  // scan ends where the group closes, or where lexing ends.
  tupleBits_.clear();
  markedFrom_ = open;
  OpenBrackets brackets(open, openBrackets_);
  markedTo_ = walkPunctuation(text_, open, [&](char c, std::size_t at) {
    if (c == '(') {
      brackets.openParen(at);
    } else if (opensBracket(c)) {
      brackets.openOther();
    } else if (closesBracket(c)) {
      brackets.close();
      if (brackets.empty()) return false;
    } else if (c == ',' && brackets.innermostIsParen()) {
      const std::size_t bit = brackets.innermostParen() - open;
      if (tupleBits_.size() <= bit / 64) tupleBits_.resize(bit / 64 + 1);
      tupleBits_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    return true;
  });
  // Every "(" of the span has its answer now; the ones without a "," stay 0.
  const std::size_t words = (markedTo_ - markedFrom_ + 63) / 64;
  if (tupleBits_.size() < words) tupleBits_.resize(words);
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

namespace {

// The whole-number grammar — "(" number ")", "-" number, or a numeral — read
// iteratively so that long runs of "(" or "-" cost no stack. Gives the
// numeral token and the number of minus signs before it.
std::optional<std::pair<Token, std::size_t>> readWholeToken(Parser& p) {
  std::size_t opened = 0;
  std::size_t minuses = 0;
  while (true) {
    if (p.takePunct('(')) ++opened;
    else if (p.takeSymbol("-")) ++minuses;
    else break;
  }
  const Token numeral = p.peek();
  if (numeral.kind != TokenKind::Whole) return std::nullopt;
  p.advance();
  for (; opened > 0; --opened) {
    if (!p.takePunct(')')) return std::nullopt;
  }
  return std::pair{numeral, minuses};
}

// The value of at most kDigitPiece digits of `base`, converted from their
// digit values in `values` (reused from piece to piece): mpz_set_str would
// want a terminated copy of the digits.
constexpr std::size_t kDigitPiece = std::size_t(1) << 14;

mpz_class pieceValue(std::string_view digits, int base, std::vector<unsigned char>& values) {
  mpz_class value;
  const std::size_t lead = digits.find_first_not_of('0');
  if (lead == std::string_view::npos) return value;
  digits.remove_prefix(lead);
  // Short numerals fit in an unsigned long (a hexadecimal digit is 4 bits).
  if (digits.size() * 4 <= std::size_t(std::numeric_limits<unsigned long>::digits)) {
    unsigned long small = 0;
    for (char c : digits) {
      small = small * base + static_cast<unsigned long>(digitValue(static_cast<unsigned char>(c), base));
    }
    mpz_set_ui(value.get_mpz_t(), small);
    return value;
  }
  values.resize(digits.size());
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int d = digitValue(static_cast<unsigned char>(digits[i]), base);
    CHECK(d >= 0);
    values[i] = static_cast<unsigned char>(d);
  }
  // An upper bound on the bits of the value: log2(10) < 3.322.
  const std::size_t bits =
      base == 10 ? digits.size() * 3322 / 1000 + 1 : digits.size() * (base == 8 ? 3 : 4);
  const auto limbs = static_cast<mp_size_t>(bits / GMP_NUMB_BITS + 2);
  mp_limb_t* room = mpz_limbs_write(value.get_mpz_t(), limbs);
  const mp_size_t used = mpn_set_str(room, values.data(), values.size(), base);
  mpz_limbs_finish(value.get_mpz_t(), used);
  return value;
}

// The value of a numeral's digits. A long numeral is cut into pieces from
// its least significant end, each converted on its own, and the pieces are
// joined pairwise, level by level, so that the memory is a few times the
// value's and not a byte for each digit.
mpz_class wholeOfDigits(std::string_view digits, int base) {
  std::vector<unsigned char> values;
  if (digits.size() <= kDigitPiece) return pieceValue(digits, base, values);
  std::vector<mpz_class> parts;  // the least significant first
  for (std::size_t end = digits.size(); end > 0;) {
    const std::size_t start = end > kDigitPiece ? end - kDigitPiece : 0;
    parts.push_back(pieceValue(digits.substr(start, end - start), base, values));
    end = start;
  }
  // Every part but the last has kDigitPiece digits times 2^level.
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), static_cast<unsigned long>(base), kDigitPiece);
  while (parts.size() > 1) {
    std::vector<mpz_class> joined;
    joined.reserve((parts.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
      parts[i + 1] *= power;
      parts[i + 1] += parts[i];
      parts[i] = mpz_class();
      joined.push_back(std::move(parts[i + 1]));
    }
    if (parts.size() % 2 == 1) joined.push_back(std::move(parts.back()));
    parts = std::move(joined);
    if (parts.size() > 1) power *= power;
  }
  return std::move(parts.front());
}

}  // namespace

std::optional<mpz_class> readInteger(Parser& p, int) {
  auto whole = readWholeToken(p);
  if (!whole) return std::nullopt;
  const Token& t = whole->first;
  if (t.expTooLarge || t.exponent > kMaxUnboundedExponent) return std::nullopt;
  mpz_class value = wholeOfDigits(t.digits(), t.base);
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
  const Token& t = whole->first;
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
