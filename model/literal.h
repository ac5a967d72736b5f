// The literal syntax in which the server reads and writes values: option
// arguments, the packages file, reply words and greetings are read in it;
// lists, tuples, numbers and texts for observers and logs are written in it.
//
// Reading. A `Parser` splits a text into tokens (8-bit characters, the
// character classes below) and readers consume tokens from it at a
// precedence: 0 at the top level and inside any brackets, 11 for a field of
// a constructor form. A reader is any callable
//     std::optional<T> reader(Parser&, int prec)
// that either consumes the tokens of one value and returns it, or returns
// no value (the parser's position is then unspecified; callers that try an
// alternative save and restore `position()`). Readers never throw and run in
// time linear in the text: the parser finds once, for every "(", whether a
// "," stands at the top level of its group, so a tuple reader knows without
// backtracking whether a "(" opens the tuple or only a pair of parentheses
// around it, and the number readers take runs of "(" and "-" in a loop.
// Their memory beyond the text is a few bytes per byte at most, and only
// what the value read so far needs: no reader keeps a token it has passed.
//
// Writing. Writers append to a `std::string` that the caller owns; writing
// into the buffer front to back is the same as giving the value's text
// followed by the rest.
//
// Everything here is a function of its arguments: any thread may read and
// write at any time, each with its own Parser.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gmpxx.h>

namespace model {

// Character classes over bytes 0..255.
bool isSpaceChar(unsigned char c);  // 9..13, 32, 160
bool isDigitChar(unsigned char c);  // 0-9

enum class TokenKind : std::uint8_t {
  Whole,     // numeral whose value is a whole number
  NonWhole,  // numeral with a fraction or a negative exponent
  Punct,     // one punctuation character
  Symbol,    // maximal run of symbol characters
  Word,      // letter, then letters, digits, '_' and '\''
  CharLit,   // '...'
  TextLit,   // "..."
  Error,     // text that does not lex; lexing stops here
  End,       // end of text after any white space
};

// One token; its view points into the parser's text.
struct Token {
  std::string_view text;  // the token's own characters (empty for End)
  // Whole numerals only: the decimal exponent (0 when none); `expTooLarge`
  // is set instead when it exceeds 10^18 and the value is too large to form.
  std::uint64_t exponent = 0;
  TokenKind kind = TokenKind::End;
  std::uint8_t base = 10;        // numerals: 8, 10 or 16
  std::uint8_t digitsBegin = 0;  // numerals: offset of the integral digits (after "0x")
  bool expTooLarge = false;

  // Whole numerals: the digits of the number in `base` (a decimal numeral's
  // end at its exponent).
  std::string_view digits() const {
    std::string_view d = text.substr(digitsBegin);
    return base == 10 ? d.substr(0, d.find_first_of("eE")) : d;
  }
};

// A position in one text and the token there. Tokens are lexed one at a
// time, as the readers ask for them, so a reader whose answer is decided by
// the first tokens never looks at the rest, and the parser's memory does not
// grow with the text: besides the current token it keeps only what the
// tuple test below needs. Not thread-safe; one reader at a time works on a
// parser.
class Parser {
 public:
  // The text must outlive the parser and every string_view it hands out.
  explicit Parser(std::string_view text);

  // `peek` is never past the End or Error token; `advance` stays there. The
  // token it refers to is the parser's current one, replaced by `advance`
  // and `reset`: copy what must outlive them (its text views stay valid).
  const Token& peek() const { return token_; }
  void advance();
  // A mark for `reset`: the offset after the last consumed token.
  std::size_t position() const { return restAt_; }
  void reset(std::size_t pos);

  // Token tests; the consuming forms advance only on a match.
  bool atPunct(char c) const;
  bool atWord(std::string_view w) const;
  bool atSymbol(std::string_view s) const;
  bool takePunct(char c);
  bool takeWord(std::string_view w);
  bool takeSymbol(std::string_view s);

  // At a "(" token: whether its group has a "," at its top level (so it can
  // only be the opening of a tuple). The first question about a "(" scans
  // its group once and answers it for every "(" inside as well, so a reader
  // that asks at each "(" in turn stays linear in the text.
  bool parenOpensTuple();

  // Inside a list, after one of its elements: the "," at the list's own
  // level from here to where it closes (or lexing ends), and the length of
  // that text. None when the text here was measured for an enclosing list
  // already, so that every byte is measured once at most.
  struct ListRest {
    std::size_t commas = 0;
    std::size_t bytes = 0;
  };
  std::optional<ListRest> listRest();

  // The text after the last consumed token.
  std::string_view rest() const { return text_.substr(restAt_); }
  std::string_view text() const { return text_; }

