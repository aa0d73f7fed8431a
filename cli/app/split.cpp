// --by: one bar file split into one input per series.
#include "app/split.h"

#include <map>

#include "app/file_names.h"
#include "common/ascii.h"
#include "common/error.h"
#include "reading/sample.h"

namespace barlines::cli {

// The one input is read whole into its series first, and each series then becomes an Input. The
// first bad or clashing value throws, so the caller gets either all the inputs or none.
std::vector<Input> split_input(const std::vector<Input>& inputs, const ReadOptions& options, std::vector<std::string>& notes) {
  if (inputs.size() != 1) throw Error("--by splits one bar file; " + std::to_string(inputs.size()) + " were given");
  const Input& input = inputs.front();
  const std::string name = display_name(input.name);
  std::vector<Bars> series;
  if (input.embedded) {
    series = read_bars_by(sample_text(), name, options, notes);
  } else {
    series = read_whole(input.name, [&](const Bytes& text, const std::string& shown) {
      return read_bars_by(text.view(), shown, options, notes, &text);
    });
  }
  std::vector<Input> split;
  std::map<std::string, std::string> folded;  // lower case -> the value, for file systems that ignore case
  for (Bars& bars : series) {
    check_file_name(bars.name, name, options.by);
    // The first spelling stays in the map, so the message can show both: "ABC" takes the key abc,
    // and a later "abc" finds the key taken, with "ABC" still as its value.
    const auto [slot, fresh] = folded.try_emplace(ascii_lower(bars.name), bars.name);
    if (!fresh)
      throw Error(name + ": --by " + options.by + ": the values \"" + slot->second + "\" and \"" + bars.name +
                  "\" differ only in case, and would be one file where case is ignored");
    Input one;
    // Copied before bars is moved from below.
    one.name = one.stem = bars.name;
    one.bars = std::make_shared<Bars>(std::move(bars));
    split.push_back(std::move(one));
  }
  return split;
}

}  // namespace barlines::cli
