#!/usr/bin/env node
// Plays a match between two UCI engines. Run with -help for the options.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chess960_fen } from './chess960.js';
import { UciEngine, EngineGone, split_command } from './engine.js';
import { play_game, parse_opening_line, replay_opening } from './game.js';
import { format_pgn, elo_estimate, format_elo } from './report.js';
import { parse_sprt, penta_llr, penta_estimate, sprt_bounds, sprt_decision, pair_bin } from './sprt.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));

const USAGE = `usage: node match.js -engine cmd=PROGRAM [arg=ARG]... [name=NAME] [dir=DIR] [option.NAME=VALUE]...
                     -engine ... [settings]
  cmd=...              the engine's command line (split on blanks; arg= adds one word as it is)
  ponder=true          let it ponder: "go ponder" on its expected reply, then "ponderhit" or "stop"
                       (also sends "setoption name Ponder value true" when it has that option)
  option.NAME=VALUE    sent as "setoption name NAME value VALUE" after uciok
settings:
  -games N             games to play (default 2; with -sprt the cap, default 20000); each
                       opening is played with both colours, the two games forming a pair
  -sprt elo0=E0 elo1=E1 [alpha=A] [beta=B]
                       sequential test of H0 (the first engine is E0 normalised Elo better than
                       the second) against H1 (E1 better), alpha and beta default 0.05: the
                       pentanomial LLR and its bounds after every pair, stop once decided
  -one-colour          each opening once instead, the first engine white (no pairs: not with -sprt)
  -tc BASE[+INC]       time control in seconds (default 10+0.1)
  -tc nodes=N          fixed work instead: every move is "go nodes N", no clock; an engine
                       that sends no bestmove within -stallmargin is stalled
  -openings FILE       FENs or SAN move lines (default openings.txt beside this program)
  -variant chess960    Fischer Random: both engines get UCI_Chess960, chessops referees, and
                       without -openings each pair of games starts from a Chess960 start
                       position drawn by -seed N (default 1); an openings file then holds FENs
  -pgnout FILE         write the games there
  -concurrency N       games played at once (default 1)
  -timemargin MS       time an engine may overstep its clock before it loses (default 0)
  -stallmargin MS      wait this long past the clock for a bestmove before calling the engine stalled (default 5000)
  -readytimeout MS     wait this long for uciok and readyok (default 10000)
  -log FILE            write all UCI traffic there
  -json FILE           write the summary there as JSON
  -require-clean NAME  exit with status 1 if that engine (name, or 1/2) made an illegal move,
                       crashed, stalled, lost on time or did not exit cleanly on quit;
                       may be given twice
  -event TEXT          the PGN Event tag
  -ponder              both engines ponder`;

function die(msg) {
  console.error(`match: ${msg}`);
  process.exit(2);
}

