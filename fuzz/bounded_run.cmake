# One bounded libFuzzer run from the committed seeds. The seeds are copied
# to a scratch corpus first, so that the run never writes into the tree; a
# crash input lands in WORK/artifacts and the whole log in WORK/fuzz.log.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${SEEDS}/*)
file(COPY ${seeds} DESTINATION ${WORK}/corpus)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
  OUTPUT_FILE ${WORK}/fuzz.log ERROR_FILE ${WORK}/fuzz.log
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(READ ${WORK}/fuzz.log log)
  string(LENGTH "${log}" length)
  set(from 0)
  if(length GREATER 8000)
    math(EXPR from "${length} - 8000")
  endif()
  string(SUBSTRING "${log}" ${from} -1 tail)
  message(FATAL_ERROR "${tail}\nthe fuzz target failed (${status}); the input is in "
                      "${WORK}/artifacts, the log in ${WORK}/fuzz.log")
endif()
file(STRINGS ${WORK}/fuzz.log summary REGEX "^(Done [0-9]+ runs|stat::|INFO: seed corpus)")
foreach(line IN LISTS summary)
  message("${line}")
endforeach()
