#include "model/package.h"

namespace model {

namespace {

// A square as a pair of machine integers; the packages file and the record
// form's `dest` both use it.
std::optional<Position> readSquare(Parser& p, int prec) {
  auto xy = readPair(p, prec, intReader, intReader);
  if (!xy) return std::nullopt;
  return Position{xy->first, xy->second};
}

// `name = value` with the value read at precedence 0. The "=" must be a
// symbol token of its own, so "uid =-1" (the symbol "=-") does not read.
template <class R>
auto readField(Parser& p, std::string_view name, R reader) -> decltype(reader(p, 0)) {
  if (!p.takeWord(name) || !p.takeSymbol("=")) return std::nullopt;
  return reader(p, 0);
}

}  // namespace

std::optional<Package> readPackage(Parser& p, int prec) {
  return readParens(p, prec, [](Parser& q, int inner) -> std::optional<Package> {
    // Tests the precedence handed in by readParens, not the caller's `prec`, so a record refused
    // at 11 when bare can still be read inside parentheses.
    if (inner > 10) return std::nullopt;
    if (!q.takeWord("Mk") || !q.takePunct('{')) return std::nullopt;
    // The fields have a fixed order and all are required: "Mk {dest = ..." fails here because uid
    // must come first.
    auto uid = readField(q, "uid", intReader);
    if (!uid || !q.takePunct(',')) return std::nullopt;
    auto dest = readField(q, "dest", readSquare);
    if (!dest || !q.takePunct(',')) return std::nullopt;
    auto weight = readField(q, "weight", integerReader);
    if (!weight || !q.takePunct('}')) return std::nullopt;
    return Mk(*uid, *dest, std::move(*weight));
  });
}

std::optional<std::vector<Package>> readPackages(Parser& p, int prec) {
  return readList(p, prec, packageReader);
}

std::optional<std::pair<Package, std::string_view>> readsPackage(int prec, std::string_view text) {
  return readsPrec(packageReader, prec, text);
}

std::optional<std::pair<std::vector<Package>, std::string_view>> readsPackages(
    std::string_view text) {
  return readsPrec([](Parser& p, int prec) { return readPackages(p, prec); }, 0, text);
}

void showsPackage(std::string& out, int prec, const Package& pkg) {
  // Remembers whether a parenthesis was opened, so closeParen adds its partner only then.
  const bool opened = openParen(out, prec);
  out += "Mk {uid = ";
  showsInt(out, 0, pkg.uid);
  out += ", dest = (";
  showsInt(out, 0, pkg.dest.x);
  out += ',';
  showsInt(out, 0, pkg.dest.y);
  out += "), weight = ";
  showsInteger(out, 0, pkg.weight);
  out += '}';
  closeParen(out, opened);
}

std::string showPackage(const Package& pkg) {
  std::string out;
  showsPackage(out, 0, pkg);
  return out;
}

void showsPackageList(std::string& out, const std::vector<Package>& pkgs) {
  // Elements are shown at precedence 0, so records in a list get no parentheses of their own.
  showsList(out, pkgs, [](std::string& o, const Package& pkg) { showsPackage(o, 0, pkg); });
}

std::optional<EntryList> readPackLocations(std::string_view text,
                                           const std::function<void(std::size_t)>& consumed) {
  auto entry = [&](Parser& p, int prec) {
    auto e = readPair(p, prec, readSquare,
                      [](Parser& q, int inner) { return readPackages(q, inner); });
    // The parser reads on from its current token, after what it has taken.
    if (e && consumed) consumed(p.position());
    return e;
  };
  return readFirst([&](Parser& p, int prec) { return readList(p, prec, entry); }, text);
}

}  // namespace model