function parse_args(argv) {
  const cfg = {
    engines: [],
    games: 2,
    base_ms: 10000,
    inc_ms: 100,
    tc_text: '10+0.1',
    nodes: null,
    openings: path.join(HERE, 'openings.txt'),
    pgnout: null,
    concurrency: 1,
    time_margin_ms: 0,
    stall_margin_ms: 5000,
    ready_timeout_ms: 10000,
    log: null,
    json: null,
    require_clean: [],
    event: 'Corvane match',
    ponder: false,
    chess960: false,
    openings_given: false,
    seed: 1,
    games_given: false,
    sprt: null,
  };
  const num = (v, what, min = 0) => {
    const n = Number(v);
    if (v === undefined || !Number.isFinite(n) || n < min) die(`bad value for ${what}: ${v}`);
    return n;
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const val = () => {
      if (i + 1 >= argv.length) die(`${a} needs a value`);
      return argv[++i];
    };
    switch (a) {
      case '-engine': {
        const setup = { name: null, cmd: [], options: [], dir: null };
        while (i + 1 < argv.length && !argv[i + 1].startsWith('-')) {
          const kv = argv[++i];
          const eq = kv.indexOf('=');
          if (eq < 0) die(`engine setting without "=": ${kv}`);
          const k = kv.slice(0, eq);
          const v = kv.slice(eq + 1);
          if (k === 'cmd') setup.cmd.push(...split_command(v));
          else if (k === 'arg') setup.cmd.push(v);
          else if (k === 'name') setup.name = v;
          else if (k === 'dir') setup.dir = v;
          else if (k === 'ponder') setup.ponder = v === '' || v === '1' || v === 'true';
          else if (k.startsWith('option.')) setup.options.push([k.slice(7), v]);
          else die(`unknown engine setting: ${k}`);
        }
        if (setup.cmd.length === 0) die('an -engine needs cmd=');
        cfg.engines.push(setup);
        break;
      }
      case '-games': cfg.games = num(val(), a, 1); cfg.games_given = true; break;
      case '-sprt': {
        const words = [];
        while (i + 1 < argv.length && !argv[i + 1].startsWith('-')) words.push(argv[++i]);
        try {
          cfg.sprt = parse_sprt(words);
        } catch (e) {
          die(e.message);
        }
        break;
      }
      case '-one-colour': cfg.one_colour = true; break;
      case '-tc': {
        const t = val();
        const n = /^nodes=(\d+)$/.exec(t);
        if (n) {
          cfg.nodes = Number(n[1]);
          if (!Number.isSafeInteger(cfg.nodes) || cfg.nodes < 1) die(`bad node count: ${t}`);
          cfg.tc_text = t;
          break;
        }
        if (t.startsWith('nodes')) die(`bad time control: ${t} (want nodes=N, N at least 1)`);
        const m = /^(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/.exec(t);
        if (!m) die(`bad time control: ${t} (want BASE[+INC] in seconds, or nodes=N)`);
        cfg.base_ms = Math.round(Number(m[1]) * 1000);
        cfg.inc_ms = Math.round(Number(m[2] ?? 0) * 1000);
        if (cfg.base_ms <= 0) die('the base time must be positive');
        cfg.tc_text = t;
        break;
      }
      case '-openings': cfg.openings = val(); cfg.openings_given = true; break;
      case '-variant': {
        const v = val();
        if (v !== 'chess960' && v !== 'standard') die(`unknown variant: ${v} (want standard or chess960)`);
        cfg.chess960 = v === 'chess960';
        break;
      }
      case '-seed': cfg.seed = num(val(), a); break;
      case '-pgnout': cfg.pgnout = val(); break;
      case '-concurrency': cfg.concurrency = num(val(), a, 1); break;
      case '-timemargin': cfg.time_margin_ms = num(val(), a); break;
      case '-stallmargin': cfg.stall_margin_ms = num(val(), a); break;
      case '-readytimeout': cfg.ready_timeout_ms = num(val(), a, 1); break;
      case '-log': cfg.log = val(); break;
      case '-json': cfg.json = val(); break;
      case '-require-clean': cfg.require_clean.push(val()); break;
      case '-event': cfg.event = val(); break;
      case '-ponder': cfg.ponder = true; break;
      case '-help': case '--help': case '-h': console.log(USAGE); process.exit(0); break;
      default: die(`unknown argument: ${a}\n${USAGE}`);
    }
  }
  if (cfg.engines.length !== 2) die(`need exactly two -engine settings\n${USAGE}`);
  if (cfg.ponder) cfg.engines.forEach((s) => { s.ponder = true; });
  if (cfg.sprt && cfg.one_colour) die('-sprt needs game pairs: not with -one-colour');
  if (cfg.sprt) {
    if (!cfg.games_given) cfg.games = 20000;
    cfg.games += cfg.games % 2;  // whole pairs only
  }
  if (cfg.chess960) {
    cfg.engines.forEach((s) => {
      if (!s.options.some(([n]) => n === 'UCI_Chess960')) s.options.push(['UCI_Chess960', 'true']);
    });
  }
  return cfg;
}

// Chess960 start positions, a different one for each pair of games while they last.
function chess960_openings(games, seed) {
  const numbers = [...Array(960).keys()];
  let s = seed >>> 0;
  for (let i = numbers.length - 1; i > 0; i--) {  // a seeded shuffle, the same everywhere
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    const j = Math.floor((s / 4294967296) * (i + 1));
    [numbers[i], numbers[j]] = [numbers[j], numbers[i]];
  }
  return numbers.slice(0, Math.max(1, Math.ceil(games / 2))).map((n) => {
    const fen = chess960_fen(n);
    return { text: `Chess960 #${n}`, fen, moves: [], chess960: true, san: [], first_turn: 'w', first_number: 1 };
  });
}

function load_openings(file, chess960) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (e) {
    die(`cannot read openings: ${e.message}`);
  }
  const list = [];
  for (const line of text.split('\n')) {
    const o = parse_opening_line(line);
    if (!o) continue;
    if (chess960 && !o.fen) die(`${file}: a Chess960 opening must be a FEN: ${o.text}`);
    o.chess960 = chess960;
    try {
      o.san = replay_opening(o).chess.history();
      o.first_turn = o.fen ? replay_opening({ ...o, moves: [] }).chess.turn() : 'w';
      o.first_number = o.fen ? Number(o.fen.trim().split(/\s+/)[5] ?? 1) || 1 : 1;
    } catch (e) {
      die(`${file}: ${e.message}`);
    }
    list.push(o);
  }
  if (list.length === 0) die(`${file} holds no openings`);
  return list;
}

