# Every source file of the program and of its test programs, each named
# once, in the list of its layer and, where it has one, of its processor or
# system. A new file goes into its list here; CMakeLists.txt and
# tests/CMakeLists.txt pick the lists a build compiles. A .cpp of src/ or a
# test_*.cpp of tests/ that no list names fails the test
# Sources.EveryFileIsInAList (tests/sources_check.cmake), which reads them
# all. Only lists here, each named rastrel_sources_*, of paths from the
# project's root (CMakeLists.txt makes them absolute).

# The library (everything but main), by layer, bottom to top: the files
# every build compiles. src/core/ is headers alone.
set(rastrel_sources_cpu
  src/cpu/cpu_paths.cpp)
set(rastrel_sources_platform
  src/platform/cgroup_quota.cpp
  src/platform/job_cpu_rate.cpp
  src/platform/temp_name.cpp
  src/platform/utf16.cpp)
set(rastrel_sources_bitmap
  src/bitmap/bmp_any.cpp
  src/bitmap/bmp_decode.cpp
  src/bitmap/bmp_layout.cpp
  src/bitmap/bmp_source.cpp
  src/bitmap/bmp_write.cpp
  src/bitmap/decode_indexed.cpp
  src/bitmap/decode_masks.cpp
  src/bitmap/decode_packed.cpp
  src/bitmap/decode_rle.cpp
  src/bitmap/decode_truecolor.cpp)
set(rastrel_sources_ops
  src/ops/ope.cpp)
set(rastrel_sources_engine
  src/engine/band_driver.cpp
  src/engine/band_fill.cpp
  src/engine/result_file.cpp
  src/engine/thread_count.cpp)
set(rastrel_sources_cli
  src/cli/calc_request.cpp
  src/cli/explain.cpp
  src/cli/messages.cpp
  src/cli/refusal_note.cpp
  src/cli/run_calc.cpp)

# By processor: src/cpu/, src/ops/ and src/bitmap/ each have an x86-64 file
# (the vector forms by SSE2, SSSE3, AVX2 and AVX-512, chosen at run time)
# and a plain one for every other processor, whose loops are the portable
# C++ forms alone.
set(rastrel_sources_x86
  src/cpu/cpu_paths_x86.cpp
  src/ops/ope_forms_x86.cpp
  src/bitmap/decode_forms_x86.cpp)
set(rastrel_sources_plain
  src/cpu/cpu_paths_plain.cpp
  src/ops/ope_forms_plain.cpp
  src/bitmap/decode_forms_plain.cpp)

# By system: src/platform/'s folders. posix/ serves every POSIX system;
# linux/ holds the CPU count and the file-system extras by Linux's own
# calls, taken on Linux in the place of their
# plain POSIX forms (rastrel_sources_posix_plain); windows/ is Windows.
set(rastrel_sources_posix
  src/platform/posix/broken_pipe.cpp
  src/platform/posix/console.cpp
  src/platform/posix/destination.cpp
  src/platform/posix/durability.cpp
  src/platform/posix/file_io.cpp
  src/platform/posix/file_map.cpp
  src/platform/posix/interrupt.cpp
  src/platform/posix/process.cpp
  src/platform/posix/system_error.cpp
  src/platform/posix/thread.cpp)
set(rastrel_sources_linux
  src/platform/linux/cpu_count.cpp
  src/platform/linux/fs_extras.cpp)
set(rastrel_sources_posix_plain
  src/platform/posix/cpu_count.cpp
  src/platform/posix/fs_extras.cpp)
set(rastrel_sources_windows
  src/platform/windows/broken_pipe.cpp
  src/platform/windows/console.cpp
  src/platform/windows/cpu_count.cpp
  src/platform/windows/destination.cpp
  src/platform/windows/durability.cpp
  src/platform/windows/file_io.cpp
  src/platform/windows/file_map.cpp
  src/platform/windows/interrupt.cpp
  src/platform/windows/process.cpp
  src/platform/windows/system_error.cpp
  src/platform/windows/thread.cpp
  src/platform/windows/wide_path.cpp)

# The program.
set(rastrel_sources_main
  src/cli/main.cpp)

