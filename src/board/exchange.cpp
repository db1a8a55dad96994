// Static exchange: the material outcome of the capture sequence a move starts on its square.
#include "board/board.h"

namespace {

// Men of one colour that bear on the target, most valuable first, so the last is used next.
// Each man enters at most once, so 16 entries always suffice.
struct ExchangeList {
    int count;
    int squares[16];
};

// The nearest man on ray `D` from index64 `t`, as a set, when it slides along that ray.
template <int D>
inline uint64_t ray_attacker(const int* sq, uint64_t occupied, Index64 t) {
    constexpr int slider = ray_is_diagonal(D) ? BISHOP_BIT : ROOK_BIT;
    const Index64 first = ray_first(occupied, D, t);
    return (sq[square_from_index[first]] & slider) ? uint64_t(1) << first : 0;
}

// The men other than pawns, of both colours, that bear on index64 `t`: the nearest man on
// each ray from it when it slides along that ray, knights a knight's step away, kings next to it.
inline uint64_t piece_attackers(const Board* board, Index64 t) {
    const int* sq = board->squares;
    const uint64_t occupied = board->occupied;
    uint64_t set = ray_attacker<0>(sq, occupied, t) | ray_attacker<1>(sq, occupied, t) |
                   ray_attacker<2>(sq, occupied, t) | ray_attacker<3>(sq, occupied, t) |
                   ray_attacker<4>(sq, occupied, t) | ray_attacker<5>(sq, occupied, t) |
                   ray_attacker<6>(sq, occupied, t) | ray_attacker<7>(sq, occupied, t);
    // A ray without squares names `t` itself: its own man is the one being taken.
    set &= ~(uint64_t(1) << t);
    for (uint64_t knights = step_attacks.knight[t] & occupied; knights; knights &= knights - 1) {
        const Index64 i = bit_first(knights);
        if (sq[square_from_index[i]] & KNIGHT_BIT) set |= uint64_t(1) << i;
    }
    const uint64_t kings = square_bit(board->pieces[WHITE][0]) | square_bit(board->pieces[BLACK][0]);
    return set | (step_attacks.king[t] & kings);
}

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

    // The men of `colour` in `men` (from piece_attackers), in the order of the piece list
    // (ties in value then fall as a scan of the list would leave them), then its pawns;
    // `mover` (the man making the move) is left out.
    void collect(int colour, uint64_t men, Square mover) {
        const int* sq = board->squares;
        if ((men & (men - 1)) == 0) {
            // Mostly one man or none: no order to keep.
            if (men) add(square_from_index[bit_first(men)]);
        } else {
            add_in_list_order(men);
        }
        int pawn = pawn_of_colour[colour];
        int behind = target - pawn_forward[colour];
        if (sq[behind + 1] == pawn && behind + 1 != mover) add(behind + 1);
        if (sq[behind - 1] == pawn && behind - 1 != mover) add(behind - 1);
    }

    // Several men: entered by their place in the piece list. Out of line, so that its arrays
    // do not weigh on the frame of every exchange (about 5% of its instructions).
    __attribute__((noinline)) void add_in_list_order(uint64_t men) {
        Square found[16];
        int rank[16];
        int n = 0;
        for (; men; men &= men - 1) {
            const Square s = square_from_index[bit_first(men)];
            const int r = board->list_index[s];
            int i = n++;
            for (; i > 0 && rank[i - 1] > r; i--) {
                found[i] = found[i - 1];
                rank[i] = rank[i - 1];
            }
            found[i] = s;
            rank[i] = r;
        }
        for (int i = 0; i < n; i++) add(found[i]);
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

    const Index64 target_index = index_from_square[to];
    const uint64_t attackers = piece_attackers(b, target_index);
    x.collect(e, attackers & b->men[e], 0);
    if (x.lists[e].count == 0) return vc;
    x.collect(c, attackers & b->men[c] & ~square_bit(from), from);
    // The mover now stands on the target, worth vm: the opponent decides whether to take it.
    return vc - x.gain(e, vm);
}
