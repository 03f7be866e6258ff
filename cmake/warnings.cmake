# The warnings of our own targets, PRIVATE so that no consumer gets them;
# errors too when KIV_WERROR is on (as make and CI build).
function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${KIV_WERROR}>:-Werror>)
endfunction()
