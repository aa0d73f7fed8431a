// The engine's shared conventions (engine/engine.h): statuses, the per-thread message, buffers, the library.
#include "engine/engine.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/error.h"
#include "lines/functions.h"
#include "lines/library.h"
#include "platform/platform.h"

namespace barlines::engine {

namespace {

thread_local std::string last_error;

// Held while a library is loaded and published; readers of an already published one go through the
// atomic pointer without it.
std::mutex loading;
// Every library loaded, kept for the process's life: a door may still be computing with an earlier one.
std::vector<std::unique_ptr<cli::Library>> loaded;
std::atomic<const cli::Library*> current{nullptr};

// The directory of libbarlines_engine.so itself, where the package puts the line library too.
std::string engine_directory() {
  // dladdr finds the shared object that contains the given address, so any function defined in
  // this library would serve.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&barlines_engine_version), &info) || !info.dli_fname) return {};
  return cli::path_text(std::filesystem::path(info.dli_fname).parent_path());
}

// The caller holds `loading`. The new library is published only after loading and resolving
// succeed, so a failure leaves the current one in use.
const cli::Library& load(const char* chosen) {
  std::string path = chosen ? chosen : "";
  if (path.empty()) {
    const std::string beside = cli::join_path(engine_directory(), cli::library_file_name);
    // The error_code overload doesn't throw when the file is absent; the path then stays empty.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(cli::to_path(beside), ignored)) path = beside;
  }
  std::unique_ptr<cli::Library> library;
  try {
    library = std::make_unique<cli::Library>(cli::Library::load(path));
  } catch (const cli::Error& error) {
    // Rethrown as a Failure because a plain Error would be reported as BARLINES_ENGINE_INVALID.
    throw Failure(BARLINES_ENGINE_SYSTEM, error.what());
  }
  // Every export resolved now, so that threads share the library without changing it.
  for (const cli::Function& function : cli::functions()) library->resolve(function);
  loaded.push_back(std::move(library));
  // The release store pairs with the acquire loads in library(): a thread that sees the pointer
  // also sees the resolved exports.
  current.store(loaded.back().get(), std::memory_order_release);
  return *loaded.back();
}

}  // namespace

int fail(int status, const char* message) {
  last_error = message;
  return status;
}

// Call it only from within a catch block, since a bare throw with no active exception ends the
// process. Derived types are caught before std::exception, which would otherwise take Failure and
// std::system_error and lose their statuses.
int failure_of_current_exception() {
  try {
    throw;
  } catch (const Failure& failure) {
    return fail(failure.status, failure.what());
  } catch (const cli::Error& error) {
    return fail(BARLINES_ENGINE_INVALID, error.what());
  } catch (const std::bad_alloc&) {
    return fail(BARLINES_ENGINE_MEMORY, "out of memory");
  } catch (const std::system_error& error) {
    return fail(BARLINES_ENGINE_SYSTEM, error.what());
  } catch (const std::exception& error) {
    return fail(BARLINES_ENGINE_INTERNAL, error.what());
  } catch (...) {
    return fail(BARLINES_ENGINE_INTERNAL, "unknown failure");
  }
}

// The outputs are set only after the allocation succeeds. Empty text still yields a buffer that
// must be freed.
void copy_out(std::string_view text, char** buffer, size_t* length) {
  char* copy = allocate<char>(text.size());
  std::memcpy(copy, text.data(), text.size());
  *buffer = copy;
  *length = text.size();
}

const cli::Library& library() {
  if (const cli::Library* library = current.load(std::memory_order_acquire)) return *library;
  std::lock_guard lock(loading);
  // Checked again under the lock, as another thread may have finished loading while this one
  // waited.
  if (const cli::Library* library = current.load(std::memory_order_acquire)) return *library;
  return load(nullptr);
}

}  // namespace barlines::engine

using namespace barlines;

BARLINES_ENGINE_API const char* barlines_engine_version(void) { return BARLINES_VERSION; }

BARLINES_ENGINE_API const char* barlines_engine_last_error(void) { return engine::last_error.c_str(); }

// Matches the std::malloc in allocate().
BARLINES_ENGINE_API void barlines_engine_free(void* buffer) { std::free(buffer); }

BARLINES_ENGINE_API int barlines_engine_load_library(const char* path) {
  return engine::guarded([&] {
    // Calls load directly, even when a library is already current: the new one replaces it for
    // later calls, while doors already running keep their reference to the old one.
    std::lock_guard lock(engine::loading);
    engine::load(path);
  });
}

BARLINES_ENGINE_API int barlines_engine_library_path(char** text, size_t* length) {
  return engine::guarded([&] { engine::copy_out(engine::library().path(), text, length); });
}

BARLINES_ENGINE_API int barlines_engine_function_list(char** text, size_t* length) {
  return engine::guarded([&] { engine::copy_out(cli::function_list(), text, length); });
}
