// Game-pair statistics: the pentanomial model (a pair is one opening played with both
// colours; its score for the first engine is 0, 0.5, 1, 1.5 or 2), its Elo estimate, and
// the sequential probability ratio test on normalised Elo.
//
// Normalised Elo (nElo) measures a difference in units of the score's own spread:
// nElo = C * (mu - 1/2) / (sqrt(2) * sigma_pair), with C = 800 / ln 10, mu the mean pair
// score scaled to 0..1 and sigma_pair the standard deviation of that scaled pair score.
// Bounds in nElo make a test's length depend on the bounds alone, not on the draw rate or
// the openings, which is why the distributed frameworks state their bounds that way.
// The log-likelihood ratio is the generalised one: under each hypothesis the pentanomial
// distribution closest to the observed one (maximum likelihood) whose normalised Elo is
// the hypothesis's, then N times the mean log ratio of the two.

export const NELO_PER_T = 800 / Math.LN10;  // nElo per unit of the t-value (mu - 1/2) / sigma

// The outcomes of a pair for the first engine, scaled to 0..1: index k holds score k/4.
const PAIR_VALUES = [0, 0.25, 0.5, 0.75, 1];

// Empty bins would make the likelihood degenerate (a distribution with no spread); each
// count below this weight is raised to it, as the frameworks do.
const EMPTY_BIN_WEIGHT = 1e-3;

function mean_and_variance(probabilities) {
  let mean = 0;
  probabilities.forEach((p, k) => { mean += p * PAIR_VALUES[k]; });
  let variance = 0;
  probabilities.forEach((p, k) => { variance += p * (PAIR_VALUES[k] - mean) ** 2; });
  return { mean, variance };
}

