// A game of scripted clients that answer at random, valid and invalid
// replies alike, with the game's invariants checked after every turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/turn.h"
#include "tests/engine/turn_fixtures.h"

namespace engine {
namespace {

using namespace fixtures;

constexpr int kPackages = 13;  // weights 1, 2, 4, ..., 4096
constexpr int kPlayers = 6;

// Appends a blank and the number. Appending (not " " + std::to_string(n))
// keeps GCC 12 at -O3 from a false -Wrestrict (GCC bugs 105329, 105651).
template <class N>
void appendWord(std::string& out, N n) {
  out += ' ';
  out += std::to_string(n);
}
constexpr int kMaxTurns = 300;

std::size_t lineFeeds(const std::string& s) {
  return std::size_t(std::count(s.begin(), s.end(), '\n'));
}

class RandomGame {
 public:
  explicit RandomGame(unsigned seed) : rng_(seed) {}

  void setUp() {
    // Top row first; one lethal square, a few walls.
    t_ = makeTable({"..#...", ".....~", "......", "...#..", "......"}, entries(),
                   model::Verbosity::Verbose, 500);
    for (int uid = 1; uid <= kPlayers; ++uid) t_.addPlayer(uid, freeSquare(), 1000, 6000);
    t_.addObserver();
    t_.log();
  }

  // Plays until nobody is left or the turn limit; stops at the first turn
  // that breaks an invariant.
  void play() {
    for (int turn = 1; turn <= kMaxTurns && !noPlayersLeft(*t_.game); ++turn) {
      SCOPED_TRACE("turn " + std::to_string(turn));
      // Distinct bids: the order of the commands then does not hang on the
      // process-wide tie-break draws, and the fixed seed fixes the game.
      std::vector<long> bids;
      for (long b = 1; b <= 8; ++b) bids.insert(bids.end(), {b, -b});
      std::shuffle(bids.begin(), bids.end(), rng_);
      std::vector<bool> aliveBefore;
      for (std::size_t i = 0; i < t_.players.size(); ++i) {
        auto& p = t_.players[i];
        aliveBefore.push_back(isAlive(*p.robot));
        if (isAlive(*p.robot)) p.peer.send(reply(*p.robot, bids[i]));
      }
      playTurn(*t_.game);
      const bool over = t_.game->participants().empty();

      for (std::size_t i = 0; i < t_.players.size(); ++i) {
        const std::string got = t_.players[i].peer.readAvailable(Ms{0});
        // The package line, after the previous turn's report line.
        if (aliveBefore[i] && isAlive(*t_.players[i].robot)) {
          EXPECT_EQ(lineFeeds(got), turn == 1 ? 1u : 2u) << "player " << i + 1;
        }
      }
      const std::string seen = t_.observers[0].peer.readAvailable(Ms{0});
      EXPECT_EQ(lineFeeds(seen), over ? 3u : 4u);
      EXPECT_EQ(t_.observers[0].peer.sawEof(), over);
      t_.log();

      checkInvariants();
      if (::testing::Test::HasFailure()) return;
      if (over) ++gamesOver_;
    }
  }

  int gamesOver() const { return gamesOver_; }
  int deaths() const {
    int n = 0;
    for (const auto& p : t_.players) n += isAlive(*p.robot) ? 0 : 1;
    return n;
  }
  int delivered() const { return delivered_; }

 private:
  model::Position freeSquare() {
    while (true) {
      model::Position p{int(rng_() % 6) + 1, int(rng_() % 5) + 1};
      if (t_.game->board.at(p) == model::Ground::Plain) return p;
    }
  }

  model::EntryList entries() {
    // Squares drawn before the board exists: plain squares of the map above.
    const std::vector<model::Position> squares = {{1, 1}, {2, 3}, {5, 2}, {6, 5}, {1, 5},
                                                  {4, 4}, {2, 1}, {6, 1}, {3, 3}};
    model::EntryList out;
    for (int uid = 1; uid <= kPackages; ++uid) {
      const auto& square = squares[rng_() % squares.size()];
      const auto& dest = squares[rng_() % squares.size()];
      out.push_back({square, {pkg(uid, dest, mpz_class(1) << (uid - 1))}});
      weights_[uid] = mpz_class(1) << (uid - 1);
    }
    return out;
  }

