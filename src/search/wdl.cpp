// The win/draw/loss model: two logistic curves of the score whose centre and spread depend on
// the material left, fitted by tools/match/wdl-fit.js to the engine's self-play games.
#include <cmath>
#include <cstdio>

#include "search/wdl.h"
#include "search/search.h"
#include "base/base.h"

namespace {

// win(s) = 1 / (1 + exp(-(s - a) / b)), loss(s) = win(-s), a and b linear in
// x = clamp(material, 17, 78) / 58; fitted to 290 games at 10 s + 0.1 s (docs/MEASUREMENTS.md).
constexpr double WDL_A[2] = {137.196, -74.043};
constexpr double WDL_B[2] = {38.744, 20.436};

double logistic(double t) { return 1.0 / (1.0 + std::exp(-t)); }

}  // namespace

int wdl_material(const Board* board) {
    const int* k = board->kind_count;
    return k[KIND_WP] + k[KIND_BP] + 3 * (k[KIND_WN] + k[KIND_BN] + k[KIND_WB] + k[KIND_BB]) +
           5 * (k[KIND_WR] + k[KIND_BR]) + 9 * (k[KIND_WQ] + k[KIND_BQ]);
}

WdlFigures wdl_from_score(int score, int mate, int material) {
    if (mate > 0 || (mate == 0 && score > TB_WIN_BOUND)) return {1000, 0, 0};
    if (mate < 0 || (mate == 0 && score < -TB_WIN_BOUND)) return {0, 0, 1000};
    const int m = material < 17 ? 17 : (material > 78 ? 78 : material);
    const double x = m / 58.0;
    const double a = WDL_A[0] + WDL_A[1] * x;
    const double b = WDL_B[0] + WDL_B[1] * x;
    int win = int(std::lround(1000.0 * logistic((score - a) / b)));
    int loss = int(std::lround(1000.0 * logistic((-score - a) / b)));
    // a > 0 keeps the two curves' sum at or below one; rounding may still pass 1000 by one.
    if (win + loss > 1000) {
        if (win > loss)
            win = 1000 - loss;
        else
            loss = 1000 - win;
    }
    return {win, 1000 - win - loss, loss};
}

const char* wdl_text(char* text, size_t size, int score, int mate, const Board* board) {
    text[0] = '\0';
    if (!option_bool("UCI_ShowWDL")) return text;
    const WdlFigures f = wdl_from_score(score, mate, wdl_material(board));
    snprintf(text, size, " wdl %d %d %d", f.win, f.draw, f.loss);
    return text;
}
