// The packages file: any bytes read to a list of (square, packages) entries
// or to nothing, and a list written back in the literal syntax reads as the
// same entries, field by field.
#include <string>

#include "fuzz/fuzz_check.h"
#include "model/package.h"

namespace {

std::string showEntries(const model::EntryList& entries) {
  std::string out;
  model::showsList(out, entries, [](std::string& o, const model::Entry& e) {
    model::showsPair(
        o, e, [](std::string& s, model::Position p) { model::showsPosition(s, p); },
        [](std::string& s, const std::vector<model::Package>& ps) {
          model::showsPackageList(s, ps);
        });
  });
  return out;
}

bool sameEntries(const model::EntryList& a, const model::EntryList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || a[i].second.size() != b[i].second.size()) return false;
    for (std::size_t k = 0; k < a[i].second.size(); ++k) {
      const model::Package& p = a[i].second[k];
      const model::Package& q = b[i].second[k];
      // Package's == compares identifiers only.
      if (p.uid != q.uid || p.dest != q.dest || p.weight != q.weight) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto entries = model::readPackLocations(fuzz::asText(data, size));
  if (!entries) return 0;
  const std::string text = showEntries(*entries);
  auto again = model::readPackLocations(text);
  CHECK_MSG(again && sameEntries(*again, *entries),
            "a packages list written back reads as different entries");
  return 0;
}
