// Benchmarks of the parallel search, through the UCI protocol as a GUI drives it:
//   nps   `go movetime` from three middlegame positions at each thread count: nodes per
//         second from the engine's last line with one (any UCI engine: run it for stockfish
//         too, on the same cores, for its ratio), and the speed-up over the first count
//   ttd   time to depth: the bench positions (read from src/shell/bench.cpp) to a
//         fixed depth at each thread count (each position at every count in turn, a fresh
//         table each time), the engine's own time of the depth's last line; per position
//         the ratio to the first count, then the median ratio
//   stop  milliseconds from "stop" to "bestmove" during "go infinite", repeated
//   copies nodes per second of N one-thread engines searching at once (separate processes,
//         so nothing is shared but the machine), against one alone: what the machine allows
//         the threads' speed-up to reach (any UCI engine)
// Usage (from the top directory, after `make build` and `npm ci` in tools/match):
//   node tools/match/threads-bench.js nps  [-engine PATH] [-threads 1,2,4,8] [-movetime MS]
//   node tools/match/threads-bench.js ttd  [-engine PATH] [-threads 1,4] [-depth D] [-hash MB]
//   node tools/match/threads-bench.js stop [-engine PATH] [-threads 8] [-repeat N]
//   node tools/match/threads-bench.js copies [-engine PATH] [-copies 8] [-movetime MS]
// Figures depend on the machine's load: quote them with `uptime`.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { UciEngine } from './engine.js';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');

const middlegames = [
  'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8',
  '2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 9 13',
  'r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10',
];

function bench_positions() {
  const text = readFileSync(join(root, 'src', 'shell', 'bench.cpp'), 'utf8');
  const list = text.slice(text.indexOf('bench_positions[]'), text.indexOf('};', text.indexOf('bench_positions[]')));
  return [...list.matchAll(/"([^"]+)"/g)].map((m) => m[1]);
}

function parse_args(argv) {
  const args = { mode: argv[0], engine: join(root, 'build', 'corvane_x64'), hash: 64 };
  for (let i = 1; i < argv.length; i += 2) args[argv[i].replace(/^-/, '')] = argv[i + 1];
  return args;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
};

async function engine_with(args, threads) {
  const e = new UciEngine({
    name: 'corvane',
    cmd: [args.engine],
    options: [['OwnBook', 'false'], ['Hash', String(args.hash)], ['Threads', String(threads)]],
  }, null);
  await e.start(10000);
  return e;
}

// Lines from the go command up to bestmove.
async function search(e, fen, go, timeout_ms) {
  const lines = [];
  e.send('ucinewgame');
  await e.sync(10000);
  e.send(`position fen ${fen}`);
  e.send(go);
  await e.wait_for((line) => {
    lines.push(line);
    return line.startsWith('bestmove');
  }, timeout_ms, 'bestmove');
  return lines;
}

// The speed on the engine's last line with one: Corvane's progress line, or another engine's
// info line.
const last_nps = (lines) => Number(lines.filter((l) => /^info .* nps \d+/.test(l)).pop().match(/ nps (\d+)/)[1]);

async function run_nps(args) {
  const counts = (args.threads ?? '1,2,4,8').split(',').map(Number);
  const movetime = Number(args.movetime ?? 5000);
  const rows = [];
  for (const threads of counts) {
    const e = await engine_with(args, threads);
    const nps = [];
    for (const fen of middlegames) {
      const lines = await search(e, fen, `go movetime ${movetime}`, movetime + 30000);
      nps.push(last_nps(lines));
    }
    await e.quit();
    rows.push({ threads, nps });
  }
  const base = rows[0].nps.reduce((a, b) => a + b, 0);
  console.log(`| threads | nps, positions 1 / 2 / 3 | speed-up over ${rows[0].threads} |`);
  console.log('| --- | --- | --- |');
  for (const r of rows) {
    const sum = r.nps.reduce((a, b) => a + b, 0);
    console.log(`| ${r.threads} | ${r.nps.map((x) => x.toLocaleString('en')).join(' / ')} | ${(sum / base).toFixed(2)} |`);
  }
}

// The engine's own time of the depth's last line, in ms (at least 1).
async function time_to_depth(e, fen, depth) {
  const lines = await search(e, fen, `go depth ${depth}`, 600000);
  const re = new RegExp(`^info depth ${depth} seldepth \\d+ time (\\d+)`);
  const last = lines.filter((l) => re.test(l)).pop();
  // A position that ends before the depth (a forced move, a mate found) counts its
  // last reported time.
  const any = lines.filter((l) => /^info depth \d+ seldepth \d+ time \d+/.test(l)).pop();
  return Math.max(1, Number((last ?? any).match(/ time (\d+)/)[1]));
}

