# What the plug-in is on each host platform, in one table:
#
#   platform  file        variant     exceptions at the gateway  host libraries
#   Linux     .mexa64     volumetric  pass to the host           mx mex mat
#   Windows   .mexw32     volumetric  stopped there              mx
#   Darwin    .mexmaci64  planar      pass to the host           mx mex mat (@rpath)
#   Octave    .oct        volumetric  stopped there              octinterp octave
#
# Octave is a second Linux deliverable rather than a platform: GNU Octave's
# native plug-in, which exports its installer function (GOsmeric) and turns
# every failure into an Octave error at the gateway.
#
# osmeric_deliverable(<platform> <prefix>) sets in the caller, for a platform
# named as CMAKE_SYSTEM_NAME names it:
#   <prefix>_SUFFIX              file suffix of the plug-in
#   <prefix>_VARIANT             volumetric or planar
#   <prefix>_CATCH_AT_GATEWAY    1 when no exception may leave mexFunction
#   <prefix>_COMPILE_OPTIONS     for every object of the build (the plug-in is
#                                linked from the project's static libraries)
#   <prefix>_LINK_OPTIONS        for every binary of the build
#   <prefix>_EXPORT_FILE         the list of what the plug-in exports
#   <prefix>_PLUGIN_LINK_OPTIONS for the plug-in alone
#   <prefix>_HOST_LIBRARIES      the host libraries it loads, by base name
# It is plain CMake without targets, so that `cmake -P` can check it.

set(OSMERIC_DELIVERABLES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(osmeric_deliverable platform prefix)
  set(dir ${OSMERIC_DELIVERABLES_DIR})
  if(platform STREQUAL "Linux")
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
  elseif(platform STREQUAL "Windows")
    set(suffix ".mexw32")
    set(variant volumetric)
    # An exception thrown in a DLL that carries its own static runtime
    # cannot be caught by the host: its process is terminated.
    set(catch 1)
    # x87 code keeps excess precision and gives other single-precision sums.
    set(compile_options -msse2 -mfpmath=sse)
    # No runtime DLL beyond Windows' own: libgcc and libstdc++ go inside.
    set(link_options -static-libgcc -static-libstdc++ -static)
    set(export_file ${dir}/Osmeric.def)
    set(plugin_link_options "LINKER:--no-undefined")
    set(host_libraries mx)
  elseif(platform STREQUAL "Darwin")
    set(suffix ".mexmaci64")
    set(variant planar)
    set(catch 0)
    set(compile_options "SHELL:-arch x86_64" -mmacosx-version-min=10.8)
    set(link_options "SHELL:-arch x86_64" -mmacosx-version-min=10.8)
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
  set(${prefix}_EXPORT_FILE ${export_file} PARENT_SCOPE)
  set(${prefix}_PLUGIN_LINK_OPTIONS ${plugin_link_options} PARENT_SCOPE)
  set(${prefix}_HOST_LIBRARIES ${host_libraries} PARENT_SCOPE)
endfunction()
