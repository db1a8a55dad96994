// Playing levels: a node budget per move and a randomised choice among the best root
// lines, both set by "UCI_Elo" when "UCI_LimitStrength" is on. A small budget makes the
// engine miss what lies beyond a short horizon, the way a weaker player overlooks a
// deeper tactic; the choice lets it play a plausible second-best move now and then, and
// makes every game different. Neither ever picks a move the search saw losing by much.
#include <array>
#include <cmath>
#include <random>
#include <utility>

#include "base/base.h"
#include "platform/platform.h"
#include "search/search.h"

StrengthPlan strength_plan;

namespace {

struct LevelAnchor {
    int elo;
    int nodes;        // node budget per move at this rating
    int temperature;  // centipawns
    int margin;       // centipawns
    int lines;        // root lines searched for the choice
    int think;        // percent of the full-strength time target searched, at most
};

// Measured against a known scale (docs/MEASUREMENTS.md); ratings between two rows interpolate
// the budget geometrically and the choice linearly, and take the lines of the nearer row.
// The top row is a plain search on a generous budget that thinks up to half as long again
// as the full-strength engine: a player who has time to spare and takes it.
constexpr std::array<LevelAnchor, 6> level_anchors = {{
    {1350, 1600, 36, 180, 4, 100},
    {1400, 2400, 32, 170, 4, 100},
    {1600, 10000, 26, 140, 4, 100},
    {1800, 20000, 20, 100, 4, 100},
    {2000, 300000, 8, 45, 4, 100},
    {2200, 3000000, 0, 0, 1, 150},
}};

// The budget of each move varies by up to this share either way.
constexpr double BUDGET_SPREAD = 0.3;
// Share of the move's soft time target the engine thinks at least, as a player would.
constexpr double PACE_SHARE = 0.5;

uint64_t random_state = 0;
bool random_seeded = false;

uint64_t random_next() {
    if (!random_seeded) {
        // Two engines started in the same second must still play different games.
        uint64_t seed = uint64_t(platform_wall_ms()) * 0x9E3779B97F4A7C15ULL;
        seed ^= uint64_t(reinterpret_cast<uintptr_t>(&random_state));
        try {
            std::random_device device;
            seed ^= (uint64_t(device()) << 32) ^ device();
        } catch (...) {
            // The clock and the address alone still differ between runs.
        }
        random_state = seed;
        random_seeded = true;
    }
    // splitmix64
    uint64_t z = (random_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double random_unit() { return double(random_next() >> 11) * (1.0 / 9007199254740992.0); }

bool is_root_move(int move) {
    const MoveList& list = search_main.root_moves;
    for (int i = 0; i < list.count; i++)
        if (list.moves[i] == move) return true;
    return false;
}

}  // namespace

void strength_plan_fill(bool analysis) {
    StrengthPlan& plan = strength_plan;
    plan = StrengthPlan{};
    if (analysis || !option_bool("UCI_LimitStrength")) return;

    int elo = option_int("UCI_Elo");
    size_t k = 1;
    while (k + 1 < level_anchors.size() && elo > level_anchors[k].elo) k++;
    const LevelAnchor& lo = level_anchors[k - 1];
    const LevelAnchor& hi = level_anchors[k];
    double t = double(elo - lo.elo) / double(hi.elo - lo.elo);
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    double log_lo = std::log(double(lo.nodes)), log_hi = std::log(double(hi.nodes));
    double nodes = std::exp(log_lo + t * (log_hi - log_lo));
    nodes *= 1.0 - BUDGET_SPREAD + 2.0 * BUDGET_SPREAD * random_unit();

    plan.active = true;
    plan.elo = elo;
    plan.node_budget = int64_t(nodes) < 1 ? 1 : int64_t(nodes);
    plan.lines = t < 0.5 ? lo.lines : hi.lines;
    plan.temperature = int(std::lround(lo.temperature + t * (hi.temperature - lo.temperature)));
    plan.margin = int(std::lround(lo.margin + t * (hi.margin - lo.margin)));

    SearchLimits& limits = search_limits;
    if (limits.time_bounded) {
        double pace = PACE_SHARE * limits.time_target;
        plan.pace_time = pace < limits.time_maximum ? pace : limits.time_maximum;
        // The hard limit stays: a level never risks its clock.
        limits.time_target *= (lo.think + t * (hi.think - lo.think)) / 100.0;
    }

    // Poll often enough that the budget is kept to within an eighth.
    int64_t interval = plan.node_budget / 8;
    if (interval < 32) interval = 32;
    if (interval > search_main.poll_interval) interval = search_main.poll_interval;
    search_main.poll_interval = int(interval);
    search_main.poll_countdown = int(interval);
}

void strength_search_begin() {
    if (!strength_plan.active) return;
    for (MultiPvSlot& slot : search_main.pv_slots) {
        slot.best_move = 0;
        slot.depth = 0;
        slot.pv[0] = 0;
    }
}

int strength_pick(const int* values, int count, int temperature, int margin, double random) {
    if (count <= 1) return 0;
    int best = 0;
    for (int i = 1; i < count; i++)
        if (values[i] > values[best]) best = i;
    if (temperature < 1) return best;
    std::array<double, MULTIPV_MAX> weight{};
    double total = 0.0;
    for (int i = 0; i < count && i < MULTIPV_MAX; i++) {
        int loss = values[best] - values[i];
        weight[i] = loss <= margin ? std::exp(-double(loss) / temperature) : 0.0;
        total += weight[i];
    }
    double r = random * total;
    for (int i = 0; i < count && i < MULTIPV_MAX; i++) {
        if (r < weight[i]) return i;
        r -= weight[i];
    }
    return best;
}

void strength_choose() {
    if (!strength_plan.active) return;
    SearchWorker& st = search_main;
    int last = search_limits.multipv_last;

    // Lines that this search completed or started, each move once (a line cut short
    // may have found the move of a later line of the previous depth).
    std::array<int, MULTIPV_MAX> slot_of{};
    std::array<int, MULTIPV_MAX> values{};
    int count = 0;
    for (int k = 0; k <= last && k < MULTIPV_MAX; k++) {
        const MultiPvSlot& slot = st.pv_slots[k];
        if (slot.depth < 1 || slot.best_move == 0 || !is_root_move(slot.best_move)) continue;
        bool seen = false;
        for (int j = 0; j < count; j++)
            if (st.pv_slots[slot_of[j]].best_move == slot.best_move) seen = true;
        if (seen) continue;
        slot_of[count] = k;
        values[count] = slot.score;
        count++;
    }
    if (count == 0) return;  // the stand-in move of slot 0 stays
    int chosen = slot_of[strength_pick(values.data(), count, strength_plan.temperature,
                                       strength_plan.margin, random_unit())];
    if (chosen != 0) std::swap(st.pv_slots[0], st.pv_slots[chosen]);
}

void strength_pace() {
    // Without a command reader nothing could end the wait (tools, fuzzing harnesses).
    if (!strength_plan.active || search_input_handler == nullptr) return;
    const SearchProgress& p = search_progress;
    for (;;) {
        progress_update();
        if (p.stop_requested) return;
        if (!search_limits.infinite && (p.elapsed >= strength_plan.pace_time || search_main.root_moves.count <= 1))
            return;
        if (input_pending())
            search_input_handler();
        else
            platform_sleep_ms(2);
    }
}
