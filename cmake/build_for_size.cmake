# quillary_build_for_size(TARGET): TARGET's C++ built for the smallest code, each function and datum in a
# section of its own, so that a program linked with --gc-sections drops what nothing reaches. For what
# goes into the eBook's heads, which every eBook carries.
function(quillary_build_for_size target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Os -ffunction-sections -fdata-sections>)
endfunction()
