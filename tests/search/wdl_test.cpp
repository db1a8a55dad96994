// The win/draw/loss model: figures that sum to 1000, mirror each other, move the right way
// with the score, and are certain for mates and tablebase results.
#include <gtest/gtest.h>

#include "board/board_test_util.h"
#include "search/search.h"
#include "search/wdl.h"

namespace {

TEST(Wdl, FiguresSumTo1000MirrorAndFollowTheScore) {
    for (int material : {0, 17, 30, 58, 78, 100}) {
        // The starting values lie just outside the figures' range, so the first score passes both
        // order checks: a win of 0 is above -1 and a loss of 1000 is below 1001.
        WdlFigures previous{-1, 0, 1001};
        // Steps of 7 from -3000 end at 2999 and pass from -4 to 3, so the mirrored call below asks
        // for scores the loop itself does not visit.
        for (int score = -3000; score <= 3000; score += 7) {
            SCOPED_TRACE(testing::Message() << "score " << score << " material " << material);
            const WdlFigures f = wdl_from_score(score, 0, material);
            EXPECT_GE(f.win, 0);
            EXPECT_GE(f.draw, 0);
            EXPECT_GE(f.loss, 0);
            EXPECT_EQ(f.win + f.draw + f.loss, 1000);
            const WdlFigures mirrored = wdl_from_score(-score, 0, material);
            EXPECT_EQ(f.win, mirrored.loss);
            EXPECT_EQ(f.loss, mirrored.win);
            // Equal neighbours are allowed, because whole figures out of 1000 can stay the same
            // over a step of 7.
            EXPECT_GE(f.win, previous.win);
            EXPECT_LE(f.loss, previous.loss);
            previous = f;
        }
    }
}

TEST(Wdl, BalancedPositionsDrawOftenAndClearAdvantagesWin) {
    for (int material : {20, 40, 78}) {
        SCOPED_TRACE(material);
        const WdlFigures level = wdl_from_score(0, 0, material);
        // At score 0 the mirror rule makes win and loss equal, so a draw figure of 151 leaves at
        // most 424 for each.
        EXPECT_GT(level.draw, 150);
        EXPECT_LT(level.win, 450);
        const WdlFigures piece_up = wdl_from_score(400, 0, material);
        EXPECT_GT(piece_up.win, 800);
        EXPECT_LT(piece_up.loss, 20);
    }
    // Material past either end of the fitted range counts as that end.
    EXPECT_EQ(wdl_from_score(120, 0, 3).win, wdl_from_score(120, 0, 17).win);
    EXPECT_EQ(wdl_from_score(120, 0, 103).win, wdl_from_score(120, 0, 78).win);
}

TEST(Wdl, MatesAndTablebaseResultsAreCertain) {
    // A nonzero mate decides by its sign whatever the score says, as in the row with score -5 and
    // mate 12. With mate 0 the score decides, and one point past TB_WIN_BOUND is already certain.
    struct Case {
        int score, mate, win, draw, loss;
    } cases[] = {
        {0, 1, 1000, 0, 0},
        {-5, 12, 1000, 0, 0},
        {0, -1, 0, 0, 1000},
        {TB_WIN_SCORE - 3, 0, 1000, 0, 0},
        {TB_WIN_BOUND + 1, 0, 1000, 0, 0},
        {-(TB_WIN_SCORE - 40), 0, 0, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "score " << c.score << " mate " << c.mate);
        const WdlFigures f = wdl_from_score(c.score, c.mate, 40);
        EXPECT_EQ(f.win, c.win);
        EXPECT_EQ(f.draw, c.draw);
        EXPECT_EQ(f.loss, c.loss);
    }
}

TEST(Wdl, MaterialCountsBothSidesMen) {
    board_test_tables();
    Board start = board_at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(wdl_material(&start), 78);
    Board ending = board_at("8/5k2/2n5/8/3P4/8/1Q3K2/8 b - - 0 1");
    // One black knight, one white pawn and one white queen give 3 + 1 + 9 = 13. Kings add nothing,
    // and the side to move makes no difference.
    EXPECT_EQ(wdl_material(&ending), 1 + 3 + 9);
}

}  // namespace
