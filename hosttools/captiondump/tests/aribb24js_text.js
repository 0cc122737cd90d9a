// Prints the text of every caption statement of a caption elementary stream as aribb24.js reads
// it: one line per PES data unit that holds a statement, "<unit index>\t<language>\t<text>" (the
// language number from 1, the text as a JSON string), a DRCS character written as U+3013.
//
//   node aribb24js_text.js <aribb24.js module folder> <file.es>
'use strict';
const fs = require('fs');
const b24 = require(process.argv[2]);

const es = fs.readFileSync(process.argv[3]);
let at = 0;
let index = 0;
while (at + 3 <= es.length) {
  const start = at;
  const headerLength = es[at + 2] & 0x0f;
  const group = start + 3 + headerLength;
  if (group + 5 > es.length) break;
  const size = (es[group + 3] << 8) | es[group + 4];
  at = group + 5 + size + 2;
  if (at > es.length) break;
  const data = b24.demuxDatagroup(es.subarray(group, at));
  if (data && data.tag === 'CaptionStatement') {
    // A tokenizer of its own for each statement: the code sets start from their initial state.
    const tokenizer = new b24.ARIBB24JapaneseJIS8Tokenizer();
    let text = '';
    for (const token of tokenizer.tokenize(data)) {
      if (token.tag === 'Character') text += token.character;
      else if (token.tag === 'DRCS') text += '\u3013';
    }
    process.stdout.write(index + '\t' + (data.lang + 1) + '\t' + JSON.stringify(text) + '\n');
  }
  index++;
}
