// reference_parse.js NODE_DIR: reads JSON lines from stdin, each a Fluent
// resource as a JSON string, and prints for each the tree of the reference
// parser as one JSON line, without spans and with the Junk annotations
// emptied: Junk is compared by its content, not by its error codes.
"use strict";
const fs = require("fs");
const path = require("path");

const { FluentParser } = require(path.resolve(process.argv[2], "node_modules", "@fluent", "syntax"));
const parser = new FluentParser({ withSpans: false });
const strip = (key, value) => (key === "span" ? undefined : key === "annotations" ? [] : value);

const out = [];
for (const line of fs.readFileSync(0, "utf8").split("\n")) {
  if (line === "") continue;
  out.push(JSON.stringify(parser.parse(JSON.parse(line)), strip));
}
process.stdout.write(out.join("\n") + (out.length ? "\n" : ""));
