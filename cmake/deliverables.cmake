# What the plug-in is on each host platform, in one table:
#
#   platform    file        variant     exceptions at the gateway  host libraries
#   Linux-64    .mexa64     volumetric  pass to the host           mx mex mat
#   Windows-32  .mexw32     volumetric  stopped there              mx
#   Windows-64  .mexw64     volumetric  stopped there              mx
#   Darwin-x86_64 .mexmaci64 planar     pass to the host           mx mex mat (@rpath)
#   Darwin-arm64  .mexmaca64 planar     pass to the host           mx mex mat (@rpath)
#   Octave      .oct        volumetric  stopped there              octinterp octave
#
# A platform is the system as CMAKE_SYSTEM_NAME names it and the pointer
# size in bits (osmeric_platform_key), which tells the two Windows plug-ins
# apart; on Darwin the processor instead, which tells the Intel plug-in from
# the Apple-silicon one (MATLAB there loads only its own processor's).
# Octave is a second Linux deliverable rather than a platform: GNU Octave's
# native plug-in, which exports its installer function (GOsmeric) and turns
# every failure into an Octave error at the gateway.
#
# osmeric_deliverable(<platform> <prefix>) sets in the caller, for a platform
# of the table:
#   <prefix>_SUFFIX              file suffix of the plug-in
#   <prefix>_VARIANT             volumetric or planar
#   <prefix>_CATCH_AT_GATEWAY    1 when no exception may leave mexFunction
#   <prefix>_COMPILE_OPTIONS     for every object of the build (the plug-in is
#                                linked from the project's static libraries)
#   <prefix>_LINK_OPTIONS        for every binary of the build
#   <prefix>_WIDE_VECTOR_OPTIONS for the files built for AVX2 and AVX-512
#   <prefix>_EXPORT_FILE         the list of what the plug-in exports
#   <prefix>_PLUGIN_LINK_OPTIONS for the plug-in alone
#   <prefix>_HOST_LIBRARIES      the host libraries it loads, by base name
# It is plain CMake without targets, so that `cmake -P` can check it.

set(OSMERIC_DELIVERABLES_DIR ${CMAKE_CURRENT_LIST_DIR})

# The table's key of a system on a processor (as CMAKE_SYSTEM_PROCESSOR
# names it) with pointers of the given size in bytes.
function(osmeric_platform_key system processor pointer_bytes out)
  if(system STREQUAL "Darwin")
    if(processor MATCHES "^(arm64|aarch64)$")
      set(${out} Darwin-arm64 PARENT_SCOPE)
    else()
      set(${out} Darwin-${processor} PARENT_SCOPE)
    endif()
    return()
  endif()
  math(EXPR bits "${pointer_bytes} * 8")
  set(${out} ${system}-${bits} PARENT_SCOPE)
endfunction()

function(osmeric_deliverable platform prefix)
  set(dir ${OSMERIC_DELIVERABLES_DIR})
  set(wide_vector_options "")
  if(platform STREQUAL "Linux-64")
    set(suffix ".mexa64")
    set(variant volumetric)
    set(catch 0)
    set(compile_options "")
    set(link_options "")
    set(export_file ${dir}/mex.map)
    # mexFunction under the version MEX and nothing else; libmex and libmat
    # are named although nothing of theirs is used, as the host expects.
    set(plugin_link_options
      "LINKER:--version-script=${export_file}" "LINKER:--no-undefined" "LINKER:--no-as-needed")
    set(host_libraries mx mex mat)
  elseif(platform MATCHES "^Windows-(32|64)$")
    set(variant volumetric)
    # An exception thrown in a DLL that carries its own static runtime
    # cannot be caught by the host: its process is terminated.
    set(catch 1)
    if(platform STREQUAL "Windows-32")
      set(suffix ".mexw32")
      # x87 code keeps excess precision and gives other single-precision sums.
      set(compile_options -msse2 -mfpmath=sse)
    else()
      set(suffix ".mexw64")
      set(compile_options "")
      # GCC does not realign the 64-bit Windows stack for 32- and 64-byte
      # spills (its bug 54412), and threads there may start at any 8 modulo
      # 16: the assembler writes every aligned vector move as an unaligned one.
      set(wide_vector_options -Wa,-muse-unaligned-vector-move)
    endif()
    # No runtime DLL beyond Windows' own: libgcc and libstdc++ go inside.
    set(link_options -static-libgcc -static-libstdc++ -static)
    set(export_file ${dir}/Osmeric.def)
    set(plugin_link_options "LINKER:--no-undefined")
    set(host_libraries mx)
  elseif(platform MATCHES "^Darwin-(x86_64|arm64)$")
    # Intel Macs from macOS 10.8 on; Apple silicon came with macOS 11.
    set(arch ${CMAKE_MATCH_1})
    if(arch STREQUAL "x86_64")
      set(suffix ".mexmaci64")
      set(oldest 10.8)
    else()
      set(suffix ".mexmaca64")
      set(oldest 11.0)
    endif()
    set(variant planar)
    set(catch 0)
    set(compile_options "SHELL:-arch ${arch}" -mmacosx-version-min=${oldest})
    set(link_options "SHELL:-arch ${arch}" -mmacosx-version-min=${oldest})
    set(export_file ${dir}/mex.exports)
    # The host's libraries are found through its run-time search path: their
    # install names are @rpath/lib*.dylib, and the bundle adds no path.
    set(plugin_link_options
      "LINKER:-exported_symbols_list,${export_file}" "LINKER:-undefined,error")
    set(host_libraries mx mex mat)
  elseif(platform STREQUAL "Octave")
    set(suffix ".oct")
    set(variant volumetric)
    set(catch 1)
    set(compile_options "")
    set(link_options "")
    set(export_file ${dir}/oct.map)
    set(plugin_link_options "LINKER:--version-script=${export_file}" "LINKER:--no-undefined")
    set(host_libraries octinterp octave)
  else()
    message(FATAL_ERROR "Osmeric has no deliverable for the platform '${platform}'")
  endif()

  set(${prefix}_SUFFIX ${suffix} PARENT_SCOPE)
  set(${prefix}_VARIANT ${variant} PARENT_SCOPE)
  set(${prefix}_CATCH_AT_GATEWAY ${catch} PARENT_SCOPE)
  set(${prefix}_COMPILE_OPTIONS ${compile_options} PARENT_SCOPE)
  set(${prefix}_LINK_OPTIONS ${link_options} PARENT_SCOPE)
  set(${prefix}_WIDE_VECTOR_OPTIONS ${wide_vector_options} PARENT_SCOPE)
  set(${prefix}_EXPORT_FILE ${export_file} PARENT_SCOPE)
  set(${prefix}_PLUGIN_LINK_OPTIONS ${plugin_link_options} PARENT_SCOPE)
  set(${prefix}_HOST_LIBRARIES ${host_libraries} PARENT_SCOPE)
endfunction()
