// Packages: the things robots carry, with their record form
// Mk {uid = 1, dest = (5,5), weight = 10}.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "model/board.h"
#include "model/literal.h"

namespace model {

struct Package {
  std::int32_t uid = 0;
  Position dest;
  mpz_class weight;
  // Packages are equal when their identifiers are.
  friend bool operator==(const Package& a, const Package& b) { return a.uid == b.uid; }
};

inline Package Mk(std::int32_t uid, Position dest, mpz_class weight) {
  return Package{uid, dest, std::move(weight)};
}

// A square and the packages to put on it; the packages file is a list of them.
using Entry = std::pair<Position, std::vector<Package>>;
using EntryList = std::vector<Entry>;

// The record form, read only at precedence 10 or below (or in parentheses).
std::optional<Package> readPackage(Parser& p, int prec);
inline constexpr auto packageReader = [](Parser& p, int prec) { return readPackage(p, prec); };
// A list of packages in the list form.
std::optional<std::vector<Package>> readPackages(Parser& p, int prec);
// Readings of one package or a package list, with the text after them.
std::optional<std::pair<Package, std::string_view>> readsPackage(int prec, std::string_view text);
std::optional<std::pair<std::vector<Package>, std::string_view>> readsPackages(std::string_view text);

// Record form; in parentheses when prec > 10.
void showsPackage(std::string& out, int prec, const Package& pkg);
std::string showPackage(const Package& pkg);
void showsPackageList(std::string& out, const std::vector<Package>& pkgs);

// The packages file's text: one list of (square, packages) entries at its
// start; anything after the list is ignored. When `consumed` is given it is
// told after each entry how long a start of the text will not be read again,
// so that a caller may give that memory back.
std::optional<EntryList> readPackLocations(
    std::string_view text, const std::function<void(std::size_t)>& consumed = nullptr);

}  // namespace model
