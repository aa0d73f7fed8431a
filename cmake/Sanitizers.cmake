# BARLINES_SANITIZE instruments every target of the build. "address" adds UndefinedBehaviorSanitizer, and
# a finding of either stops the program, so that a test that trips one fails instead of printing a
# warning and passing.
if(BARLINES_SANITIZE STREQUAL "")
  return()
endif()
if(MSVC)
  message(FATAL_ERROR "BARLINES_SANITIZE needs clang or gcc")
endif()
if(BARLINES_SANITIZE STREQUAL "address")
  set(BARLINES_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(BARLINES_SANITIZE STREQUAL "thread")
  set(BARLINES_SANITIZER_FLAGS -fsanitize=thread)
else()
  message(FATAL_ERROR "BARLINES_SANITIZE: '${BARLINES_SANITIZE}' is neither address nor thread")
endif()
add_compile_options(${BARLINES_SANITIZER_FLAGS} -fno-omit-frame-pointer -g)
add_link_options(${BARLINES_SANITIZER_FLAGS})