// The root of f on (lo, hi), where f runs from below zero to above zero (or the reverse).
function bisect(f, lo, hi) {
  let f_lo = f(lo);
  for (let i = 0; i < 200; i++) {
    const mid = (lo + hi) / 2;
    const f_mid = f(mid);
    if (f_mid === 0 || hi - lo < 1e-15 * Math.max(1, Math.abs(mid))) return mid;
    if ((f_mid < 0) === (f_lo < 0)) {
      lo = mid;
      f_lo = f_mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2;
}

// The distribution over the five pair values nearest (in likelihood) to the observed one,
// observed[k] the observed share of value k, under the constraint (mu - 1/2) / sigma = t.
// A fixed-point iteration on the Lagrange condition: each step takes the constraint's
// gradient at the current estimate and solves for its multiplier.
function nearest_with_t(observed, t) {
  let estimate = observed.map(() => 1 / observed.length);
  for (let step = 0; step < 50; step++) {
    const { mean, variance } = mean_and_variance(estimate);
    const sigma = Math.sqrt(variance);
    const gradient = PAIR_VALUES.map((a) => a - 0.5 - (t * sigma * (1 + ((a - mean) / sigma) ** 2)) / 2);
    const low = Math.min(...gradient);
    const high = Math.max(...gradient);
    if (!(low < 0 && high > 0)) break;  // no distribution on these values meets t
    // The multiplier x keeps every 1 + x * gradient[k] positive.
    const margin = 1e-12;
    const x = bisect((m) => observed.reduce((s, p, k) => s + (p * gradient[k]) / (1 + m * gradient[k]), 0),
      -1 / high + margin, -1 / low - margin);
    const next = observed.map((p, k) => p / (1 + x * gradient[k]));
    const change = Math.max(...next.map((p, k) => Math.abs(p - estimate[k])));
    estimate = next;
    if (change < 1e-12) break;
  }
  return estimate;
}

// The log-likelihood ratio of H1 (nElo = nelo1) against H0 (nElo = nelo0) for the pair
// counts [p0, p0.5, p1, p1.5, p2].
export function penta_llr(counts, nelo0, nelo1) {
  const weights = counts.map((n) => Math.max(n, EMPTY_BIN_WEIGHT));
  const total = weights.reduce((s, n) => s + n, 0);
  const observed = weights.map((n) => n / total);
  // The t-value of a pair score is sqrt(2) times that of a game's for the same nElo.
  const p0 = nearest_with_t(observed, (nelo0 / NELO_PER_T) * Math.SQRT2);
  const p1 = nearest_with_t(observed, (nelo1 / NELO_PER_T) * Math.SQRT2);
  return total * observed.reduce((s, p, k) => s + p * (Math.log(p1[k]) - Math.log(p0[k])), 0);
}

// Wald's stopping bounds: H0 is accepted at or below lower, H1 at or above upper.
export function sprt_bounds(alpha, beta) {
  return { lower: Math.log(beta / (1 - alpha)), upper: Math.log((1 - beta) / alpha) };
}

// 'H1', 'H0' or null (go on) for an LLR.
export function sprt_decision(llr, bounds) {
  if (llr >= bounds.upper) return 'H1';
  if (llr <= bounds.lower) return 'H0';
  return null;
}

// Reads "elo0=E0 elo1=E1 alpha=A beta=B" (words in any order; alpha and beta default to
// 0.05). Returns the settings, or throws an Error whose message says what is wrong.
export function parse_sprt(words) {
  const settings = { elo0: null, elo1: null, alpha: 0.05, beta: 0.05 };
  for (const word of words) {
    const m = /^(elo0|elo1|alpha|beta)=(.*)$/.exec(word);
    if (!m) throw new Error(`-sprt: unknown setting "${word}" (want elo0=, elo1=, alpha=, beta=)`);
    const value = Number(m[2]);
    if (m[2].trim() === '' || !Number.isFinite(value)) throw new Error(`-sprt: ${m[1]} must be a number, not "${m[2]}"`);
    settings[m[1]] = value;
  }
  if (settings.elo0 === null || settings.elo1 === null) throw new Error('-sprt needs elo0= and elo1=');
  if (!(settings.elo0 < settings.elo1)) {
    throw new Error(`-sprt: elo0 (${settings.elo0}) must be below elo1 (${settings.elo1})`);
  }
  for (const k of ['alpha', 'beta']) {
    if (!(settings[k] > 0 && settings[k] < 0.5)) throw new Error(`-sprt: ${k} must lie strictly between 0 and 0.5, not ${settings[k]}`);
  }
  return settings;
}

function logistic_elo(score) {
  if (score <= 0) return -Infinity;
  if (score >= 1) return Infinity;
  return -400 * Math.log10(1 / score - 1);
}

// Elo estimates from the pair counts: the logistic Elo of the mean score with its 95%
// interval (from the spread of the pair scores, so that the opening's share of the
// variance is not counted twice), and the normalised Elo with its 95% margin.
export function penta_estimate(counts) {
  const pairs = counts.reduce((s, n) => s + n, 0);
  if (pairs === 0) return { pairs, score: NaN, elo: NaN, lo: NaN, hi: NaN, margin: NaN, nelo: NaN, nelo_margin: NaN };
  const { mean, variance } = mean_and_variance(counts.map((n) => n / pairs));
  const z = 1.959963984540054;
  const se = Math.sqrt(variance / pairs);
  const lo = logistic_elo(mean - z * se);
  const hi = logistic_elo(mean + z * se);
  const sigma_game = Math.sqrt(2 * variance);  // a pair's spread as that of one game
  const nelo = sigma_game > 0 ? (NELO_PER_T * (mean - 0.5)) / sigma_game : NaN;
  const nelo_margin = sigma_game > 0 ? (NELO_PER_T * z * se) / sigma_game : NaN;
  return {
    pairs, score: mean, elo: logistic_elo(mean), lo, hi,
    margin: Number.isFinite(lo) && Number.isFinite(hi) ? (hi - lo) / 2 : Infinity,
    nelo, nelo_margin,
  };
}

// The pentanomial bin of a pair from the first engine's score in each of its two games.
export function pair_bin(first_game_score, second_game_score) {
  return Math.round(2 * (first_game_score + second_game_score));
}
