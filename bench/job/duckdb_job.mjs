// The whole job done with DuckDB (its Node.js package, in its native engine): a bar file in, seven of
// the eight default lines of barlines out as CSV (date, then one column per line), written to a file and
// flushed to the disk. SQL has no exponential smoother, so A9 is left out. Same definitions and first
// valid rows as barlines otherwise, in DuckDB's own arithmetic (float64), so the values match barlines'
// to a few float32 ulps (compare.py checks them). Given a directory of bar files, all of them in one
// query over their glob, each file's lines into OUT/filename=PATH/data_0.csv.
//
// usage: node duckdb_job.mjs BARS OUT
import fs from "node:fs";
import path from "node:path";
import { DuckDBInstance } from "@duckdb/node-api";

const [bars, out] = process.argv.slice(2);
const many = fs.statSync(bars).isDirectory();
const quote = (text) => `'${text.replaceAll("'", "''")}'`;
const over = `OVER (${many ? "PARTITION BY filename " : ""}ORDER BY date`;
const window = (n) => `${over} ROWS BETWEEN ${n - 1} PRECEDING AND CURRENT ROW)`;
const previous = Array.from({ length: 19 }, (_, k) => `${19 - k} * lag(close, ${k + 1}) ${over})`);
// From row `first` on (0 the first row); null before.
const from = (first, value) => `CASE WHEN row_number() ${over}) > ${first} THEN ${value} END`;
const source = many ? path.join(bars, "*.csv") : bars;
const query = `
  SELECT ${many ? "filename, " : ""}date,
    close::FLOAT AS "A1",
    ${from(4, `avg(close) ${window(5)}`)}::FLOAT AS "MYMACLOSE(5)",
    ${from(19, `avg(close) ${window(20)}`)}::FLOAT AS "MYMACLOSE(20)",
    max(high) ${window(20)}::FLOAT AS "A12(A2, 20)",
    min(low) ${window(20)}::FLOAT AS "A13(A3, 20)",
    ${from(20, `(20 * (3 * close + low + open + high) / 6 + ${previous.join(" + ")}) / 210`)}::FLOAT AS "TT(A1, 20)",
    ${from(19, `avg(volume::DOUBLE) ${window(20)}`)}::FLOAT AS "MYMAVAR(A6, 20)"
  FROM read_csv(${quote(source)}, types = {'date': 'VARCHAR'}${many ? ", filename = true" : ""})
  ORDER BY ${many ? "filename, " : ""}date`;
const instance = await DuckDBInstance.create(":memory:");
const connection = await instance.connect();
await connection.run(`COPY (${query}) TO ${quote(out)} (HEADER, DELIMITER ','${many ? ", PARTITION_BY (filename)" : ""})`);
// Flushed to the disk, as the others' outputs are.
const written = many ? fs.readdirSync(out, { recursive: true }).map((name) => path.join(out, name)) : [out];
for (const name of written) {
  if (!fs.statSync(name).isFile()) continue;
  const file = fs.openSync(name, "r+");
  fs.fsyncSync(file);
  fs.closeSync(file);
}
