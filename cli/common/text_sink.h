// Where text goes as it is made, block by block and in order: a file, or memory kept for a stream.
// A block's view is valid only during the call.
#pragma once

#include <functional>
#include <string_view>

namespace barlines::cli {

using TextSink = std::function<void(std::string_view block)>;

}  // namespace barlines::cli
