// The evaluation driver: assembles the static score from the cached material
// and pawn facts, the board's piece-square sums and the positional terms.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"

namespace {

int blend(int opening, int endgame, int phase) { return (opening * (256 - phase) + endgame * phase) / 256; }

int clamp_score(int s) {
    if (s > EVAL_LIMIT) return EVAL_LIMIT;
    if (s < -EVAL_LIMIT) return -EVAL_LIMIT;
    return s;
}

}  // namespace

int eval_draw_score = 0;
EvalCaches eval_caches = {};
uint32_t eval_weights_epoch = 0;

void eval_cache_clear() {
    for (uint32_t i = 0; i < TERMS_CACHE_SIZE; i++) eval_caches.terms[i] = {0, 0, 0};
    pawn_table_clear();
    eval_weights_epoch++;
    eval_caches.weights_epoch = eval_weights_epoch;
}

bool eval_caches_make(EvalCaches* caches) {
    caches->material.entries = static_cast<MaterialFacts*>(calloc(256, sizeof(MaterialFacts)));
    caches->pawns.entries = static_cast<PawnFacts*>(calloc(16384, sizeof(PawnFacts)));
    if (caches->material.entries == nullptr || caches->pawns.entries == nullptr) {
        eval_caches_free(caches);
        return false;
    }
    caches->material.count = 256;
    caches->material.mask = 255;
    caches->pawns.count = 16384;
    caches->pawns.mask = 16383;
    caches->weights_epoch = eval_weights_epoch;
    return true;
}

void eval_caches_free(EvalCaches* caches) {
    free(caches->material.entries);
    free(caches->pawns.entries);
    caches->material = MaterialTable{nullptr, 0, 0};
    caches->pawns = PawnTable{nullptr, 0, 0};
}

void eval_caches_refresh(EvalCaches* caches) {
    if (caches->weights_epoch == eval_weights_epoch) return;
    memset(caches->material.entries, 0, caches->material.count * sizeof(MaterialFacts));
    memset(caches->pawns.entries, 0, caches->pawns.count * sizeof(PawnFacts));
    memset(caches->terms, 0, sizeof caches->terms);
    caches->weights_epoch = eval_weights_epoch;
}

int evaluate(EvalCaches* caches, Board* board, int alpha, bool lazy_allowed, bool in_check) {
    const int draw_score = eval_draw_score;
    const int turn = board->turn;
    TermsEntry* const terms = caches->terms;
    // Start the cache loads that come later while the material facts are read.
    __builtin_prefetch(&terms[uint32_t(board->key) & (TERMS_CACHE_SIZE - 1)]);
    if (caches->pawns.entries != nullptr)
        __builtin_prefetch(&caches->pawns.entries[uint32_t(board->pawn_key) & caches->pawns.mask]);

    const MaterialFacts& m = *material_entry(caches, board);

    // Bitbase answer for small endings: returned as it stands.
    if (bitbase_loaded && (m.flags & FLAG_BITBASE)) {
        const int answer = bitbase_probe(board);
        if (answer == 0) return draw_score;
        if (answer != BITBASE_UNKNOWN) return answer;
    }

    int opening = m.opening + board->pst_opening;
    int endgame = m.endgame + board->pst_endgame;

    // The pawn facts are read only where needed: a lazy exit without draw rules skips them.
    PawnFacts* p = nullptr;

    int draw_factor[2] = {m.draw_factor[WHITE], m.draw_factor[BLACK]};
    if (draw_rules_apply(&m)) {
        p = pawn_entry(caches, board);
        // Draw recogniser: may only lower the factors.
        int recognised[2] = {draw_factor[WHITE], draw_factor[BLACK]};
        eval_draw_rules(board, &m, p, recognised);
        for (int c = 0; c < 2; c++)
            if (recognised[c] < draw_factor[c]) draw_factor[c] = recognised[c];
    }
    if (draw_factor[WHITE] == 0 && draw_factor[BLACK] == 0) return draw_score;

    const int phase = m.phase;
    int quick = blend(opening, endgame, phase);
    if (turn == BLACK) quick = -quick;

    // Far below alpha even with the margin the full terms have shown lately:
    // skip them, but only while both sides keep at least two pieces.
    const bool lazy = lazy_allowed && !in_check && board->piece_count[WHITE] > 2 &&
                      board->piece_count[BLACK] > 2 &&
                      quick + knowledge_weight + board->lazy_eval_margin <= alpha;
    if (!lazy) {
        if (p == nullptr) p = pawn_entry(caches, board);
        opening += p->opening;
        endgame += p->endgame;
        TermsEntry& cached = terms[uint32_t(board->key) & (TERMS_CACHE_SIZE - 1)];
        if (cached.key != board->key) {
            int terms_opening = 0;
            int terms_endgame = 0;
            // Pieces, then king safety, then passed pawns, then patterns.
            int attack_penalty[2];
            eval_pieces(board, &m, p, &terms_opening, &terms_endgame, attack_penalty);
            eval_king_safety(board, &m, p, attack_penalty, &terms_opening);
            eval_passers(board, p, &terms_opening, &terms_endgame);
            eval_patterns(board, &terms_opening, &terms_endgame);
            cached = {board->key, terms_opening, terms_endgame};
        }
        opening += cached.opening;
        endgame += cached.endgame;
    }

    int s = blend(opening, endgame, phase);

    if ((m.flags & FLAG_OPPOSITE_BISHOPS) &&
        square_colour(board->pieces[WHITE][1]) != square_colour(board->pieces[BLACK][1])) {
        for (int c = 0; c < 2; c++)
            if (draw_factor[c] == 16) draw_factor[c] = 8;
    }

    if (s > draw_score) s = s * draw_factor[WHITE] / 16;
    else if (s < draw_score) s = s * draw_factor[BLACK] / 16;

    s = clamp_score(s);
    if (turn == BLACK) s = -s;
    if (!lazy) board->lazy_eval_margin = std::abs(s - quick);

    if (s > draw_score) s += 10 * draw_factor[turn] / 16;
    else if (s < draw_score) s += 10 * draw_factor[turn ^ 1] / 16;
    else s += 10;
    // The bonus must not carry a score into the mate range.
    return clamp_score(s);
}
