// The formulas door: formulas parsed, compiled and computed over bars by the command's own code.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "common/error.h"
#include "engine/engine.h"
#include "lines/evaluate.h"
#include "lines/formulas.h"

using namespace barlines;

// The formulas become a plan, the plan is evaluated over a copy of the bars, and the resulting
// lines are flattened into one array.
BARLINES_ENGINE_API int barlines_engine_formula(const char* text, size_t text_length, const char* path, const void* bars,
                                                size_t bar_count, size_t* line_count, char** names, size_t* names_length,
                                                float** values, int64_t** firsts) {
  return engine::guarded([&] {
    std::vector<cli::Formula> formulas = path && *path ? cli::read_formula_file(path)
                                                       : cli::parse_formula_text(std::string_view(text, text_length));
    // The formulas are moved into the plan, so the check below reads them from there.
    const cli::Plan plan(std::move(formulas));
    for (const cli::Formula& formula : plan.formulas())
      if (formula.expression.operation == cli::Operation::call && formula.expression.function->kind == cli::Kind::companion)
        throw cli::Error(formula.place.at(0) + ": " + std::string(formula.expression.function->name) +
                         " is a companion: it gives a count, not a line");
    cli::Bars records;
    records.name = "bars";
    records.bars.resize(bar_count);
    // With no bars nothing is copied, so `bars` may then be null; otherwise it must hold bar_count
    // whole records.
    if (bar_count) std::memcpy(records.bars.data(), bars, bar_count * sizeof(tagBARDATA));
    const cli::Evaluation evaluation(plan, engine::library(), records);

    const std::vector<cli::Output>& outputs = plan.outputs();
    std::string joined;
    for (const cli::Output& output : outputs) joined += output.name + '\n';
    // Held until every buffer is made, so that a failure leaves none behind.
    std::unique_ptr<float, void (*)(void*)> lines(engine::allocate<float>(outputs.size() * bar_count), std::free);
    // A later allocation or copy_out may still throw; these owners then free the arrays with
    // std::free, matching allocate().
    std::unique_ptr<int64_t, void (*)(void*)> starts(engine::allocate<int64_t>(outputs.size()), std::free);
    // Before its first valid index a line has no value: NaN, as the package's lines have.
    for (size_t k = 0; k < outputs.size(); ++k) {
      const cli::Line& line = evaluation.line(outputs[k].step);
      // Row k starts at k * bar_count: with 3 bars, the second line fills floats 3 to 5.
      float* out = lines.get() + k * bar_count;
      // Capped at bar_count, so a line whose first valid index lies past the last bar becomes all
      // NaN. With 5 bars and a first index of 2, two NaNs precede values 2 to 4.
      const size_t before = std::min<size_t>(static_cast<size_t>(line.first), bar_count);
      std::fill_n(out, before, std::numeric_limits<float>::quiet_NaN());
      std::copy(line.values.begin() + static_cast<std::ptrdiff_t>(before), line.values.end(), out + before);
      starts.get()[k] = line.first;
    }
    // The last step that can throw, so the releases after it hand over both arrays together.
    engine::copy_out(joined, names, names_length);
    *values = lines.release();
    *firsts = starts.release();
    *line_count = outputs.size();
  });
}
