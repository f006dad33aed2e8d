# Our own targets build with warnings on; third-party headers come in as system includes.
function(corvalis_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
