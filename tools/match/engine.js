// One UCI engine as a child process, driven the way a GUI drives it.
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';

export class EngineGone extends Error {
  constructor(kind, detail) {
    super(detail);
    this.kind = kind; // 'crash' (the process ended) or 'stall' (no answer in time)
  }
}

// Splits a command line on blanks, keeping "quoted words" together.
export function split_command(text) {
  const words = [];
  const re = /"([^"]*)"|'([^']*)'|(\S+)/g;
  let m;
  while ((m = re.exec(text)) !== null) words.push(m[1] ?? m[2] ?? m[3]);
  return words;
}

export class UciEngine {
  // setup: { name, cmd: [program, ...args], options: [[name, value]], dir }
  // log: function(text) or null, gets every line sent and received.
  constructor(setup, log) {
    this.setup = setup;
    this.log = log;
    this.proc = null;
    this.exited = null;
    this.waiter = null;
    this.buffer = '';
    this.stderr_tail = '';
    this.id_name = null;
    this.advertised = new Set(); // option names from "option name ... type"
    this.pondering = false; // a "go ponder" is running
    this.ponder_violation = null; // a bestmove sent while pondering
  }

  get alive() {
    return this.proc !== null && this.exited === null;
  }

  describe_exit() {
    if (!this.exited) return 'still running';
    const { code, signal, error } = this.exited;
    if (error) return `could not run: ${error}`;
    return signal ? `killed by signal ${signal}` : `exit code ${code}`;
  }

  // Starts the process and runs the handshake: uci/uciok, the options, isready/readyok.
  async start(timeout_ms) {
    this.exited = null;
    this.buffer = '';
    this.stderr_tail = '';
    this.pondering = false;
    this.ponder_violation = null;
    const [program, ...args] = this.setup.cmd;
    const proc = spawn(program, args, {
      cwd: this.setup.dir || undefined,
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.proc = proc;
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', (chunk) => this.on_data(chunk, performance.now()));
    proc.stderr.setEncoding('utf8');
    proc.stderr.on('data', (chunk) => {
      this.stderr_tail = (this.stderr_tail + chunk).slice(-4000);
    });
    // Writes to an engine that has died fail with EPIPE; the exit handler reports it.
    proc.stdin.on('error', () => {});
    proc.on('error', (err) => this.on_exit({ code: null, signal: null, error: err.message }));
    proc.on('exit', (code, signal) => this.on_exit({ code, signal }));

    this.send('uci');
    await this.wait_for((line) => {
      const m = /^id\s+name\s+(.*)$/.exec(line);
      if (m) this.id_name = m[1].trim();
      const o = /^option\s+name\s+(.*?)\s+type\s/.exec(line);
      if (o) this.advertised.add(o[1]);
      return line === 'uciok';
    }, timeout_ms, 'uciok');
    const options = [...(this.setup.options || [])];
    // A GUI that ponders tells the engine so, where the engine has the option.
    if (this.setup.ponder && this.advertised.has('Ponder') && !options.some(([n]) => n === 'Ponder')) {
      options.push(['Ponder', 'true']);
    }
    for (const [name, value] of options) {
      this.send(value === '' ? `setoption name ${name}` : `setoption name ${name} value ${value}`);
    }
    await this.sync(timeout_ms);
  }

  async sync(timeout_ms) {
    this.send('isready');
    await this.wait_for((line) => line === 'readyok', timeout_ms, 'readyok');
  }

  async new_game(timeout_ms) {
    this.send('ucinewgame');
    await this.sync(timeout_ms);
  }

  send(line) {
    if (this.log) this.log(`${this.setup.name} < ${line}`);
    if (this.alive && this.proc.stdin.writable) this.proc.stdin.write(line + '\n');
  }

  on_data(chunk, when) {
    this.buffer += chunk;
    let nl;
    while ((nl = this.buffer.indexOf('\n')) >= 0) {
      const line = this.buffer.slice(0, nl).replace(/\r$/, '').trim();
      this.buffer = this.buffer.slice(nl + 1);
      if (this.log) this.log(`${this.setup.name} > ${line}`);
      const w = this.waiter;
      if (w && w.match(line, when)) {
        this.waiter = null;
        clearTimeout(w.timer);
        w.resolve({ line, when });
      } else if (!w && this.pondering && !this.ponder_violation && /^bestmove(\s|$)/.test(line)) {
        this.ponder_violation = line;
      }
    }
  }

  on_exit(info) {
    if (this.exited) return;
    this.exited = info;
    if (this.log) this.log(`${this.setup.name} exited: ${this.describe_exit()}`);
    const w = this.waiter;
    if (w) {
      this.waiter = null;
      clearTimeout(w.timer);
      w.reject(new EngineGone('crash', `${this.describe_exit()} while waiting for ${w.what}`));
    }
  }

  // Resolves with the first line for which match(line, when) is true; rejects with
  // EngineGone when the process ends or nothing matches within timeout_ms.
  wait_for(match, timeout_ms, what) {
    return new Promise((resolve, reject) => {
      if (!this.alive) {
        reject(new EngineGone('crash', `${this.describe_exit()} before ${what}`));
        return;
      }
      const timer = setTimeout(() => {
        this.waiter = null;
        reject(new EngineGone('stall', `no ${what} within ${Math.round(timeout_ms)} ms`));
      }, Math.max(0, timeout_ms));
      this.waiter = { match, resolve, reject, timer, what };
    });
  }

  // Asks the engine to quit; kills it if it has not gone within grace_ms.
  // Returns null after a clean exit, else what went wrong.
  async quit(grace_ms = 2000) {
    if (!this.alive) return null;
    this.send('quit');
    this.proc.stdin.end();
    const in_time = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve(false), grace_ms);
      this.proc.once('exit', () => {
        clearTimeout(timer);
        resolve(true);
      });
      if (this.exited) {
        clearTimeout(timer);
        resolve(true);
      }
    });
    if (!in_time) {
      await this.kill();
      return `did not exit within ${grace_ms} ms of quit`;
    }
    const { code, signal } = this.exited;
    return code === 0 && !signal ? null : `ended with ${this.describe_exit()} after quit`;
  }

  // Kills the process and waits until it is gone, so it is never reused.
  async kill() {
    if (!this.alive) return;
    const gone = new Promise((resolve) => this.proc.once('exit', resolve));
    this.proc.kill('SIGKILL');
    await gone;
  }
}
