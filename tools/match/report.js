// PGN output and the match statistics.

function wrap(tokens, width = 79) {
  const lines = [];
  let line = '';
  for (const t of tokens) {
    if (line && line.length + 1 + t.length > width) {
      lines.push(line);
      line = t;
    } else {
      line = line ? `${line} ${t}` : t;
    }
  }
  if (line) lines.push(line);
  return lines.join('\n');
}

function pgn_escape(s) {
  return String(s).replace(/\\/g, '\\\\').replace(/"/g, '\\"');
}

// Comments may not hold braces.
function comment(s) {
  return `{${String(s).replace(/[{}]/g, '')}}`;
}

// tags: ordered [name, value] pairs; game: the record play_game returned, with
// opening_san holding the opening's SAN moves and first_turn/first_number its start.
export function format_pgn(tags, game) {
  const head = tags.map(([k, v]) => `[${k} "${pgn_escape(v)}"]`).join('\n');
  const tokens = [];
  let number = game.first_number;
  let turn = game.first_turn;
  let first = true;
  // Notes that would follow one another are joined into one comment, as some
  // PGN readers take only one comment in a place.
  const notes = [];
  const flush = () => {
    if (notes.length) tokens.push(comment(notes.join(', ')));
    notes.length = 0;
  };
  const push_move = (san, note) => {
    flush();
    if (turn === 'w') tokens.push(`${number}.`);
    else if (first) tokens.push(`${number}...`);
    tokens.push(san);
    if (note) notes.push(note);
    first = false;
    if (turn === 'b') number++;
    turn = turn === 'w' ? 'b' : 'w';
  };
  for (const san of game.opening_san) push_move(san, null);
  if (game.opening_san.length) notes.push('end of opening');
  first = true;
  for (const p of game.played) push_move(p.san, p.comment);
  notes.push(game.reason);
  flush();
  tokens.push(game.result);
  return `${head}\n\n${wrap(tokens)}\n\n`;
}

// Elo difference from a score fraction.
function elo(p) {
  return -400 * Math.log10(1 / p - 1);
}

// Elo difference and its 95% interval from wins, losses and draws, using the
// spread of the per-game scores. A bound past a score of 0 or 1 is infinite,
// and so is the margin then.
export function elo_estimate(wins, losses, draws) {
  const n = wins + losses + draws;
  if (n === 0) return { elo: NaN, margin: NaN, lo: NaN, hi: NaN, score: NaN };
  const p = (wins + draws / 2) / n;
  const variance = (wins * (1 - p) ** 2 + losses * (0 - p) ** 2 + draws * (0.5 - p) ** 2) / n;
  const se = Math.sqrt(variance / n);
  const to_elo = (q) => (q <= 0 ? -Infinity : q >= 1 ? Infinity : elo(q));
  const lo = to_elo(p - 1.959964 * se);
  const hi = to_elo(p + 1.959964 * se);
  const diff = to_elo(p);
  const margin = Number.isFinite(lo) && Number.isFinite(hi) ? (hi - lo) / 2 : Infinity;
  return { elo: diff, margin, lo, hi, score: p };
}

function signed(x) {
  if (!Number.isFinite(x)) return x > 0 ? '+inf' : '-inf';
  return `${x >= 0 ? '+' : ''}${x.toFixed(1)}`;
}

export function format_elo({ elo: diff, margin, lo, hi }) {
  if (Number.isNaN(diff)) return 'n/a';
  if (!Number.isFinite(diff)) return signed(diff); // a clean sweep bounds nothing
  if (Number.isFinite(margin)) return `${signed(diff)} +/- ${margin.toFixed(1)}`;
  return `${signed(diff)} (95% interval ${signed(lo)} to ${signed(hi)})`;
}
