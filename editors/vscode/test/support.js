// Shared by the tests: where orvanta-cli is, and waits with a deadline.
const path = require('path');
const { spawn } = require('child_process');

const cli = process.env.ORVANTA_CLI;
if (!cli) throw new Error('ORVANTA_CLI must name the orvanta-cli to test');

const fixture = (name) => path.join(__dirname, 'fixtures', name);

function withDeadline(promise, ms, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing after ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// A server driven by hand: framed messages in, parsed messages out.
function rawServer(command) {
  const child = spawn(cli, [command], { stdio: ['pipe', 'pipe', 'inherit'] });
  const messages = [];
  let waiters = [];
  let buffer = Buffer.alloc(0);
  child.stdout.on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/.exec(buffer.subarray(0, end).toString())[1]);
      if (buffer.length < end + 4 + length) return;
      messages.push(JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString()));
      buffer = buffer.subarray(end + 4 + length);
      waiters = waiters.filter((w) => !w());
    }
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    writeRaw: (text) => child.stdin.write(text),
    send: (message) => {
      const body = JSON.stringify(message);
      child.stdin.write(`Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
    },
    // The first message (from the start) that test accepts.
    next: (test, what) =>
      withDeadline(
        new Promise((resolve) => {
          const look = () => {
            const found = messages.find(test);
            if (found) resolve(found);
            return found !== undefined;
          };
          if (!look()) waiters.push(look);
        }),
        10000,
        what,
      ),
  };
}

// Whether a process of that id still exists.
function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

module.exports = { cli, fixture, withDeadline, rawServer, alive };
