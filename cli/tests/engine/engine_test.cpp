// The engine's conventions through its C interface: statuses, each thread's own message, buffers freed
// by the engine, and libraries loaded while other threads call the loaded one.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"

namespace {

std::string take(char* text, size_t length) {
  std::string copy(text, length);
  barlines_engine_free(text);
  return copy;
}

std::string library_path() {
  char* text = nullptr;
  size_t length = 0;
  EXPECT_EQ(barlines_engine_library_path(&text, &length), BARLINES_ENGINE_OK);
  return take(text, length);
}

TEST(Engine, FailuresGiveTheirStatusAndMessageUntilTheNextCall) {
  ASSERT_EQ(barlines_engine_load_library(BARLINES_LIBRARY), BARLINES_ENGINE_OK);
  EXPECT_STREQ(barlines_engine_last_error(), "");
  EXPECT_EQ(barlines_engine_load_library("/nonexistent/libbarlines.so"), BARLINES_ENGINE_SYSTEM);
  EXPECT_EQ(std::string(barlines_engine_last_error()).rfind("cannot load the library /nonexistent/libbarlines.so: ", 0),
            0u)
      << barlines_engine_last_error();
  // The failed load left the library as it was; the next call that succeeds clears the message.
  EXPECT_EQ(library_path(), BARLINES_LIBRARY);
  EXPECT_STREQ(barlines_engine_last_error(), "");
  char* text = nullptr;
  size_t length = 0;
  ASSERT_EQ(barlines_engine_function_list(&text, &length), BARLINES_ENGINE_OK);
  EXPECT_EQ(take(text, length).rfind("MYMACLOSE(N)", 0), 0u);
  EXPECT_STREQ(barlines_engine_version(), BARLINES_VERSION);
}

TEST(Engine, EachThreadKeepsItsOwnMessageWhileOthersLoadAndCall) {
  ASSERT_EQ(barlines_engine_load_library(BARLINES_LIBRARY), BARLINES_ENGINE_OK);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int k = 0; k < 8; ++k) {
    threads.emplace_back([k, &wrong] {
      const std::string absent = "/nonexistent/" + std::to_string(k) + ".so";
      for (int round = 0; round < 200; ++round) {
        if (k % 2) {
          // Reloading the same library, and reading it, while the even threads fail their loads.
          wrong[k] += barlines_engine_load_library(BARLINES_LIBRARY) != BARLINES_ENGINE_OK;
          wrong[k] += library_path() != BARLINES_LIBRARY;
        } else {
          wrong[k] += barlines_engine_load_library(absent.c_str()) != BARLINES_ENGINE_SYSTEM;
          wrong[k] += std::string(barlines_engine_last_error()).find(absent) == std::string::npos;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