  // Mostly purposeful: deliver what lies on its destination, pick what is
  // here, head for a destination or a package; now and then a random or an
  // invalid reply, or an identifier that is not there.
  std::string reply(const Robot& r, long bid) {
    const unsigned roll = rng_() % 200;
    if (roll == 0) return "nonsense\n";
    if (roll == 1) return "0 Move N\n";
    if (roll == 2) return mpz_class(r.money + 1).get_str() + " Move E\n";
    const std::string line = std::to_string(bid);
    std::string bogus;
    if (rng_() % 5 == 0) appendWord(bogus, rng_() % (kPackages + 2));

    std::string drop;
    for (const auto& p : r.packs)
      if (p.dest == r.pos || rng_() % 8 == 0) appendWord(drop, p.uid);
    if (!drop.empty() || (!bogus.empty() && rng_() % 4 == 0))
      return line + " Drop" + drop + bogus + "\n";

    const auto& here = readBoardCell(*t_.game, r.pos);
    if (!here.empty() && rng_() % 3 != 0) {
      std::string pick;
      for (const auto& p : here) appendWord(pick, p.uid);
      return line + " Pick" + pick + bogus + "\n";
    }
    std::optional<model::Position> goal;
    if (!r.packs.empty())
      goal = r.packs.front().dest;
    else if (!t_.game->groundMap().empty())
      goal = t_.game->groundMap().begin()->first;
    char dir = "NESW"[rng_() % 4];
    if (goal && rng_() % 3 != 0) {
      if (goal->x != r.pos.x && (goal->y == r.pos.y || rng_() % 2))
        dir = goal->x > r.pos.x ? 'E' : 'W';
      else if (goal->y != r.pos.y)
        dir = goal->y > r.pos.y ? 'N' : 'S';
    }
    return line + " Move " + dir + "\n";
  }

  void checkInvariants() {
    const Game& g = *t_.game;
    std::map<std::int32_t, int> places;
    mpz_class scores = 0;
    for (const auto& p : t_.players) {
      const Robot& r = *p.robot;
      EXPECT_GE(r.money, 0) << "robot " << r.uid;
      mpz_class carried = 0;
      for (const auto& pk : r.packs) {
        carried += pk.weight;
        ++places[pk.uid];
      }
      EXPECT_EQ(r.load, carried) << "robot " << r.uid;
      EXPECT_LE(r.load, r.capacity) << "robot " << r.uid;
      scores += r.score;
      if (isAlive(r)) {
        EXPECT_TRUE(isPassable(g.board, r.pos)) << "robot " << r.uid;
      }
    }
    for (std::int32_t y = 1; y <= g.board.height(); ++y) {
      for (std::int32_t x = 1; x <= g.board.width(); ++x) {
        const auto& cell = readBoardCell(g, {x, y});
        for (const auto& pk : cell) ++places[pk.uid];
        auto entry = g.groundMap().find({x, y});
        if (cell.empty()) {
          EXPECT_EQ(entry, g.groundMap().end()) << "entry without packages at " << x << "," << y;
        } else if (entry == g.groundMap().end()) {
          ADD_FAILURE() << "no entry at " << x << "," << y;
        } else {
          EXPECT_EQ(std::size_t(entry->second), cell.size()) << "count at " << x << "," << y;
        }
      }
    }
    EXPECT_LE(g.groundMap().size(), std::size_t(kPackages));
    // Every package lies in one place, or was delivered: the weights are
    // distinct powers of two, so the scores name the delivered ones exactly.
    mpz_class missing = 0;
    delivered_ = 0;
    for (const auto& [uid, weight] : weights_) {
      const int n = places.count(uid) ? places[uid] : 0;
      EXPECT_LE(n, 1) << "package " << uid;
      if (n == 0) {
        missing += weight;
        ++delivered_;
      }
    }
    EXPECT_EQ(missing, scores);
    // Players first, all alive; then open observers.
    bool observersBegun = false;
    for (const auto& part : g.participants()) {
      if (const auto* pl = std::get_if<PlayerJoined>(&part)) {
        EXPECT_FALSE(observersBegun);
        EXPECT_TRUE(isAlive(*pl->robot));
      } else {
        observersBegun = true;
        EXPECT_TRUE(std::get<ObserverJoined>(part).connection->open);
      }
    }
  }

  std::mt19937 rng_;
  Table t_;
  std::map<std::int32_t, mpz_class> weights_;
  int gamesOver_ = 0;
  int delivered_ = 0;
};

TEST(RandomGame, InvariantsHoldAfterEveryTurn) {
  int delivered = 0;
  int gamesOver = 0;
  for (unsigned seed : {7u, 1234u, 99991u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomGame game(seed);
    game.setUp();
    game.play();
    if (HasFailure()) return;
    EXPECT_GT(game.deaths(), 0);
    delivered += game.delivered();
    gamesOver += game.gamesOver();
  }
  // The scripts reach the paths that matter, not just idle moves.
  EXPECT_GT(delivered, 0);
  EXPECT_GT(gamesOver, 0);
}

}  // namespace
}  // namespace engine
