// corvane_tool tb census: every legal position of every 3- and 4-men table, both sides to
// move and every en-passant case, probed through the engine's own interface and checked for
// retrograde consistency: the WDL table's value and the position's DTZ must follow from the
// values of its successors (mates and zeroing moves as anchors, the WDL table after a capture
// or pawn move, the position's DTZ otherwise), with the fifty-move edge at 100 plies. This
// needs no other prober. The tables' DTZ may be one ply short away from the fifty-move edge
// (the generator stores some distances in moves); that tolerance is counted apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/syzygy.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "tb.h"
#include "tool.h"

namespace {

namespace fs = std::filesystem;

// One man of a table: colour and FEN letter (upper case white).
struct Man {
    int colour;
    char letter;
};

struct Table {
    std::string name;
    Man men[4];
    int count;
};

constexpr uint8_t ENTRY_ABSENT = 0, ENTRY_PROBED = 1, ENTRY_MATED = 2, ENTRY_STALEMATE = 3, ENTRY_FAILED = 4;

struct Entry {
    int16_t dtz;
    int8_t wdl;
    uint8_t kind;
};

struct Counts {
    long long positions = 0, ep_positions = 0, terminal = 0;
    long long by_wdl[5] = {0, 0, 0, 0, 0};  // loss .. win
    long long failed = 0, wdl_wrong = 0, dtz_wrong = 0, dtz_short = 0, mirror_wrong = 0, canonical = 0;
    long long inconsistent() const { return failed + wdl_wrong + dtz_wrong + mirror_wrong; }
};

bool parse_table(const std::string& name, Table* table) {
    table->name = name;
    table->count = 0;
    const size_t v = name.find('v');
    if (v == std::string::npos || name[0] != 'K' || v + 1 >= name.size() || name[v + 1] != 'K') return false;
    // Kings first, then the other men; identical men stand next to each other.
    table->men[table->count++] = {WHITE, 'K'};
    table->men[table->count++] = {BLACK, 'k'};
    for (size_t i = 1; i < name.size(); i++) {
        if (i == v || i == v + 1) continue;
        const char c = name[i];
        if (!std::strchr("QRBNP", c) || table->count >= 4) return false;
        const int colour = i < v ? WHITE : BLACK;
        table->men[table->count++] = {colour, colour == WHITE ? c : char(c - 'A' + 'a')};
    }
    return table->count >= 3;
}

// The array index of a position of the table: side to move, then one square per man, the
// squares of identical men in rising order.
uint64_t position_index(const Table& table, int turn, const int* squares) {
    uint64_t index = uint64_t(turn);
    for (int m = 0; m < table.count; m++) index = index * 64 + uint64_t(squares[m]);
    return index;
}

// The board symmetries a table keeps: all eight without pawns, the mirror a-h with them.
int symmetry_count(const Table& table) {
    for (int m = 0; m < table.count; m++)
        if (table.men[m].letter == 'P' || table.men[m].letter == 'p') return 2;
    return 8;
}

int transform_square(int square, int t) {
    int f = square % 8, r = square / 8;
    if (t & 1) f = 7 - f;
    if (t & 2) r = 7 - r;
    if (t & 4) std::swap(f, r);
    return 8 * r + f;
}

// The smallest index among a position's symmetric images: the one position of its class the
// census probes in full.
uint64_t canonical_index(const Table& table, int turn, const int* squares) {
    uint64_t best = ~uint64_t(0);
    for (int t = 0; t < symmetry_count(table); t++) {
        int image[4];
        for (int m = 0; m < table.count; m++) image[m] = transform_square(squares[m], t);
        for (int m = 1; m < table.count; m++)
            if (table.men[m].letter == table.men[m - 1].letter && image[m] < image[m - 1]) std::swap(image[m], image[m - 1]);
        best = std::min(best, position_index(table, turn, image));
    }
    return best;
}

// The squares of a board's men in the table's order (rising within identical men).
bool board_squares(const Table& table, const Board* board, int* squares) {
    uint64_t taken = 0;
    for (int m = 0; m < table.count; m++) {
        int found = -1;
        for (uint64_t rest = board->occupied & ~taken; rest; rest &= rest - 1) {
            const int index = bit_first(rest);
            const int kind = piece_kind12[board->squares[index_to_square(index)]];
            const char letter = kind >= 0 ? piece_letters[kind] : '?';
            if (letter == table.men[m].letter) {
                found = index;
                break;
            }
        }
        if (found < 0) return false;
        squares[m] = found;
        taken |= uint64_t(1) << found;
    }
    return bit_count(board->occupied) == table.count;
}

std::string position_fen(const Table& table, const int* squares, int turn, int ep_index) {
    char cells[64];
    std::memset(cells, 0, sizeof cells);
    for (int m = 0; m < table.count; m++) cells[squares[m]] = table.men[m].letter;
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const char c = cells[8 * rank + file];
            if (c == 0) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += turn == WHITE ? " w - " : " b - ";
    if (ep_index >= 0) {
        fen += char('a' + ep_index % 8);
        fen += char('1' + ep_index / 8);
    } else {
        fen += '-';
    }
    fen += " 0 1";
    return fen;
}

// Whether a man of the table on from attacks target, on a board of the given occupancy.
bool man_attacks(char letter, int from, int target, uint64_t occupied) {
    const int df = target % 8 - from % 8, dr = target / 8 - from / 8;
    const int adf = std::abs(df), adr = std::abs(dr);
    switch (letter) {
        case 'K': case 'k': return std::max(adf, adr) == 1;
        case 'N': case 'n': return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
        case 'P': return dr == 1 && adf == 1;
        case 'p': return dr == -1 && adf == 1;
        default: break;
    }
    const bool straight = df == 0 || dr == 0, diagonal = adf == adr;
    const bool queen = letter == 'Q' || letter == 'q';
    if (!((straight && (queen || letter == 'R' || letter == 'r')) || (diagonal && (queen || letter == 'B' || letter == 'b'))))
        return false;
    const int step = (dr > 0) - (dr < 0), file_step = (df > 0) - (df < 0);
    for (int sq = from + 8 * step + file_step; sq != target; sq += 8 * step + file_step)
        if ((occupied >> sq) & 1) return false;
    return from != target;
}

// Before the board is set up (it refuses such positions): the side not to move is not in check.
bool placement_legal(const Table& table, const int* squares, int turn) {
    uint64_t occupied = 0;
    for (int m = 0; m < table.count; m++) occupied |= uint64_t(1) << squares[m];
    const int king = squares[turn == WHITE ? 1 : 0];
    for (int m = 0; m < table.count; m++)
        if (table.men[m].colour == turn && man_attacks(table.men[m].letter, squares[m], king, occupied)) return false;
    return true;
}

// The side that just moved may not be in check.
bool position_legal(const Board* board) {
    const int mover = board->turn ^ 1;
    const int king_piece = mover == WHITE ? WHITE_KING : BLACK_KING;
    for (uint64_t rest = board->men[mover]; rest; rest &= rest - 1) {
        const Square sq = index_to_square(bit_first(rest));
        if (board->squares[sq] == king_piece) return !square_attacked(board, sq, board->turn);
    }
    return false;
}

int wdl_slot(int wdl) { return wdl + 2; }

// The outcome of a move for its mover, as a signed distance to zero: 1..100 a win, above 100
// a win the fifty-move rule spoils, 0 a draw, -1..-100 a loss, below -100 a spoilt loss.
// Ordered by key: shorter wins first, longer losses before shorter ones.
int outcome_key(int distance) {
    if (distance > 0) return 1000 - distance;
    if (distance < 0) return -1000 - distance;
    return 0;
}

int wdl_of_distance(int distance) {
    if (distance == 0) return SYZYGY_DRAW;
    if (distance > 0) return distance <= 100 ? SYZYGY_WIN : SYZYGY_CURSED_WIN;
    return distance >= -100 ? SYZYGY_LOSS : SYZYGY_BLESSED_LOSS;
}

// Distance to zero through a zeroing move (or mate) into a child of the given WDL.
int zeroing_distance(int child_wdl) {
    switch (child_wdl) {
        case SYZYGY_LOSS: return 1;
        case SYZYGY_BLESSED_LOSS: return 101;
        case SYZYGY_CURSED_WIN: return -101;
        case SYZYGY_WIN: return -1;
        default: return 0;
    }
}

// Distance through a quiet move into a child whose own distance is child_dtz.
int quiet_distance(int child_dtz) {
    if (child_dtz < 0) return -child_dtz + 1;
    if (child_dtz > 0) return -(child_dtz + 1);
    return 0;
}

struct Census {
    const Table* table;
    std::vector<Entry> entries;
    Counts counts;
    Board board;
    SyzygyRoot root;
    int shown = 0;
};

// The first inconsistencies of a table, with the position.
void report(Census& c, const char* what, const std::string& fen, int got, const char* basis, int expected) {
    if (c.shown++ < 20)
        std::printf("  %s: %s: %s: engine %d, %s %d\n", c.table->name.c_str(), fen.c_str(), what, got, basis, expected);
}

// Probes the position on c.board (set from fen) and records it; false if it is not legal.
bool probe_position(Census& c, Entry* entry) {
    if (!position_legal(&c.board)) return false;
    MoveList legal;
    generate_legal(&legal, &c.board);
    const int wdl = syzygy_probe_wdl(&c.board);
    if (legal.count == 0) {
        const bool mated = board_is_mated(&c.board);
        *entry = {0, int8_t(mated ? SYZYGY_LOSS : SYZYGY_DRAW), mated ? ENTRY_MATED : ENTRY_STALEMATE};
        c.counts.terminal++;
        if (wdl != (mated ? SYZYGY_LOSS : SYZYGY_DRAW)) c.counts.wdl_wrong++;
        return true;
    }
    if (wdl == SYZYGY_FAILED || !syzygy_probe_root(&c.board, &c.root)) {
        c.counts.failed++;
        *entry = {0, int8_t(SYZYGY_FAILED), ENTRY_FAILED};
        return true;
    }
    *entry = {int16_t(c.root.dtz), int8_t(wdl), ENTRY_PROBED};
    return true;
}

// Checks a probed position against its successors.
void check_position(Census& c, const Entry& entry, const std::string& fen) {
    if (entry.kind != ENTRY_PROBED) return;
    Board* board = &c.board;
    MoveList legal;
    generate_legal(&legal, board);
    int best_key = -100000, best = 0;
    for (int i = 0; i < legal.count; i++) {
        MoveUndo undo;
        make_move(board, legal.moves[i], &undo);
        int distance = 0;
        bool known = true;
        if (board->fifty == 0) {
            // A capture or pawn move: the child's WDL table answers; a mate is an anchor too.
            if (count_legal_moves(board) == 0) {
                distance = board_is_mated(board) ? 1 : 0;
            } else {
                const int child = syzygy_probe_wdl(board);
                if (child == SYZYGY_FAILED) known = false;
                else distance = zeroing_distance(child);
            }
        } else {
            int squares[4];
            if (!board_squares(*c.table, board, squares)) {
                known = false;
            } else {
                const Entry& child = c.entries[canonical_index(*c.table, board->turn, squares)];
                if (child.kind == ENTRY_MATED) distance = 1;
                else if (child.kind == ENTRY_STALEMATE) distance = 0;
                else if (child.kind == ENTRY_PROBED) distance = quiet_distance(child.dtz);
                else known = false;
            }
        }
        unmake_move(board, legal.moves[i], &undo);
        if (!known) {
            c.counts.failed++;
            return;
        }
        if (outcome_key(distance) > best_key) {
            best_key = outcome_key(distance);
            best = distance;
        }
    }
    const int expected_wdl = wdl_of_distance(best);
    if (entry.wdl != expected_wdl) {
        c.counts.wdl_wrong++;
        report(c, "WDL", fen, entry.wdl, "successors give", expected_wdl);
        return;
    }
    const int gap = std::abs(entry.dtz) - std::abs(best);
    const bool same_sign = (entry.dtz > 0) == (best > 0) && (entry.dtz < 0) == (best < 0);
    if (!same_sign || gap > 1 || gap < -1 || wdl_of_distance(entry.dtz) != expected_wdl) {
        c.counts.dtz_wrong++;
        report(c, "DTZ", fen, entry.dtz, "successors give", best);
    } else if (gap != 0) {
        c.counts.dtz_short++;
    }
}

bool pawn_rank_ok(const Man& man, int square) {
    const bool pawn = man.letter == 'P' || man.letter == 'p';
    return !pawn || (square >= 8 && square < 56);
}

// Calls fn(squares) for every placement: distinct squares, pawns off the back ranks, identical
// men in rising order.
template <typename Fn>
void each_placement(const Table& table, Fn fn) {
    int squares[4];
    auto place = [&](auto&& self, int m) -> void {
        if (m >= table.count || m >= 4) {
            fn(squares);
            return;
        }
        const bool same_as_previous = m > 0 && table.men[m].letter == table.men[m - 1].letter;
        for (int sq = same_as_previous ? squares[m - 1] + 1 : 0; sq < 64; sq++) {
            bool used = false;
            for (int k = 0; k < m; k++) used |= squares[k] == sq;
            if (used || !pawn_rank_ok(table.men[m], sq)) continue;
            squares[m] = sq;
            self(self, m + 1);
        }
    };
    place(place, 0);
}

// En-passant squares of a placement with turn to move: behind an enemy pawn on its
// double-step rank, with both squares it crossed empty and a pawn of the mover beside it.
int ep_squares(const Table& table, const int* squares, int turn, int* out) {
    const char own = turn == WHITE ? 'P' : 'p', enemy = turn == WHITE ? 'p' : 'P';
    const int rank = turn == WHITE ? 4 : 3, step = turn == WHITE ? 8 : -8;
    uint64_t occupied = 0;
    for (int m = 0; m < table.count; m++) occupied |= uint64_t(1) << squares[m];
    int n = 0;
    for (int m = 0; m < table.count; m++) {
        if (table.men[m].letter != enemy || squares[m] / 8 != rank) continue;
        const int behind = squares[m] + step, origin = behind + step;
        if ((occupied >> behind) & 1 || (occupied >> origin) & 1) continue;
        bool beside = false;
        for (int k = 0; k < table.count; k++)
            if (table.men[k].letter == own && squares[k] / 8 == rank &&
                std::abs(squares[k] % 8 - squares[m] % 8) == 1)
                beside = true;
        if (beside) out[n++] = behind;
    }
    return n;
}

Counts census_table(const Table& table) {
    auto c = std::make_unique<Census>();
    c->table = &table;
    uint64_t size = 2;
    for (int m = 0; m < table.count; m++) size *= 64;
    c->entries.assign(size, Entry{0, 0, ENTRY_ABSENT});
    // First every position without en passant, so that each one's successors are known: one
    // of each symmetry class in full, the others by their WDL, which must equal its own.
    for (int turn = WHITE; turn <= BLACK; turn++) {
        each_placement(table, [&](const int* squares) {
            if (!placement_legal(table, squares, turn)) return;
            const std::string fen = position_fen(table, squares, turn, -1);
            board_from_fen(&c->board, fen.c_str());
            const uint64_t index = position_index(table, turn, squares);
            const uint64_t canonical = canonical_index(table, turn, squares);
            Entry entry{};
            if (index == canonical) {
                if (!probe_position(*c, &entry)) return;
                c->entries[index] = entry;
                c->counts.canonical++;
            } else {
                if (!position_legal(&c->board)) return;
                entry.wdl = int8_t(syzygy_probe_wdl(&c->board));
                entry.kind = ENTRY_PROBED;
                const Entry& image = c->entries[canonical];
                if (image.kind == ENTRY_ABSENT || image.kind == ENTRY_FAILED || entry.wdl != image.wdl) {
                    c->counts.mirror_wrong++;
                    report(*c, "WDL", fen, entry.wdl, "its symmetric image", image.wdl);
                }
                if (entry.wdl == SYZYGY_FAILED) entry.kind = ENTRY_FAILED;
            }
            c->counts.positions++;
            if (entry.kind != ENTRY_FAILED) c->counts.by_wdl[wdl_slot(entry.wdl)]++;
        });
    }
    for (uint64_t index = 0; index < size; index++) {
        if (c->entries[index].kind == ENTRY_ABSENT) continue;  // illegal, or not its class's own
        int squares[4];
        uint64_t rest = index;
        for (int m = table.count - 1; m >= 0; m--, rest /= 64) squares[m] = int(rest % 64);
        const int turn = int(rest);
        const std::string fen = position_fen(table, squares, turn, -1);
        board_from_fen(&c->board, fen.c_str());
        check_position(*c, c->entries[index], fen);
        int eps[2];
        const int n = ep_squares(table, squares, turn, eps);
        for (int e = 0; e < n; e++) {
            const std::string ep_fen = position_fen(table, squares, turn, eps[e]);
            board_from_fen(&c->board, ep_fen.c_str());
            if (c->board.ep_square == 0) continue;  // no capture is legal: not an ep position
            Entry entry;
            if (!probe_position(*c, &entry)) continue;
            c->counts.ep_positions++;
            if (entry.kind != ENTRY_FAILED) c->counts.by_wdl[wdl_slot(entry.wdl)]++;
            check_position(*c, entry, ep_fen);
        }
    }
    return c->counts;
}

std::vector<std::string> tables_in(const std::string& list) {
    std::vector<std::string> out;
    for (const std::string& folder : tb_folder_list(list)) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".rtbw") continue;
            const std::string stem = entry.path().stem().string();
            Table t;
            if (parse_table(stem, &t) && fs::exists(fs::path(folder) / (stem + ".rtbz"))) out.push_back(stem);
        }
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int run_census(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane_tool %s\n", TB_CENSUS_USAGE);
        return 2;
    }
    std::vector<std::string> wanted;
    bool header = true;
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc) {
            wanted.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--no-header") == 0) {
            header = false;
        } else {
            std::fprintf(stderr, "usage: corvane_tool %s\n", TB_CENSUS_USAGE);
            return 2;
        }
    }
    tool_engine_startup();
    syzygy_set_path(argv[1]);
    std::vector<std::string> names = wanted.empty() ? tables_in(argv[1]) : wanted;
    if (header)
        std::printf("%-8s %10s %9s %8s %10s %9s %10s %9s %10s %8s %6s %6s %6s %9s %6s\n", "table", "positions", "full", "ep",
                    "win", "cursed", "draw", "blessed", "loss", "mates", "failed", "wdl", "dtz", "dtz-1ply", "mirror");
    Counts total;
    int bad = 0;
    for (const std::string& name : names) {
        Table table;
        if (!parse_table(name, &table)) {
            std::printf("%s: not a 3- or 4-men table name\n", name.c_str());
            bad++;
            continue;
        }
        const Counts k = census_table(table);
        std::printf("%-8s %10lld %9lld %8lld %10lld %9lld %10lld %9lld %10lld %8lld %6lld %6lld %6lld %9lld %6lld\n",
                    name.c_str(), k.positions, k.canonical, k.ep_positions, k.by_wdl[4], k.by_wdl[3], k.by_wdl[2],
                    k.by_wdl[1], k.by_wdl[0], k.terminal, k.failed, k.wdl_wrong, k.dtz_wrong, k.dtz_short, k.mirror_wrong);
        std::fflush(stdout);
        total.positions += k.positions;
        total.ep_positions += k.ep_positions;
        for (int w = 0; w < 5; w++) total.by_wdl[w] += k.by_wdl[w];
        total.terminal += k.terminal;
        total.failed += k.failed;
        total.wdl_wrong += k.wdl_wrong;
        total.dtz_wrong += k.dtz_wrong;
        total.dtz_short += k.dtz_short;
        total.mirror_wrong += k.mirror_wrong;
        total.canonical += k.canonical;
        bad += k.inconsistent() > 0;
    }
    if (names.size() > 1)
        std::printf("%-8s %10lld %9lld %8lld %10lld %9lld %10lld %9lld %10lld %8lld %6lld %6lld %6lld %9lld %6lld\n", "all",
                    total.positions, total.canonical, total.ep_positions, total.by_wdl[4], total.by_wdl[3], total.by_wdl[2],
                    total.by_wdl[1], total.by_wdl[0], total.terminal, total.failed, total.wdl_wrong,
                    total.dtz_wrong, total.dtz_short, total.mirror_wrong);
    return bad > 0 || names.empty() ? 1 : 0;
}

}  // namespace

int tb_census(int argc, char** argv) { return run_census(argc, argv); }
