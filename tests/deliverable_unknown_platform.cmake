cmake_minimum_required(VERSION 3.21)
# Fails, as the build does, for a platform without a deliverable.
include(${SOURCE_DIR}/cmake/deliverables.cmake)
osmeric_deliverable(${PLATFORM} D)
