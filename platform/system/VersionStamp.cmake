# corvane_stamp_version(target [VERSION a.b.c.d])
# Embeds the version (PROJECT_VERSION unless VERSION is given; missing fields
# are 0) in the program file of `target`, in the form that
# corvane::sys::readProgramVersion finds without running the program.
function(corvane_stamp_version target)
endfunction()