# The test program, rastrel_tests: the tests of every system.
set(rastrel_sources_tests
  tests/test_any_interop.cpp
  tests/test_band_driver.cpp
  tests/test_bmp_any.cpp
  tests/test_bmp_header.cpp
  tests/test_bmp_load.cpp
  tests/test_bmp_read.cpp
  tests/test_bmp_write.cpp
  tests/test_bmpsuite.cpp
  tests/test_cli_info.cpp
  tests/test_cli_parse.cpp
  tests/test_decode_indexed.cpp
  tests/test_e2e_cli.cpp
  tests/test_e2e_run.cpp
  tests/test_example_digests.cpp
  tests/test_explain.cpp
  tests/test_fuzz_replay.cpp
  tests/test_gallery.cpp
  tests/test_interop.cpp
  tests/test_man_page.cpp
  tests/test_ope_channel.cpp
  tests/test_ope_loops.cpp
  tests/test_ope_whole.cpp
  tests/test_run_calc_memory.cpp
  tests/test_simd_paths.cpp
  tests/test_smoke.cpp
  tests/test_status_messages.cpp
  tests/test_system_errors.cpp
  tests/test_temp_name.cpp
  tests/test_thread_count.cpp
  tests/test_utf16.cpp)
# The tests of what only POSIX systems have; Windows has no counterpart to
# test.
set(rastrel_sources_tests_posix
  # SIGINT, SIGTERM and SIGHUP sent to a run, and its signal masks read
  # from /proc (Windows: console events, which Wine cannot send a child).
  tests/test_e2e_signals.cpp
  # Shell pipelines, /dev/stdin, FIFOs and process substitution.
  tests/test_e2e_pipes.cpp
  # The calls a run sleeps in (/proc/PID/syscall), SIGSTOP and taskset.
  tests/test_e2e_streaming.cpp
  # RLIMIT_FSIZE, a full tmpfs mounted for the test, /dev/full and ioctls.
  tests/test_e2e_write_failure.cpp
  # Memory bounded by RLIMIT_AS and measured by wait4's peak RSS.
  tests/test_e2e_large_files.cpp
  # Symbolic links and the sticky-directory link rule, permission bits and
  # owners, bind mounts, FIFOs, /dev and /proc names (Windows's own
  # destination cases are in tests/windows/test_e2e_windows.cpp).
  tests/test_e2e_destination.cpp
  # Links made with link and symlink, and a directory swapped for a link.
  tests/test_result_file.cpp
  # Linux's control groups, in a fake hierarchy made with POSIX modes.
  tests/test_cgroup_quota.cpp
  # Bash completion, run by bash.
  tests/test_completion.cpp
  # A file system without reservations stood in for by LD_PRELOAD, and a
  # terminal (a pseudo-terminal) as a source.
  tests/test_e2e_fallbacks.cpp
  # A pseudo-terminal as the error stream, a shell's 2> and pipes, a FIFO.
  tests/test_e2e_terminal.cpp
  # The sync calls of a replacement, seen and failed by LD_PRELOAD.
  tests/test_e2e_durability.cpp
  # A result filled through mappings of its file, and SIGBUS (Windows
  # writes its result in file order): full file systems, size limits, a
  # file cut during the run, failed mapping calls (LD_PRELOAD), memory.
  tests/test_band_fill.cpp
  tests/test_e2e_fill.cpp
  # The destination swapped between its inspection and its open (LD_PRELOAD).
  tests/test_e2e_destination_race.cpp
  # SIGKILL and SIGTERM at random moments, two runs at once, a record lock.
  tests/test_e2e_in_place.cpp)
# Windows's own tests.
set(rastrel_sources_tests_windows
  tests/windows/test_console_end.cpp
  tests/windows/test_destination_open.cpp
  tests/windows/test_e2e_windows.cpp)
# rastrel_tests' helpers: the CPUs a test may pin a run to, and random and
# patterned pictures.
set(rastrel_sources_tests_helpers
  tests/support/cpus.cpp
  tests/support/pictures.cpp)
# What both test programs share: BMP files byte by byte and running the
# program, which is each system's own in part (with the CPUs of a child).
set(rastrel_sources_test_support
  tests/support/bmp_bytes.cpp
  tests/support/run_program.cpp
  tests/support/sanitizer_options.cpp)
set(rastrel_sources_test_support_posix
  tests/support/run_program_posix.cpp
  tests/support/cpus_posix.cpp)
set(rastrel_sources_test_support_windows
  tests/support/run_program_win.cpp
  tests/support/cpus_win.cpp)

# The seam tests, rastrel_seam_tests: the engine with a stand-in for the
# system's sync calls (see tests/CMakeLists.txt).
set(rastrel_sources_seam_tests
  tests/seam/test_finish_order.cpp
  tests/seam/recorded_durability.cpp)