async function run_ttd(args) {
  const counts = (args.threads ?? '1,4').split(',').map(Number);
  const depth = Number(args.depth ?? 12);
  const fens = bench_positions();
  // One engine per count, all started at once: each position is searched at every count
  // before the next, so that a change in the machine's load falls on all counts alike.
  const engines = [];
  for (const threads of counts) engines.push(await engine_with(args, threads));
  const times = counts.map(() => []);
  for (const fen of fens)
    for (let k = 0; k < counts.length; k++) times[k].push(await time_to_depth(engines[k], fen, depth));
  for (const e of engines) await e.quit();
  const total = (t) => t.reduce((a, b) => a + b, 0);
  // Positions that take a few ms at the first count gain nothing from threads and
  // their ratios are whole-ms noise: the median over the others is shown beside.
  const long = fens.map((_, i) => times[0][i] >= 100);
  console.log(`depth ${depth}, ${fens.length} positions (${long.filter((x) => x).length} of 100 ms or more at ${counts[0]} thread(s))`);
  if (args.verbose) fens.forEach((fen, i) => console.log(`${times.map((t) => t[i]).join(' ')}  ${fen}`));
  console.log(`| threads | total ms | median per-position time ratio to the first | the same, positions of 100 ms or more |`);
  console.log('| --- | --- | --- | --- |');
  counts.forEach((threads, k) => {
    const ratios = times[k].map((x, i) => x / times[0][i]);
    const long_ratios = ratios.filter((_, i) => long[i]);
    const long_median = long_ratios.length > 0 ? median(long_ratios).toFixed(2) : '-';
    console.log(`| ${threads} | ${total(times[k])} | ${median(ratios).toFixed(2)} | ${long_median} |`);
  });
}

async function run_stop(args) {
  const threads = Number(args.threads ?? 8);
  const repeat = Number(args.repeat ?? 10);
  const e = await engine_with(args, threads);
  const delays = [];
  for (let i = 0; i < repeat; i++) {
    e.send('ucinewgame');
    await e.sync(10000);
    e.send(`position fen ${middlegames[i % middlegames.length]}`);
    e.send('go infinite');
    await new Promise((r) => setTimeout(r, 1000));
    const sent = process.hrtime.bigint();
    e.send('stop');
    await e.wait_for((line) => line.startsWith('bestmove'), 10000, 'bestmove');
    delays.push(Number(process.hrtime.bigint() - sent) / 1e6);
  }
  await e.quit();
  console.log(`threads ${threads}, ${repeat} stops: median ${median(delays).toFixed(1)} ms, ` +
              `max ${Math.max(...delays).toFixed(1)} ms`);
}

// Each position searched by one engine alone, then by `copies` engines at once.
async function run_copies(args) {
  const copies = Number(args.copies ?? 8);
  const movetime = Number(args.movetime ?? 5000);
  const engines = [];
  for (let i = 0; i < copies; i++) engines.push(await engine_with(args, 1));
  const alone = [], together = [];
  for (const fen of middlegames) {
    alone.push(last_nps(await search(engines[0], fen, `go movetime ${movetime}`, movetime + 30000)));
    const all = await Promise.all(engines.map((e) => search(e, fen, `go movetime ${movetime}`, movetime + 30000)));
    together.push(all.map(last_nps));
  }
  for (const e of engines) await e.quit();
  console.log(`| position | one engine alone, nps | ${copies} at once: median, lowest, highest nps | median / alone |`);
  console.log('| --- | --- | --- | --- |');
  middlegames.forEach((_, i) => {
    const t = together[i];
    const m = Math.round(median(t));
    console.log(`| ${i + 1} | ${alone[i].toLocaleString('en')} | ${m.toLocaleString('en')}, ${Math.min(...t).toLocaleString('en')}, ` +
                `${Math.max(...t).toLocaleString('en')} | ${(m / alone[i]).toFixed(3)} |`);
  });
}

const args = parse_args(process.argv.slice(2));
const modes = { nps: run_nps, ttd: run_ttd, stop: run_stop, copies: run_copies };
if (!modes[args.mode]) {
  console.error('usage: threads-bench.js nps|ttd|stop|copies [-engine PATH] [-threads LIST] [-movetime MS] [-depth D] [-hash MB] [-repeat N] [-copies N]');
  process.exit(2);
}
await modes[args.mode](args);
