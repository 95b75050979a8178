include_guard(GLOBAL)

# acctkit_needs_no_cxx_runtime(TARGET): a test that the program TARGET does not load the C++
# runtime library. Loading it costs a short run a good part of its time; a program stays out of it
# by using nothing of the standard library that can throw. Sanitized builds link their own
# runtimes, so the test is left out there.
function(acctkit_needs_no_cxx_runtime target)
  if(ACCTKIT_TESTS AND NOT ACCTKIT_SANITIZE)
    add_test(NAME ${target}_needs_no_cxx_runtime
             COMMAND sh -c "needed=$(readelf -d \"$1\") || exit 2; ! echo \"$needed\" | grep -q 'NEEDED.*libstdc++'"
                     sh $<TARGET_FILE:${target}>)
  endif()
endfunction()
