// Static exchange: the material outcome of the capture sequence a move starts on its square.
#include "board/board.h"

namespace {

// Men of one colour that bear on the target, most valuable first, so the last is used next.
// Each man enters at most once, so 16 entries always suffice.
struct ExchangeList {
    int count;
    int squares[16];
};

struct Exchange {
    const Board* board;
    int target;
    ExchangeList lists[2];

    void add(int sq) {
        int man = board->squares[sq];
        ExchangeList& l = lists[(man & BLACK_BIT) ? 1 : 0];
        if (l.count >= 16) return;
        int i = l.count;
        while (i > 0 && board->squares[l.squares[i - 1]] < man) {
            l.squares[i] = l.squares[i - 1];
            i--;
        }
        l.squares[i] = sq;
        l.count++;
    }

    // A slider behind `from` on the line through the target joins in once `from` has gone.
    void xray(int from) {
        int step = line_step[target - from + DELTA_BIAS];
        if (step == 0) return;
        const int* sq = board->squares;
        int t = from - step;
        while (sq[t] == EMPTY) t -= step;
        if (sq[t] & line_mask[step + 17]) add(t);
    }

    void collect(int colour) {
        const int* sq = board->squares;
        const int* list = board->pieces[colour];
        for (int from = *list; from; from = *++list)
            if (piece_reaches(sq, from, target)) add(from);
        int pawn = pawn_of_colour[colour];
        int behind = target - pawn_forward[colour];
        if (sq[behind + 1] == pawn) add(behind + 1);
        if (sq[behind - 1] == pawn) add(behind - 1);
    }

    int take_last(int colour) {
        ExchangeList& l = lists[colour];
        int sq = l.squares[--l.count];
        xray(sq);
        return sq;
    }

    // The most `side` can win by capturing a man worth `value` on the target.
    int gain(int side, int value) {
        if (lists[side].count == 0) return 0;
        int a = take_last(side);
        if (value == 10000) return 10000;
        int va = piece_value[board->squares[a]];
        if (va == 100 && promotion_rank[target]) {
            value += 900;
            va = 1000;
        }
        int rest = value - gain(side ^ 1, va);
        return rest > 0 ? rest : 0;
    }
};

}  // namespace

int static_exchange(const Board* b, Move move) {
    const int* sq = b->squares;
    int from = move_from_square(move), to = move_to_square(move);
    int kind = move_kind(move);
    int mover = sq[from];
    int c = (mover & BLACK_BIT) ? 1 : 0, e = c ^ 1;

    Exchange x;
    x.board = b;
    x.target = to;
    x.lists[0].count = x.lists[1].count = 0;

    int vm = kind == MOVE_PROMOTION ? piece_value[move_promotion_piece(move)] : piece_value[mover];
    x.xray(from);
    int vc = piece_value[sq[to]];
    if (kind == MOVE_PROMOTION) vc += vm - 100;
    if (kind == MOVE_EN_PASSANT) {
        vc = 100;
        int step = to - (to ^ 16) > 0 ? -16 : 16;  // along the file, away from the target
        int t = (to ^ 16) + step;
        while (sq[t] == EMPTY) t += step;
        if (sq[t] & ROOK_BIT) x.add(t);
    }

    x.collect(e);
    if (x.lists[e].count == 0) return vc;
    x.collect(c);
    ExchangeList& own = x.lists[c];
    for (int i = 0; i < own.count; i++) {
        if (own.squares[i] != from) continue;
        for (int j = i; j + 1 < own.count; j++) own.squares[j] = own.squares[j + 1];
        own.count--;
        break;
    }
    // The mover now stands on the target, worth vm: the opponent decides whether to take it.
    return vc - x.gain(e, vm);
}
