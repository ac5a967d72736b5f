/*
 * Checks directions, ground squares, map parsing and printing, map files and position texts
 * against literal expected values. Many tests walk a local table, with SCOPED_TRACE naming the row
 * that failed. The text tests need no setup, while the file tests run in a fixture that makes a
 * temporary directory and removes it afterwards. A map file lists the top row first but showMap
 * prints the bottom row first, so the two forms of one board are upside down to each other.
 */
#include "model/board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <stdexcept>
#include <system_error>

#include "model/general/directions.h"
#include "model/general/map_file.h"
#include "model/general/squares.h"

namespace model {
namespace {

using Dirs = std::vector<Dir>;

TEST(DirTest, LettersStepsAndTags) {
  struct Case {
    Dir d;
    const char* letter;
    std::pair<int, int> step;
    int tag;
  };
  // y grows to the north, so N is {0, 1}. Tags run clockwise from N, and the range tests below do
  // their arithmetic on these numbers.
  const Case cases[] = {{Dir::N, "N", {0, 1}, 0},
                        {Dir::E, "E", {1, 0}, 1},
                        {Dir::S, "S", {0, -1}, 2},
                        {Dir::W, "W", {-1, 0}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(showDir(c.d), c.letter);
    // The "x" already in the buffer shows that showsDir appends and does not replace.
    std::string out = "x";
    showsDir(out, c.d);
    EXPECT_EQ(out, std::string("x") + c.letter);
    EXPECT_EQ(dirDelta(c.d), c.step);
    EXPECT_EQ(dirDelta<long>(c.d), (std::pair<long, long>(c.step.first, c.step.second)));
    EXPECT_EQ(dirTag(c.d), c.tag);
    EXPECT_EQ(dirFromTag(c.tag), c.d);
  }
  EXPECT_EQ(nextDir(Dir::N), Dir::E);
  EXPECT_EQ(nextDir(Dir::S), Dir::W);
  EXPECT_EQ(prevDir(Dir::E), Dir::N);
  EXPECT_EQ(prevDir(Dir::W), Dir::S);
}

TEST(DirTest, EnumerationErrorsCarryTheirTexts) {
  // Only std::out_of_range is turned into its text; another exception type would escape and fail
  // the test. A call that does not throw gives "no error", which then shows up in the comparison.
  auto message = [](auto f) -> std::string {
    try {
      f();
    } catch (const std::out_of_range& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([] { dirFromTag(4); }),
            "toEnum{Dir}: tag (4) is outside of enumeration's range (0,3)");
  EXPECT_EQ(message([] { dirFromTag(-1); }),
            "toEnum{Dir}: tag (-1) is outside of enumeration's range (0,3)");
  // Directions do not wrap round: W has no successor and N has no predecessor.
  EXPECT_EQ(message([] { nextDir(Dir::W); }),
            "succ{Dir}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(message([] { prevDir(Dir::N); }),
            "pred{Dir}: tried to take `pred' of first tag in enumeration");
}

TEST(DirTest, Ranges) {
  using D = Dir;
  EXPECT_EQ(dirsFrom(D::E), (Dirs{D::E, D::S, D::W}));
  EXPECT_EQ(dirsFrom(D::W), (Dirs{D::W}));
  EXPECT_EQ(dirsFromTo(D::E, D::S), (Dirs{D::E, D::S}));
  EXPECT_EQ(dirsFromTo(D::S, D::E), Dirs{});
  struct Case {
    const char* name;
    Dirs got;
    Dirs want;
  };
  // The step is the second tag minus the first. W then E is 1 - 3 = -2, giving tags 3 and 1 and
  // stopping before -1. N then S bounded by E has step 2, so tag 2 is already past bound 1 and
  // only N is left. A step of 0 makes no progress, so the repeating rows pass a count, 5 or 3,
  // that sets the length.
  const Case cases[] = {
      {"up by 2", dirsFromThen(D::N, D::S), {D::N, D::S}},
      {"up by 1 from E", dirsFromThen(D::E, D::S), {D::E, D::S, D::W}},
      {"down to N", dirsFromThen(D::W, D::S), {D::W, D::S, D::E, D::N}},
      {"down by 2", dirsFromThen(D::W, D::E), {D::W, D::E}},
      {"step 0 repeats up to the limit", dirsFromThen(D::E, D::E, 5), Dirs(5, D::E)},
      {"bounded up", dirsFromThenTo(D::N, D::E, D::S), {D::N, D::E, D::S}},
      {"bounded down", dirsFromThenTo(D::W, D::S, D::E), {D::W, D::S, D::E}},
      {"second past the bound", dirsFromThenTo(D::N, D::S, D::E), {D::N}},
      {"first past the bound", dirsFromThenTo(D::S, D::W, D::E), {}},
      {"step 0 at or below the bound", dirsFromThenTo(D::E, D::E, D::S, 3), Dirs(3, D::E)},
      {"step 0 above the bound", dirsFromThenTo(D::E, D::E, D::N), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(DirTest, ReadDir) {
  struct Case {
    const char* text;
    std::optional<Dir> dir;
    const char* rest;
  };
  // Leading blanks and nested parentheses are skipped, but what follows the value is handed back
  // untouched, as in " more". The letter has to be a whole word: "North" and "N2" fail instead of
  // giving N and a rest.
  const Case cases[] = {
      {"N", Dir::N, ""},     {" W more", Dir::W, " more"},
      {"(E)", Dir::E, ""},   {"( ( W ) )x", Dir::W, "x"},
      {"\tS,", Dir::S, ","}, {"n", {}, ""},
      {"North", {}, ""},     {"N2", {}, ""},
      {"", {}, ""},          {"(N", {}, ""},
      {"((N)", {}, ""},      {"-N", {}, ""},
      {"\"N\"", {}, ""},     {"[N]", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = readDir(c.text);
    // A fatal check, because the block below dereferences c.dir and relies on both being set.
    ASSERT_EQ(r.has_value(), c.dir.has_value());
    if (r) {
      EXPECT_EQ(r->first, *c.dir);
      EXPECT_EQ(r->second, c.rest);
    }
  }
}

TEST(DirTest, ListForm) {
  std::string out;
  showsDirList(out, {});
  EXPECT_EQ(out, "[]");
  out.clear();
  const Dirs dirs{Dir::W, Dir::N, Dir::S};
  showsDirList(out, dirs);
  EXPECT_EQ(out, "[W,N,S]");
  // readFirst hands over just the parser and a precedence, so the lambda supplies dirReader as the
  // element reader.
  auto read = [](std::string_view text) {
    return readFirst([](Parser& p, int prec) { return readList(p, prec, dirReader); }, text);
  };
  EXPECT_EQ(read(out), dirs);
  EXPECT_EQ(read(" ( [ (W) , N ,S ] )"), dirs);
  EXPECT_FALSE(read("[N,]"));
}

TEST(DirTest, RandomDraws) {
  std::mt19937 gen(7);
  std::set<Dir> all;
  std::set<Dir> middle;
  // With even odds, the chance that 400 draws miss a given direction is 0.75^400, about 10^-50, so
  // a missing value points to a broken range.
  for (int i = 0; i < 400; ++i) {
    all.insert(randomDir(gen));
    middle.insert(randomDirIn(Dir::E, Dir::S, gen));
    // Bounds in reverse order must cover the same two directions as the call above.
    middle.insert(randomDirIn(Dir::S, Dir::E, gen));
  }
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(middle, (std::set<Dir>{Dir::E, Dir::S}));

  // Equal seeds must give equal draws, so a result may depend on nothing but the generator passed
  // in.
  std::mt19937 a(11), b(11);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(randomDir(a), randomDir(b));

  std::set<Dir> shared;
  for (int i = 0; i < 400; ++i) {
    shared.insert(randomDir());
    EXPECT_EQ(randomDirIn(Dir::W, Dir::W), Dir::W);
  }
  EXPECT_EQ(shared.size(), 4u);
}

TEST(DirTest, RandomDirSequencesAreSuccessiveDraws) {
  std::mt19937 a(3), b(3);
  // Read through the iterators as std::views::take would: clang 14 cannot
  // compile libstdc++ 12's range adaptors.
  auto all = randomDirs(a);
  auto it = all.begin();
  // The ++ also runs after the twelfth read. A sequence that drew in begin() and again on each ++
  // would take 13 values and leave a ahead of b.
  for (int k = 0; k < 12; ++k, ++it) EXPECT_EQ(*it, randomDir(b));
  auto some = randomDirsIn(Dir::S, Dir::E, a);
  auto jt = some.begin();
  for (int k = 0; k < 12; ++k, ++jt) EXPECT_EQ(*jt, randomDirIn(Dir::S, Dir::E, b));
  // Equal raw outputs show that both engines advanced equally far, with no value drawn ahead and
  // left unread.
  EXPECT_EQ(a(), b());
}

TEST(GroundTest, CharactersAndReaders) {
  const std::pair<Ground, char> squares[] = {
      {Ground::Plain, '.'}, {Ground::Lethal, '~'}, {Ground::Wall, '#'}, {Ground::HomeBase, '@'}};
  for (auto [g, c] : squares) {
    SCOPED_TRACE(c);
    EXPECT_EQ(groundChar(g), c);
    EXPECT_EQ(showGround(g), std::string(1, c));
    const std::string text = std::string(1, c) + "rest";
    auto r = readsGround(text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, g);
    EXPECT_EQ(r->second, "rest");
  }
  // Unlike readDir, readsGround skips neither blanks nor parentheses: the square must be the very
  // first character.
  for (const char* bad : {"", " .", "x", "(.)", "\r"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(readsGround(bad));
  }
  EXPECT_TRUE(eqGround(Ground::Wall, Ground::Wall));
  EXPECT_TRUE(neGround(Ground::Wall, Ground::Plain));
}

TEST(GroundTest, ListForm) {
  const std::vector<Ground> all{Ground::Plain, Ground::Lethal, Ground::Wall, Ground::HomeBase};
  std::string out;
  showsGroundList(out, all);
  EXPECT_EQ(out, "[.,~,#,@]");
  EXPECT_EQ(readGroundList(out), all);
  // Blanks and parentheses are accepted around the brackets, though not between them, and the next
  // check shows that text after the list is ignored.
  EXPECT_EQ(readGroundList(" ([] )"), std::vector<Ground>{});
  EXPECT_EQ(readGroundList("[#] junk"), std::vector<Ground>{Ground::Wall});
  // Squares are read from the character right after "[" or ",".
  for (const char* bad : {"[ .]", "[., #]", "[..]", "[.,]", "[,.]", "[.#]", "[x]", ".", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(readGroundList(bad));
  }
}

// A line feed ends a line and does not separate two, so "a\n" is one line and "a\n\n" is two. A
// carriage return stays in its line, which is why the CRLF maps below are refused.
TEST(MapTest, SplitLines) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(splitLines(""), Lines{});
  EXPECT_EQ(splitLines("a"), Lines{"a"});
  EXPECT_EQ(splitLines("a\n"), Lines{"a"});
  EXPECT_EQ(splitLines("\n"), Lines{""});
  EXPECT_EQ(splitLines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(splitLines("a\r\nb"), (Lines{"a\r", "b"}));
}

// parseRow looks at just the first width characters: at width 2 the bad "x" in "@#x" goes
// unnoticed, while a bad character inside the width or a short row fails. Rows of unequal length
// are covered by the parseMap cases.
TEST(MapTest, ParseRow) {
  EXPECT_EQ(parseRow(0, "xyz"), std::vector<Ground>{});
  EXPECT_EQ(parseRow(2, "@#x"), (std::vector<Ground>{Ground::HomeBase, Ground::Wall}));
  EXPECT_FALSE(parseRow(3, ".."));
  EXPECT_FALSE(parseRow(2, ".a"));
  EXPECT_EQ(showRow({Ground::Wall, Ground::Plain, Ground::Lethal}), "#.~");
  EXPECT_EQ(showRow({}), "");
}

// Map file texts and the map text of the board each gives, or none.
TEST(MapTest, ParseMapAndMapText) {
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string> mapText;
  };
  // The map text is a line with width and height, then the rows from y = 1 upwards. A second
  // trailing line feed adds an empty third line whose length 0 differs from 3, so there is no
  // board. When each line is empty the lengths agree, and "\n\n" is a board 0 wide and 2 high, but
  // an empty file has no line and gives none.
  const Case cases[] = {
      {"example", "#..\n.~@", "3 2\n.~@\n#.."},
      {"trailing line feed", "#..\n.~@\n", "3 2\n.~@\n#.."},
      {"two trailing line feeds", "#..\n.~@\n\n", std::nullopt},
      {"CRLF", "#..\r\n.~@\r\n", std::nullopt},
      {"CRLF without the last", "#..\r\n.~@", std::nullopt},
      {"empty file", "", std::nullopt},
      {"all lines empty", "\n\n", "0 2\n\n"},
      {"one empty line", "\n", "0 1\n"},
      {"single line", "..@", "3 1\n..@"},
      {"lengths 2 and 3", "..\n...", std::nullopt},
      {"lengths 3 and 2", "...\n..", std::nullopt},
      {"blank", ". .\n...", std::nullopt},
      {"letter", "...\n.a.", std::nullopt},
      {"tab", "\t", std::nullopt},
      {"three rows", "#\n~\n@", "1 3\n@\n~\n#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto board = parseMap(c.file);
    ASSERT_EQ(board.has_value(), c.mapText.has_value());
    if (board) {
      EXPECT_EQ(showMap(*board), *c.mapText);
    }
  }
}

TEST(MapTest, SquaresOfTheExample) {
  auto board = makeMap({"#..", ".~@"});
  ASSERT_TRUE(board);
  EXPECT_EQ(board->width(), 3);
  EXPECT_EQ(board->height(), 2);
  EXPECT_EQ(board->size(), 6u);
  // Coordinates start at 1, with x to the right and y upwards from the last text row, so the "#"
  // that opens the text is at (1,2).
  const std::pair<Position, Ground> squares[] = {
      {{1, 1}, Ground::Plain}, {{2, 1}, Ground::Lethal}, {{3, 1}, Ground::HomeBase},
      {{1, 2}, Ground::Wall},  {{2, 2}, Ground::Plain},  {{3, 2}, Ground::Plain}};
  for (auto [p, g] : squares) {
    SCOPED_TRACE(showPosition(p));
    EXPECT_EQ(groundAt(*board, p), g);
    EXPECT_EQ(board->at(p), g);
  }
  // The first four lie one step outside each edge: 0 on either axis, width + 1 = 4 and height + 1
  // = 3.
  for (Position off :
       {Position{0, 1}, Position{4, 1}, Position{1, 0}, Position{1, 3}, Position{-1, -1}}) {
    SCOPED_TRACE(showPosition(off));
    EXPECT_FALSE(board->contains(off));
    EXPECT_THROW(groundAt(*board, off), std::out_of_range);
  }
}

TEST(MapTest, WidthZeroBoardHasNoSquares) {
  auto board = parseMap("\n\n");
  ASSERT_TRUE(board);
  EXPECT_EQ(board->width(), 0);
  EXPECT_EQ(board->height(), 2);
  EXPECT_EQ(board->size(), 0u);
  // The height is 2, but with no columns even {1, 1} lies outside.
  EXPECT_FALSE(board->contains({1, 1}));
  EXPECT_THROW(groundAt(*board, {1, 1}), std::out_of_range);
  EXPECT_TRUE(findHomeBases(*board).empty());
}

TEST(MapTest, HomeBasesByColumnThenRow) {
  using Ps = std::vector<Position>;
  // Results are sorted by x and then by y, not in reading order: the "@" of the top row is at
  // (1,2) and comes first because its column is 1.
  EXPECT_EQ(findHomeBases(*parseMap("@.\n.@")), (Ps{{1, 2}, {2, 1}}));
  EXPECT_EQ(findHomeBases(*parseMap("@@\n@.")), (Ps{{1, 1}, {1, 2}, {2, 2}}));
  EXPECT_EQ(findHomeBases(*parseMap("..")), Ps{});
}

TEST(MapTest, BlankMap) {
  const Board b = blankMap(3);
  EXPECT_EQ(showMap(b), "3 3\n...\n...\n...");
  EXPECT_EQ(b, *parseMap("...\n...\n..."));
  // Size 0 still gives a board, whereas parsing an empty text gives none.
  EXPECT_EQ(blankMap(0).size(), 0u);
}

// Gives each test its own temporary directory. Files that a test creates there should be named
// through path(), since TearDown deletes just the names recorded by it and rmdir refuses a
// directory that is not empty.
class MapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "board_test_XXXXXX";
    // mkdtemp overwrites the six X characters in place, so pattern holds the real name only after
    // this call. A fatal failure here keeps the test body from running.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Files go first because rmdir needs an empty directory. A recorded name that was never
    // created just makes unlink fail, which is ignored.
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string path(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }
  // Plain system calls are used here and in put so that the map file functions are not checked
  // against themselves.
  static std::string contents(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
    ::close(fd);
    return text;
  }
  static void put(const std::string& path, std::string_view text) {
    // O_TRUNC lets a test call put twice on one path and find only the second text.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(MapFileTest, ReadsAndWrites) {
  const std::string mapFile = path("a.map");
  put(mapFile, "#..\n.~@\n");
  auto board = readMapFile(mapFile);
  ASSERT_TRUE(board);
  EXPECT_EQ(*board, *makeMap({"#..", ".~@"}));

  // The second row is now 2 long against 3. Bad content gives an empty result, while system
  // failures throw, as the next test shows.
  put(mapFile, "#..\n.~");
  EXPECT_FALSE(readMapFile(mapFile));

  // Writing empties the file first and adds no final line feed.
  const std::string out = path("out.txt");
  // The 100 old bytes outnumber the 11 new ones, so any left over would show in the comparison.
  put(out, std::string(100, 'z'));
  writeMapFile(out, *board);
  EXPECT_EQ(contents(out), "3 2\n.~@\n#..");
}

TEST_F(MapFileTest, FailuresThrowSystemErrors) {
  // These paths are built by hand because no file comes into being that TearDown would have to
  // delete.
  EXPECT_THROW(readMapFile(dir_ + "/missing.map"), std::system_error);
  EXPECT_THROW(writeMapFile(dir_ + "/no/such/dir.map", blankMap(1)), std::system_error);
  // Reading a directory opens but fails on read.
  EXPECT_THROW(readMapFile(dir_), std::system_error);
}

TEST(PositionTest, TextForms) {
  EXPECT_EQ(showPosition({3, -7}), "(3,-7)");
  // Written as a subtraction because 2147483648 does not fit an int, and the negated wider value
  // would not be a plain int constant.
  EXPECT_EQ(showPosition({-2147483647 - 1, 0}), "(-2147483648,0)");
  struct Case {
    const char* text;
    std::optional<Position> pos;
  };
  // Coordinates wrap to 32 bits: 4294967301 is 2^32 + 5 and reads as 5, and -2147483649 is one
  // below the minimum and reads as 2147483647. Parentheses may enclose a coordinate or the whole
  // pair, and readFirst drops the " tail".
  const Case cases[] = {
      {"(1,2)", Position{1, 2}},
      {"( (3) , -4 )", Position{3, -4}},
      {"((5,6))", Position{5, 6}},
      {"(-1,-2) tail", Position{-1, -2}},
      {"(4294967301,-2147483649)", Position{5, 2147483647}},
      {"(1,)", std::nullopt},
      {"(1 2)", std::nullopt},
      {"(1,2,3)", std::nullopt},
      {"(5)", std::nullopt},
      {"1,2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readFirst(positionReader, c.text), c.pos);
  }
}

}  // namespace
}  // namespace model