function today() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getUTCFullYear()}.${p(d.getUTCMonth() + 1)}.${p(d.getUTCDate())}`;
}

async function main() {
  const cfg = parse_args(process.argv.slice(2));
  const openings = cfg.chess960 && !cfg.openings_given ? chess960_openings(cfg.games, cfg.seed)
    : load_openings(cfg.openings, cfg.chess960);

  const log_stream = cfg.log ? fs.createWriteStream(cfg.log) : null;
  const t_start = Date.now();
  const make_log = (worker) => (log_stream
    ? (text) => log_stream.write(`${((Date.now() - t_start) / 1000).toFixed(3)} [${worker.game ?? '-'}] ${text}\n`)
    : null);
  if (cfg.pgnout) fs.writeFileSync(cfg.pgnout, '');

  // Names: given, else the program's base name; made distinct when equal.
  const names = cfg.engines.map((s) => s.name || path.basename(s.cmd[0]));
  if (names[0] === names[1]) {
    names[0] += '-1';
    names[1] += '-2';
  }
  cfg.engines.forEach((s, k) => { s.name = names[k]; });

  const stats = {
    wins: 0, losses: 0, draws: 0, // from the first engine's side
    faults: names.map(() => ({ illegal: 0, crash: 0, stall: 0, time: 0, quit: 0 })),
    endings: {},
  };
  const settings = {
    base_ms: cfg.base_ms,
    inc_ms: cfg.inc_ms,
    nodes: cfg.nodes,
    time_margin_ms: cfg.time_margin_ms,
    stall_margin_ms: cfg.stall_margin_ms,
    ready_timeout_ms: cfg.ready_timeout_ms,
  };

  let next = 0;
  const results = [];
  // Pairs: game 2k and 2k+1 share an opening with the colours swapped. The pentanomial counts
  // take the pairs in their order, so that a test with deterministic engines (-tc nodes=N)
  // decides at the same pair whatever the concurrency.
  const game_scores = [];  // the first engine's score in each game
  const penta = [0, 0, 0, 0, 0];
  let pairs_counted = 0;
  const bounds = cfg.sprt ? sprt_bounds(cfg.sprt.alpha, cfg.sprt.beta) : null;
  let verdict = null;  // once the test is decided: { result, llr, pairs }
  let llr = 0;
  const penta_text = () => `Ptnml(0-2): [${penta.join(', ')}]`;
  const sprt_text = () => `LLR: ${llr.toFixed(2)} (${bounds.lower.toFixed(2)}, ${bounds.upper.toFixed(2)})` +
    ` [${cfg.sprt.elo0.toFixed(2)}, ${cfg.sprt.elo1.toFixed(2)}] nElo`;
  function count_pairs() {
    while (!cfg.one_colour && game_scores[2 * pairs_counted] !== undefined && game_scores[2 * pairs_counted + 1] !== undefined) {
      penta[pair_bin(game_scores[2 * pairs_counted], game_scores[2 * pairs_counted + 1])]++;
      pairs_counted++;
      if (!cfg.sprt || verdict) continue;
      llr = penta_llr(penta, cfg.sprt.elo0, cfg.sprt.elo1);
      console.log(`Pair ${pairs_counted}: ${penta_text()}, ${sprt_text()}`);
      const result = sprt_decision(llr, bounds);
      if (result) verdict = { result, llr, pairs: pairs_counted, penta: [...penta] };
    }
  }

  async function ensure_started(eng) {
    if (eng.alive) return null;
    try {
      await eng.start(cfg.ready_timeout_ms);
      return null;
    } catch (e) {
      if (!(e instanceof EngineGone)) throw e;
      if (eng.exited && eng.exited.error) die(`cannot start ${eng.setup.name}: ${eng.exited.error}`);
      await eng.kill();
      return e;
    }
  }

  async function worker(id) {
    const me = { game: null };
    const engines = cfg.engines.map((s) => new UciEngine(s, make_log(me)));
    while (next < cfg.games && !verdict) {
      const g = next++;
      me.game = g + 1;
      const opening = openings[(cfg.one_colour ? g : Math.floor(g / 2)) % openings.length];
      const first_white = cfg.one_colour || g % 2 === 0;
      const white = first_white ? 0 : 1;
      const black = 1 - white;
      let game = null;
      for (const k of [white, black]) {
        const err = await ensure_started(engines[k]);
        if (err && !game) {
          const side = k === white ? 'w' : 'b';
          game = {
            result: side === 'w' ? '0-1' : '1-0',
            termination: err.kind === 'crash' ? 'abandoned' : 'stalled connection',
            ending: err.kind,
            reason: `${side === 'w' ? 'White' : 'Black'}'s engine failed to start: ${err.message}`,
            fault: { side, kind: err.kind },
            played: [],
          };
        }
      }
      if (cfg.chess960) {
        // As a GUI does: an engine that does not announce UCI_Chess960 cannot play it.
        for (const eng of engines) {
          if (eng.alive && !eng.advertised.has('UCI_Chess960')) die(`${eng.setup.name} does not support UCI_Chess960`);
        }
      }
      if (!game) game = await play_game(engines[white], engines[black], opening, settings);

      // An engine that crashed or stalled is replaced for the next game.
      const broken = [...(game.fault ? [game.fault] : []), ...(game.late_faults || [])]
        .filter((f) => f.kind === 'crash' || f.kind === 'stall');
      for (const f of broken) {
        const k = f.side === 'w' ? white : black;
        const tail = engines[k].stderr_tail.trim();
        if (tail) game.reason += ` (stderr: ${tail.split('\n').slice(-3).join(' | ')})`;
        await engines[k].kill();
      }
      for (const f of game.late_faults || []) game.reason += `; ${f.reason}`;
      record(g, opening, white, game);
    }
    me.game = null;
    const quits = await Promise.all(engines.map((e) => e.quit()));
    quits.forEach((problem, k) => {
      if (!problem) return;
      stats.faults[k].quit++;
      console.log(`${names[k]} ${problem}`);
    });
  }

  function record(g, opening, white, game) {
    const black = 1 - white;
    const first_score = { '1-0': white === 0 ? 1 : 0, '0-1': white === 0 ? 0 : 1, '1/2-1/2': 0.5 }[game.result];
    if (first_score === 1) stats.wins++;
    else if (first_score === 0) stats.losses++;
    else stats.draws++;
    game_scores[g] = first_score;
    count_pairs();
    for (const f of [...(game.fault ? [game.fault] : []), ...(game.late_faults || [])]) {
      stats.faults[f.side === 'w' ? white : black][f.kind]++;
    }
    stats.endings[game.ending] = (stats.endings[game.ending] || 0) + 1;

    const tags = [
      ['Event', cfg.event],
      ['Site', '?'],
      ['Date', today()],
      ['Round', String(g + 1)],
      ['White', names[white]],
      ['Black', names[black]],
      ['Result', game.result],
    ];
    if (cfg.chess960) tags.push(['Variant', 'Chess960']);
    if (opening.fen) {
      tags.push(['SetUp', '1']);
      tags.push(['FEN', opening.fen]);
    }
    // PGN has no node control: "-" (none), and the count in a tag of its own.
    tags.push(['TimeControl', cfg.nodes ? '-' : cfg.tc_text]);
    if (cfg.nodes) tags.push(['NodeLimit', String(cfg.nodes)]);
    tags.push(['Termination', game.termination]);
    tags.push(['Opening', opening.text]);
    const pgn = format_pgn(tags, {
      ...game,
      opening_san: game.opening_uci ? opening.san : [],
      first_turn: opening.first_turn,
      first_number: opening.first_number,
    });
    if (cfg.pgnout) fs.appendFileSync(cfg.pgnout, pgn);
    results.push({ round: g + 1, white: names[white], black: names[black], result: game.result,
      termination: game.termination, ending: game.ending, reason: game.reason });
    console.log(`Finished game ${g + 1} (${names[white]} vs ${names[black]}): ${game.result} {${game.reason}}`);
  }

  const workers = [];
  for (let w = 0; w < Math.min(cfg.concurrency, cfg.games); w++) workers.push(worker(w));
  await Promise.all(workers);
  if (log_stream) await new Promise((r) => log_stream.end(r));

  const n = stats.wins + stats.losses + stats.draws;
  const est = elo_estimate(stats.wins, stats.losses, stats.draws);
  console.log('');
  console.log(`Score of ${names[0]} vs ${names[1]}: ${stats.wins} - ${stats.losses} - ${stats.draws}` +
    `  [${est.score.toFixed(3)}] ${n}`);
  console.log(`Elo difference: ${format_elo(est)}, time control ${cfg.tc_text}`);
  const width = Math.max(6, ...names.map((s) => s.length));
  console.log(`${'Engine'.padEnd(width)}  illegal  crash  stall  time  quit`);
  names.forEach((s, k) => {
    const f = stats.faults[k];
    console.log(`${s.padEnd(width)}  ${String(f.illegal).padStart(7)}  ${String(f.crash).padStart(5)}` +
      `  ${String(f.stall).padStart(5)}  ${String(f.time).padStart(4)}  ${String(f.quit).padStart(4)}`);
  });
  console.log('Endings: ' + Object.entries(stats.endings).map(([k, v]) => `${k} ${v}`).join(', '));
  const pe = penta_estimate(penta);
  if (pairs_counted > 0) {
    console.log(`${penta_text()}, ${pairs_counted} pairs`);
    const signed = (x) => (Number.isFinite(x) ? `${x >= 0 ? '+' : ''}${x.toFixed(1)}` : x > 0 ? '+inf' : '-inf');
    console.log(`Pentanomial Elo: ${signed(pe.elo)}, 95% interval [${signed(pe.lo)}, ${signed(pe.hi)}], nElo: ${Number.isFinite(pe.nelo)
      ? `${pe.nelo >= 0 ? '+' : ''}${pe.nelo.toFixed(1)} +/- ${pe.nelo_margin.toFixed(1)}` : 'n/a'}`);
  }
  if (cfg.sprt) {
    if (verdict) {
      console.log(`SPRT [${cfg.sprt.elo0}, ${cfg.sprt.elo1}] nElo: ${verdict.result} accepted after ` +
        `${verdict.pairs} pairs, LLR ${verdict.llr.toFixed(2)} (${bounds.lower.toFixed(2)}, ${bounds.upper.toFixed(2)})` +
        (pairs_counted > verdict.pairs ? `; ${2 * (pairs_counted - verdict.pairs)} games in flight then are in the totals above` : ''));
    } else {
      console.log(`SPRT [${cfg.sprt.elo0}, ${cfg.sprt.elo1}] nElo: undecided at the cap of ${cfg.games} games, ` +
        `LLR ${llr.toFixed(2)} (${bounds.lower.toFixed(2)}, ${bounds.upper.toFixed(2)})`);
    }
  }

  if (cfg.json) {
    fs.writeFileSync(cfg.json, JSON.stringify({
      engines: names, time_control: cfg.tc_text, games: n,
      wins: stats.wins, losses: stats.losses, draws: stats.draws,
      score: est.score, elo: est.elo, margin: est.margin, elo_text: format_elo(est),
      faults: Object.fromEntries(names.map((s, k) => [s, stats.faults[k]])),
      endings: stats.endings, results,
      pentanomial: penta, pairs: pairs_counted,
      penta_elo: { elo: pe.elo, lo: pe.lo, hi: pe.hi, nelo: pe.nelo, nelo_margin: pe.nelo_margin },
      sprt: cfg.sprt ? { ...cfg.sprt, lower: bounds.lower, upper: bounds.upper, llr: verdict ? verdict.llr : llr,
        result: verdict ? verdict.result : 'undecided', pairs: verdict ? verdict.pairs : pairs_counted,
        decided_penta: verdict ? verdict.penta : null } : null,
    }, null, 2) + '\n');
  }

  let status = 0;
  for (const who of cfg.require_clean) {
    const k = who === '1' ? 0 : who === '2' ? 1 : names.indexOf(who);
    if (k < 0) die(`-require-clean: no engine named ${who}`);
    const f = stats.faults[k];
    const total = f.illegal + f.crash + f.stall + f.time + f.quit;
    if (total > 0) {
      console.log(`FAIL: ${names[k]} made ${f.illegal} illegal moves, ${f.crash} crashes, ` +
        `${f.stall} stalls, ${f.time} time losses and ${f.quit} bad exits on quit`);
      status = 1;
    }
  }
  process.exit(status);
}

main().catch((e) => {
  console.error(`match: ${e.stack || e}`);
  process.exit(2);
});
