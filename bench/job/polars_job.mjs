// The whole job done with polars (its Node.js package, in its native engine): a bar file in, the eight
// default lines of barlines out as CSV (date, then one column per line), written to a file and flushed
// to the disk. Same definitions and first valid rows as barlines, in polars' own arithmetic (float64),
// so the values match barlines' to a few float32 ulps (compare.py checks them). Given a directory of bar
// files, each file's job into OUT/NAME, fifteen files in flight.
//
// usage: node polars_job.mjs BARS OUT
import fs from "node:fs";
import path from "node:path";
import pl from "nodejs-polars";

const close = pl.col("close"), row = pl.col("row");
// From `first` on; null before.
const from = (first, value) => pl.when(row.gtEq(first)).then(value).otherwise(pl.lit(null));
const weighted = close.mul(3).add(pl.col("low")).add(pl.col("open")).add(pl.col("high")).div(6);
let tt = weighted.mul(20);
for (let k = 1; k < 20; ++k) tt = tt.add(close.shift(k).mul(20 - k));
const lines = [
  close.alias("A1"),
  close.rollingMean(5).alias("MYMACLOSE(5)"),
  close.rollingMean(20).alias("MYMACLOSE(20)"),
  // Seeded by the close of row 10, valid from row 11, as barlines seeds it.
  from(11, from(10, close).ewmMean({ alpha: 2 / 13, adjust: false, ignoreNulls: true })).alias("A9(A1, 12)"),
  pl.col("high").rollingMax({ windowSize: 20, minPeriods: 1 }).alias("A12(A2, 20)"),
  pl.col("low").rollingMin({ windowSize: 20, minPeriods: 1 }).alias("A13(A3, 20)"),
  from(20, tt.div(210)).alias("TT(A1, 20)"),
  pl.col("volume").cast(pl.Float64).rollingMean(20).alias("MYMAVAR(A6, 20)"),
].map((line) => line.cast(pl.Float32));
const job = (bars, out) =>
  pl.scanCSV(bars).withRowIndex("row").select(pl.col("date"), ...lines).sinkCSV(out, { syncOnClose: "data" });

const [bars, out] = process.argv.slice(2);
if (!fs.statSync(bars).isDirectory()) {
  job(bars, out).collectSync();
} else {
  fs.mkdirSync(out, { recursive: true });
  const names = fs.readdirSync(bars).filter((name) => name.endsWith(".csv")).sort();
  let next = 0;
  const worker = async () => {
    while (next < names.length) {
      const name = names[next++];
      await job(path.join(bars, name), path.join(out, name)).collect();
    }
  };
  await Promise.all(Array.from({ length: 15 }, worker));
}
