// Runs a linked WebAssembly program built from check_wasm.c and checks, in
// its memory, every byte of the data against the source file, the count, the
// alignment and, when the program has them, the end and the zero after it.
//   node check_wasm.js PROGRAM.wasm SOURCE ALIGNMENT TERMINATED(0/1)
"use strict";
const fs = require("fs");
const [program, source, alignment, terminated] = process.argv.slice(2);
const want = fs.readFileSync(source);
WebAssembly.instantiate(fs.readFileSync(program), {}).then(({ instance }) => {
  const e = instance.exports;
  if (e._initialize) e._initialize();
  const memory = new Uint8Array(e.memory.buffer);
  const at = e.data() >>> 0;
  const problems = [];
  if (e.size() >>> 0 !== want.length) problems.push(`the count is ${e.size()}, not ${want.length}`);
  if (at % Number(alignment) !== 0) problems.push(`the data at ${at} is not aligned to ${alignment}`);
  if (Buffer.compare(Buffer.from(memory.subarray(at, at + want.length)), want) !== 0) {
    problems.push("the bytes in memory differ from the source");
  }
  if (e.end && e.end() >>> 0 !== at + want.length) problems.push(`the end is at ${e.end()}`);
  if (terminated === "1" && memory[at + want.length] !== 0) problems.push("no zero after the data");
  if (problems.length) {
    console.log("FAIL: " + problems.join("; "));
    process.exit(1);
  }
  console.log(`ok: ${want.length} bytes at ${at}, aligned to ${alignment}`);
}, (error) => {
  console.log("FAIL: " + error);
  process.exit(1);
});
