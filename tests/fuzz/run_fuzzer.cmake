# Builds a libFuzzer target with clang++ and runs it for a bounded time over
# a copy of its seed corpus (new inputs go to a scratch directory, never into
# the source tree). Arguments: CLANGXX, SRC_DIR, OUT_DIR, NAME, SOURCES
# (|-separated), CORPUS, SECONDS.
file(MAKE_DIRECTORY ${OUT_DIR})
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(binary ${OUT_DIR}/${NAME})
execute_process(
  COMMAND ${CLANGXX} -std=c++17 -g -O1 -D_GNU_SOURCE -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -I${SRC_DIR} ${SOURCES} -o ${binary}
  RESULT_VARIABLE build_rc)
if(NOT build_rc EQUAL 0)
  message(FATAL_ERROR "building ${NAME} failed (${build_rc})")
endif()
set(scratch ${OUT_DIR}/${NAME}_new_inputs)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
execute_process(
  COMMAND ${binary} -max_total_time=${SECONDS} -max_len=4096 -timeout=10 -rss_limit_mb=1024 ${scratch} ${CORPUS}
  RESULT_VARIABLE run_rc
  OUTPUT_VARIABLE run_out ERROR_VARIABLE run_out)
string(REGEX MATCHALL "#[0-9]+[\t ]+DONE[^\n]*" done "${run_out}")
message(STATUS "${NAME}: ${done}")
file(REMOVE_RECURSE ${scratch})
if(NOT run_rc EQUAL 0)
  string(LENGTH "${run_out}" n)
  if(n GREATER 8000)
    math(EXPR start "${n} - 8000")
    string(SUBSTRING "${run_out}" ${start} 8000 run_out)
  endif()
  message(FATAL_ERROR "${NAME} found a fault (${run_rc}):\n${run_out}")
endif()