 private:
  // Lexes the token after the white space that starts at `from`.
  void lexFrom(std::size_t from);
  // Answers the tuple test for the group of the "(" at `open` and every "("
  // inside it.
  void markGroup(std::size_t open);

  std::string_view text_;
  Token token_;
  std::size_t restAt_ = 0;
  std::size_t tokenAt_ = 0;  // offset of token_
  // The "(" that open a tuple within [markedFrom_, markedTo_), one bit per
  // byte of that span.
  std::vector<std::uint64_t> tupleBits_;
  std::size_t markedFrom_ = 0;
  std::size_t markedTo_ = 0;
  std::vector<std::uint8_t> openBrackets_;  // the storage of markGroup's scans
  std::size_t measuredTo_ = 0;  // the end of the text listRest has measured
};

// Upper bound on the decimal exponent of an unbounded integer literal;
// larger exponents give no reading rather than a huge number.
inline constexpr std::uint64_t kMaxUnboundedExponent = 4096;

// ---- Readers of the basic forms ----------------------------------------

// A whole number with optional parentheses and minus signs (each "-" a
// symbol token of its own), at any precedence. Unbounded: the exact value,
// or no reading when its exponent exceeds kMaxUnboundedExponent. Machine:
// the value modulo 2^32, found without forming the exact value.
std::optional<mpz_class> readInteger(Parser& p, int prec);
std::optional<std::int32_t> readInt(Parser& p, int prec);

// Any number of pairs of parentheses around `core`: "(" value-at-0 ")". A
// "(" that opens a tuple is never taken as a parenthesis (no value has a
// "," at its top level), so `core` may itself read a tuple.
template <class Core>
auto readParens(Parser& p, int prec, Core core) -> decltype(core(p, prec)) {
  std::size_t opened = 0;
  while (p.atPunct('(') && !p.parenOpensTuple()) {
    p.advance();
    ++opened;
    prec = 0;
  }
  auto value = core(p, prec);
  if (!value) return value;
  for (; opened > 0; --opened) {
    if (!p.takePunct(')')) return std::nullopt;
  }
  return value;
}

// A word alternative: a word token equal to one of the names.
template <class T>
std::optional<T> readWordAlternative(
    Parser& p, int prec, std::initializer_list<std::pair<std::string_view, T>> alts) {
  return readParens(p, prec, [&](Parser& q, int) -> std::optional<T> {
    const Token& t = q.peek();
    if (t.kind != TokenKind::Word) return std::nullopt;
    for (const auto& [name, value] : alts) {
      if (t.text == name) {
        q.advance();
        return value;
      }
    }
    return std::nullopt;
  });
}

// A tuple of two or more components, the k-th read at precedence 0 by the
// k-th of `readers...`: its own "(" ... ")" with "," between components, in
// any number of further parentheses; at every precedence. A tuple of
// another length gives no reading.
template <class... Readers>
auto readTuple(Parser& p, int prec, Readers... readers)
    -> std::optional<std::tuple<typename decltype(readers(p, 0))::value_type...>> {
  using Result = std::tuple<typename decltype(readers(p, 0))::value_type...>;
  (void)prec;  // a tuple reads at every precedence
  // Only a "(" with a "," at its top level can open the tuple; any other is
  // a pair of parentheses around it.
  std::size_t opened = 0;
  while (p.atPunct('(') && !p.parenOpensTuple()) {
    p.advance();
    ++opened;
  }
  if (!p.takePunct('(')) return std::nullopt;
  bool ok = true;
  bool first = true;
  Result values;
  auto readOne = [&](auto& slot, auto& reader) {
    if (!ok) return;
    if (!first && !p.takePunct(',')) {
      ok = false;
      return;
    }
    first = false;
    auto v = reader(p, 0);
    if (!v) {
      ok = false;
      return;
    }
    slot = std::move(*v);
  };
  std::apply([&](auto&... slots) { (readOne(slots, readers), ...); }, values);
  if (!ok || !p.takePunct(')')) return std::nullopt;
  for (; opened > 0; --opened) {
    if (!p.takePunct(')')) return std::nullopt;
  }
  return values;
}

// readTuple of two components, as a std::pair.
template <class RA, class RB>
auto readPair(Parser& p, int prec, RA ra, RB rb)
    -> std::optional<std::pair<typename decltype(ra(p, 0))::value_type,
                               typename decltype(rb(p, 0))::value_type>> {
  auto t = readTuple(p, prec, ra, rb);
  if (!t) return std::nullopt;
  return std::pair{std::move(std::get<0>(*t)), std::move(std::get<1>(*t))};
}

// The elements after which a list makes room for all the rest at once.
inline constexpr std::size_t kLongList = 1024;

// "[" "]" or "[" e ("," e)* "]", elements read at precedence 0.
template <class R>
auto readList(Parser& p, int prec, R element)
    -> std::optional<std::vector<typename decltype(element(p, 0))::value_type>> {
  using Elem = typename decltype(element(p, 0))::value_type;
  return readParens(p, prec, [&](Parser& q, int) -> std::optional<std::vector<Elem>> {
    if (!q.takePunct('[')) return std::nullopt;
    std::vector<Elem> out;
    if (q.takePunct(']')) return out;
    while (true) {
      auto v = element(q, 0);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
      if (out.size() == kLongList) {
        // A long list (the packages file) would otherwise hold one and a
        // half times its elements for a moment each time it grows. The room
        // is bounded by the text left, three bytes for each, as text that
        // does not read may hold many "," and no element.
        if (auto rest = q.listRest()) {
          out.reserve(out.size() + std::min(rest->commas, 3 * rest->bytes / sizeof(Elem)));
        }
      }
      if (q.takePunct(']')) return out;
      if (!q.takePunct(',')) return std::nullopt;
    }
  });
}

// A text literal (the event reader's reason field); reads back every text
// that `showsText` writes.
std::optional<std::string> readText(Parser& p, int prec);

// ---- Entry points --------------------------------------------------------

// The value of the reader at precedence 0 at the start of the text; what
// follows the value is not examined.
template <class R>
auto readFirst(R reader, std::string_view text) -> decltype(reader(std::declval<Parser&>(), 0)) {
  Parser p(text);
  return reader(p, 0);
}

// The reading with the text left after it (the "readings" of a reader).
template <class R>
auto readsPrec(R reader, int prec, std::string_view text)
    -> std::optional<std::pair<typename decltype(reader(std::declval<Parser&>(), 0))::value_type,
                               std::string_view>> {
  Parser p(text);
  auto v = reader(p, prec);
  if (!v) return std::nullopt;
  return std::pair{std::move(*v), p.rest()};
}

// Reader objects of the basic forms, for composition.
inline constexpr auto intReader = [](Parser& p, int prec) { return readInt(p, prec); };
inline constexpr auto integerReader = [](Parser& p, int prec) { return readInteger(p, prec); };

// ---- Writers --------------------------------------------------------------

// Decimal, "-" when negative; in parentheses when negative and prec > 6.
void showsInteger(std::string& out, int prec, const mpz_class& n);
void showsInt(std::string& out, int prec, std::int64_t n);
// A text literal with the escapes of the system's text form.
void showsText(std::string& out, std::string_view text);

// "(" a "," b ")" with the components written at precedence 0 by the given
// writers `void(std::string&, const T&)`.
template <class A, class B, class WA, class WB>
void showsPair(std::string& out, const std::pair<A, B>& v, WA wa, WB wb) {
  out += '(';
  wa(out, v.first);
  out += ',';
  wb(out, v.second);
  out += ')';
}

// "(" components "," ... ")" for a tuple of any length, each written at
// precedence 0 by the writer in the same place.
template <class... Ts, class... Ws>
void showsTuple(std::string& out, const std::tuple<Ts...>& v, Ws... ws) {
  static_assert(sizeof...(Ts) == sizeof...(Ws), "one writer per component");
  out += '(';
  bool first = true;
  std::apply(
      [&](const auto&... items) {
        auto one = [&](const auto& item, auto& w) {
          if (!first) out += ',';
          first = false;
          w(out, item);
        };
        (one(items, ws), ...);
      },
      v);
  out += ')';
}

// "[" elements "," ... "]", "[]" when empty.
template <class Range, class W>
void showsList(std::string& out, const Range& items, W w) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    w(out, item);
  }
  out += ']';
}

// Constructor form: opens "(" when prec > 10 and returns whether it did;
// the caller writes the name and " field"s and then closes with `closeParen`.
inline bool openParen(std::string& out, int prec, int limit = 10) {
  if (prec > limit) {
    out += '(';
    return true;
  }
  return false;
}
inline void closeParen(std::string& out, bool opened) {
  if (opened) out += ')';
}

std::string showInteger(const mpz_class& n);  // precedence 0
std::string showInt(std::int64_t n);            // precedence 0

// Writer objects at precedence 0, for tuples and lists.
inline constexpr auto intWriter = [](std::string& out, std::int64_t n) { showsInt(out, 0, n); };
inline constexpr auto integerWriter = [](std::string& out, const mpz_class& n) {
  showsInteger(out, 0, n);
};

}  // namespace model
