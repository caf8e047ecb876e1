# Checks for the build tests that run as cmake -P scripts: each failed check
# is an error of its own, and expect_verdict() ends the script on all of them.
set_property(GLOBAL PROPERTY OSMERIC_FAILED_CHECKS 0)

function(expect_failed message)
  message(SEND_ERROR "${message}")
  get_property(failed GLOBAL PROPERTY OSMERIC_FAILED_CHECKS)
  math(EXPR failed "${failed} + 1")
  set_property(GLOBAL PROPERTY OSMERIC_FAILED_CHECKS ${failed})
endfunction()

function(expect_equal what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    expect_failed("${what}: '${actual}', expected '${expected}'")
  endif()
endfunction()

function(expect_contains what text part)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    expect_failed("${what} lacks '${part}':\n${text}")
  endif()
endfunction()

function(expect_verdict subject)
  get_property(failed GLOBAL PROPERTY OSMERIC_FAILED_CHECKS)
  if(failed)
    message(FATAL_ERROR "${failed} ${subject} checks failed")
  endif()
  message(STATUS "${subject}: all checks passed")
endfunction()
