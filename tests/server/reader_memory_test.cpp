// The memory every reader of outside text takes: greetings, reply lines, the
// map and packages files and option arguments. A megabyte of any shape,
// however it nests, repeats or escapes, must cost a few megabytes at most
// beyond the text itself. The bytes are counted here, by the operator new of
// this test program and by GMP's allocation functions.
#include <gmp.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command.h"
#include "engine/general/command_text.h"
#include "engine/participant.h"
#include "model/board.h"
#include "model/event.h"
#include "model/general/event_text.h"
#include "model/package.h"
#include "server/options.h"

namespace {

std::atomic<std::int64_t> gHeld{0};
std::atomic<std::int64_t> gPeak{0};

void noteAllocated(void* p) {
  if (p == nullptr) return;
  const std::int64_t now = gHeld += std::int64_t(malloc_usable_size(p));
  std::int64_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

void noteFreed(void* p) {
  if (p != nullptr) gHeld -= std::int64_t(malloc_usable_size(p));
}

void* countedMalloc(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  noteAllocated(p);
  return p;
}

// Not inlined: GCC would take a free() of what operator new gave for a
// mismatch.
[[gnu::noinline]] void countedFree(void* p) {
  noteFreed(p);
  std::free(p);
}

void* gmpAllocate(std::size_t n) { return countedMalloc(n); }
void* gmpReallocate(void* p, std::size_t, std::size_t n) {
  noteFreed(p);
  void* q = std::realloc(p, n);
  noteAllocated(q);
  return q;
}
void gmpFree(void* p, std::size_t) { countedFree(p); }

}  // namespace

void* operator new(std::size_t n) {
  void* p = countedMalloc(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }

namespace servertest {
namespace {

constexpr std::size_t kTextBytes = std::size_t(1) << 20;
constexpr std::int64_t kPeakLimit = std::int64_t(4) << 20;

// The most bytes held at once while `read` runs, beyond those held before.
std::int64_t peakBytesOf(const std::function<void()>& read) {
  const std::int64_t before = gHeld.load();
  gPeak = before;
  read();
  return gPeak.load() - before;
}

class ReaderMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    mp_get_memory_functions(&allocate_, &reallocate_, &free_);
    mp_set_memory_functions(gmpAllocate, gmpReallocate, gmpFree);
  }
  void TearDown() override { mp_set_memory_functions(allocate_, reallocate_, free_); }

 private:
  void* (*allocate_)(std::size_t) = nullptr;
  void* (*reallocate_)(void*, std::size_t, std::size_t) = nullptr;
  void (*free_)(void*, std::size_t) = nullptr;
};

// `prefix`, then `unit` repeated up to kTextBytes in all, then `suffix`.
std::string shaped(std::string_view prefix, std::string_view unit, std::string_view suffix = "") {
  std::string text(prefix);
  while (text.size() + unit.size() + suffix.size() <= kTextBytes) text += unit;
  text += suffix;
  return text;
}

struct Reader {
  const char* name;
  std::function<void(std::string_view)> read;
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> all = {
      {"greeting", [](std::string_view t) { engine::readGreeting(t); }},
      {"reply line", [](std::string_view t) { engine::readReply(t); }},
      {"command", [](std::string_view t) {
         model::readFirst([](model::Parser& p, int prec) { return engine::parseCommandValue(p, prec); }, t);
       }},
      {"map file", [](std::string_view t) { model::parseMap(t); }},
      {"packages file", [](std::string_view t) { model::readPackLocations(t); }},
      {"events", [](std::string_view t) { model::readEvents(t); }},
      {"number argument", [](std::string_view t) { server::readIntegerArgument(t); }},
      {"machine number argument", [](std::string_view t) { server::readIntArgument(t); }},
      {"square argument", [](std::string_view t) { server::readPosArgument(t); }},
      {"square list argument", [](std::string_view t) { server::readPosListArgument(t); }},
      {"robot argument", [](std::string_view t) {
         model::OptionsConfig config;
         server::addRobot(config, t);
       }},
  };
  return all;
}

// The starts that lead each reader deep into its grammar before the shape.
const std::vector<std::string> kPrefixes = {
    "", "StartAt ", "1 Pick ", "1 Move ", "[", "[((1,1),[", "[((1,1),[Mk {uid = ",
    "1:(1,1):", "[Died ",
};

TEST_F(ReaderMemory, AMegabyteOfAnyShapeCostsAFewMegabytesAtMost) {
  struct Shape {
    std::string unit;
    std::string suffix;
  };
  const std::vector<Shape> shapes = {
      {"(", ""},       {"[", ""},        {"{", ""},          {"-(", ""},
      {"- ", "5"},     {"((1,", ""},     {"[(", ""},         {"(1,", ""},
      {"1", ""},       {"1 ", ""},       {"1,", "1]"},       {"(1,1),", "(1,1)]"},
      {"\\1", "\""},   {"\n", ""},       {".\n", ""},        {"9", ""},
      {",", ""},       {"x", ""},        {"Mk {uid = 1, dest = (1,1), weight = 1},", "]"},
      {"(", "1"},      {"((1,1),[]),", "((1,1),[])]"},
  };
  for (const std::string& prefix : kPrefixes) {
    for (const Shape& shape : shapes) {
      std::vector<std::string> texts = {shaped(prefix, shape.unit, shape.suffix)};
      // Numbers with a huge exponent, and a text literal of escapes.
      if (shape.unit == "9") texts.push_back(shaped(prefix + "1e", "9"));
      if (shape.unit == "\\1") texts.push_back(shaped(prefix + "\"", "\\1", "\""));
      // A long list that makes room for the rest of its elements, and then
      // has none.
      if (shape.unit == "1," || shape.unit == "((1,1),[]),") {
        std::string start = prefix;
        for (int i = 0; i < 2048; ++i) start += shape.unit;
        texts.push_back(shaped(start, ","));
      }
      // Every "(" closed again.
      if (shape.unit == "(" && shape.suffix.empty()) {
        texts.push_back(prefix + std::string(kTextBytes / 2, '(') + std::string(kTextBytes / 2, ')'));
      }
      for (const std::string& text : texts) {
        for (const Reader& reader : readers()) {
          SCOPED_TRACE(std::string(reader.name) + " on \"" + prefix + "\" then \"" +
                       shape.unit.substr(0, 16) + "\"...");
          const std::int64_t peak = peakBytesOf([&] { reader.read(text); });
          EXPECT_LT(peak, kPeakLimit);
        }
      }
    }
  }
}

// The counting itself: a reading that must keep its value shows it.
TEST_F(ReaderMemory, TheCountSeesWhatAReaderKeeps) {
  const std::string text = shaped("[", "1,", "1]");
  const std::int64_t peak = peakBytesOf([&] { server::readPosListArgument(text); });
  const std::int64_t list = peakBytesOf([&] {
    model::readFirst([](model::Parser& p, int prec) { return model::readList(p, prec, model::intReader); },
                     text);
  });
  EXPECT_LT(peak, 64 << 10);
  // About 512 Ki elements of 4 bytes.
  EXPECT_GT(list, std::int64_t(2) << 20);
}

}  // namespace
}  // namespace servertest
