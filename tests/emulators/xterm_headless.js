// The xterm.js engine (@xterm/headless) as a filter for terminal_driver.py:
// one JSON message a line on standard input, answers the same way on
// standard output. Messages are handled strictly in turn, each write parsed
// to its end before the next message, so that a resize or a dump never
// overtakes bytes the program sent before it.
//   {"op":"data","b64":...}            bytes from the program
//   {"op":"resize","cols":W,"rows":H}  the window made another size
//   {"op":"dump","history":bool}       -> {"op":"dump","rows":[...],"x":X,"y":Y}
// What the terminal itself answers (a cursor position report) goes out as
// {"op":"reply","b64":...}, for the driver to hand to the program.
'use strict';

const readline = require('readline');
const { Terminal } = require('@xterm/headless');

const cols = Number(process.argv[2] || 80);
const rows = Number(process.argv[3] || 25);
const term = new Terminal({ cols, rows, scrollback: 1000, allowProposedApi: true });

function send(message) {
  process.stdout.write(JSON.stringify(message) + '\n');
}

term.onData((text) => send({ op: 'reply', b64: Buffer.from(text, 'binary').toString('base64') }));
term.onBinary((text) => send({ op: 'reply', b64: Buffer.from(text, 'binary').toString('base64') }));

function written(bytes) {
  return new Promise((resolve) => term.write(bytes, resolve));
}

function dump(history) {
  const buffer = term.buffer.active;
  const first = history ? 0 : buffer.baseY;
  const lines = [];
  for (let y = first; y < buffer.baseY + term.rows; ++y) {
    const line = buffer.getLine(y);
    lines.push(line ? line.translateToString(true).trimEnd() : '');
  }
  return { op: 'dump', rows: lines, x: buffer.cursorX, y: buffer.cursorY };
}

let chain = Promise.resolve();
const input = readline.createInterface({ input: process.stdin });
input.on('line', (line) => {
  const message = JSON.parse(line);
  chain = chain.then(async () => {
    if (message.op === 'data') {
      await written(Buffer.from(message.b64, 'base64'));
    } else if (message.op === 'resize') {
      term.resize(message.cols, message.rows);
    } else if (message.op === 'dump') {
      await written('');
      send(dump(message.history));
    }
  });
});
input.on('close', () => chain.then(() => process.exit(0)));
